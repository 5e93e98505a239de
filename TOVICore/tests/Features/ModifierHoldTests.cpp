/*
 * Drives the state machine behind holding a modifier key, without a real timer. A modifier change
 * may arm the hold and return a token; firing with that token starts the hold if nothing has
 * happened since; a release ends it. Any event that breaks the hold makes the token stale, so a
 * late timer is ignored. Each scripted step checks the returned answer, the armed and fired
 * states, and the flags with the hold key removed.
 */
#include "TOVICore/Features/ModifierHold.h"

#include <gtest/gtest.h>

using namespace tovi;
using Key = ModifierHold::Key;

namespace {

// These bits say that a modifier is down on either side; the masks below say which side.
constexpr uint64_t shiftFlag = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000, commandFlag = 0x100000;
constexpr uint64_t leftControl = 0x1, leftCommand = 0x8, rightCommand = 0x10, leftOption = 0x20,
                   rightOption = 0x40, rightControl = 0x2000;

// One step of a sequence and what the value answers.
struct Step {
    enum Action { modifiers, keyPressed, fire, fireStale, release, reset } action;
    // Input of modifiers and release, and for every action also what withoutHoldKey is asked about
    // afterwards.
    uint64_t flags = 0;
    std::optional<int64_t> token = std::nullopt;  // modifiers: the answer; fire: the token fired
    bool answer = false;                          // fire, release
    bool armed = false, fired = false;
    uint64_t stripped = 0;  // withoutHoldKey(flags) after the step
};

// Runs one script against a single hold, so each step starts from the state the previous one left.
void run(const char* name, Key key, const std::vector<Step>& steps) {
    ModifierHold hold(key);
    // Changes only when arming returns a new token. After a disarm it still holds the old one,
    // which is how a script fires a timer that is too late.
    int64_t lastToken = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::string where = std::string(name) + ", step " + std::to_string(i);
        switch (step.action) {
        case Step::modifiers: {
            const auto token = hold.modifiersChanged(step.flags);
            EXPECT_EQ(token, step.token) << where;
            if (token) lastToken = *token;
            break;
        }
        case Step::keyPressed: hold.keyPressed(); break;
        case Step::fire: EXPECT_EQ(hold.fire(lastToken), step.answer) << where; break;
        // One below the newest token stands for a timer from an earlier arming; it must fail and
        // leave the current arming intact.
        case Step::fireStale: EXPECT_FALSE(hold.fire(lastToken - 1)) << where; break;
        case Step::release: EXPECT_EQ(hold.consumeRelease(step.flags), step.answer) << where; break;
        case Step::reset: hold.reset(); break;
        }
        EXPECT_EQ(hold.isArmed(), step.armed) << where;
        EXPECT_EQ(hold.isFired(), step.fired) << where;
        EXPECT_EQ(hold.withoutHoldKey(step.flags), step.stripped) << where;
    }
}

} // namespace

// Keys for one side have a side mask, plain ones have none, and off has not even a flag. Raw
// values are case-sensitive.
TEST(ModifierHold, KeysAndTheirRawValues) {
    EXPECT_EQ(Key::allCases().size(), 10u);
    for (const Key key : Key::allCases()) EXPECT_EQ(Key::fromRawValue(key.rawValue()), key);
    EXPECT_EQ(Key::fromRawValue("optionleft"), std::nullopt);
    EXPECT_EQ(Key::fromRawValue("shift"), std::nullopt);
    EXPECT_EQ(Key(Key::optionRight).cocoaFlag(), optionFlag);
    EXPECT_EQ(Key(Key::optionRight).sideMask(), rightOption);
    EXPECT_EQ(Key(Key::control).sideMask(), std::nullopt);
    EXPECT_EQ(Key(Key::controlRight).sideMask(), rightControl);
    EXPECT_EQ(Key(Key::off).cocoaFlag(), std::nullopt);
}

TEST(ModifierHold, EventSequences) {
    const uint64_t leftOptionDown = optionFlag | leftOption;
    // The key must be the only modifier: a second Option ends the arming although it is the same
    // kind of key.
    run("option: left Option alone arms, both do not", Key::option,
        {{Step::modifiers, leftOptionDown, 1, false, true, false, leftOptionDown},
         {Step::modifiers, optionFlag | leftOption | rightOption, std::nullopt, false, false, false,
          optionFlag | leftOption | rightOption}});
    // The last step fires token 1, which was valid until Shift joined.
    run("option: Shift with Option disarms", Key::option,
        {{Step::modifiers, leftOptionDown, 1, false, true, false, leftOptionDown},
         {Step::modifiers, shiftFlag | leftOptionDown, std::nullopt, false, false, false, shiftFlag | leftOptionDown},
         {Step::fire, 0, std::nullopt, false, false, false, 0}});
    run("optionRight: only its side", Key::optionRight,
        {{Step::modifiers, leftOptionDown, std::nullopt, false, false, false, leftOptionDown},
         {Step::modifiers, optionFlag | rightOption, 1, false, true, false, optionFlag | rightOption}});
    run("control without a side bit arms", Key::control,
        {{Step::modifiers, controlFlag, 1, false, true, false, controlFlag}});
    // Typing while the modifier is held means a shortcut, not a hold, so the press disarms even
    // though the flags are unchanged.
    run("a key press makes the token stale", Key::option,
        {{Step::modifiers, leftOptionDown, 1, false, true, false, leftOptionDown},
         {Step::keyPressed, leftOptionDown, std::nullopt, false, false, false, leftOptionDown},
         {Step::fire, 0, std::nullopt, false, false, false, 0}});
    // Firing works once, and from then on the Option flag is stripped: 0x80020 becomes 0x20, with
    // the side bit left in place. While fired, modifier changes neither arm again nor end the
    // hold; only a release without the Option flag does, and it answers true a single time.
    run("fire once, no arming while fired, stale tokens ignored", Key::option,
        {{Step::modifiers, 0, std::nullopt, false, false, false, 0},
         {Step::modifiers, leftOptionDown, 1, false, true, false, leftOptionDown},
         {Step::fireStale, 0, std::nullopt, false, true, false, 0},
         {Step::fire, leftOptionDown, std::nullopt, true, false, true, leftOption},
         {Step::fire, 0, std::nullopt, false, false, true, 0},
         {Step::modifiers, leftOptionDown, std::nullopt, false, false, true, leftOption},
         {Step::modifiers, shiftFlag, std::nullopt, false, false, true, shiftFlag},
         {Step::release, leftOptionDown, std::nullopt, false, false, true, leftOption},
         {Step::release, 0, std::nullopt, true, false, false, 0},
         {Step::release, 0, std::nullopt, false, false, false, 0}});
    // The opposite of the plain key: 0x20 is removed and 0x80000 stays, because the right Option
    // could still be holding it.
    run("optionLeft strips its side bit only", Key::optionLeft,
        {{Step::modifiers, leftOptionDown, 1, false, true, false, leftOptionDown},
         {Step::fire, leftOptionDown, std::nullopt, true, false, true, optionFlag}});
    // The Command flag remains set by the right key, so the release has to be judged by the left
    // side bit, which is gone.
    run("commandLeft: the right Command still down ends the hold", Key::commandLeft,
        {{Step::modifiers, commandFlag | leftCommand, 1, false, true, false, commandFlag | leftCommand},
         {Step::fire, commandFlag | leftCommand, std::nullopt, true, false, true, commandFlag},
         {Step::release, commandFlag | leftCommand, std::nullopt, false, false, true, commandFlag},
         {Step::release, commandFlag | rightCommand, std::nullopt, true, false, false, commandFlag | rightCommand}});
    run("controlRight ignores the left Control", Key::controlRight,
        {{Step::modifiers, controlFlag | leftControl, std::nullopt, false, false, false, controlFlag | leftControl},
         {Step::modifiers, controlFlag | rightControl, 1, false, true, false, controlFlag | rightControl}});
    run("off never arms", Key::off,
        {{Step::modifiers, leftOptionDown, std::nullopt, false, false, false, leftOptionDown}});
}

// reset and cancel count up even when nothing is armed, giving 2. Arming makes it 3 and the next
// cancel 4, so firing 3 fails. Assigning another key does not count, hence 5 at the next arming.
TEST(ModifierHold, ResetAndCancelAlwaysRaiseTheToken) {
    ModifierHold hold(Key::option);
    hold.reset();
    hold.cancel();
    EXPECT_EQ(hold.token(), 2);
    EXPECT_EQ(hold.modifiersChanged(0x80000 | 0x20), 3);
    hold.cancel();
    EXPECT_FALSE(hold.isArmed());
    EXPECT_FALSE(hold.fire(3));
    hold.key = Key::command;
    EXPECT_EQ(hold.modifiersChanged(0x100000), 5);
}
