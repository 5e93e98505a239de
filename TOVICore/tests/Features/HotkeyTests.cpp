/*
 * Covers turning a key press into a stored hotkey name, turning that name into display text, and
 * recording a hotkey from a stream of key events. The formatter tests are plain input and output
 * tables. The recording tests replay events in order against one recorder, because each answer
 * depends on the keys and modifiers still held. A recorded hotkey is committed when everything has
 * been let go, and the committed text uses the same names that the formatter tests expect.
 */
#include "TOVICore/Features/HotkeyFormatter.h"
#include "TOVICore/Features/HotkeyRecording.h"

#include <gtest/gtest.h>

using namespace tovi;
using Modifiers = HotkeyFormatter::Modifiers;
using Event = HotkeyRecording::Event;
using Result = HotkeyRecording::Result;

// namedKeys maps key codes to names, and displayKeys maps names to what is shown. The modifiers
// are separate bits of one value, so a combination contains each of its parts.
TEST(HotkeyFormatter, Tables) {
    EXPECT_EQ(HotkeyFormatter::namedKeys().size(), 38u);
    EXPECT_EQ(HotkeyFormatter::displayKeys().size(), 32u);
    EXPECT_EQ(HotkeyFormatter::namedKeys().at(50), "grave");
    EXPECT_EQ(HotkeyFormatter::displayKeys().at("backslash"), "\\");
    EXPECT_EQ((Modifiers::control | Modifiers::shift).rawValue, 5);
    EXPECT_TRUE((Modifiers::control | Modifiers::shift).contains(Modifiers::shift));
    EXPECT_FALSE(Modifiers::control.contains(Modifiers::alt));
}

TEST(HotkeyFormatter, RimeNames) {
    // The names come out as Control, Alt, Shift, Super whatever order they are combined in here,
    // and command is written Super.
    const Modifiers all = Modifiers::command | Modifiers::shift | Modifiers::alt | Modifiers::control;
    // Key 50 gives grave although its character is a backtick, so the key code's name wins over
    // the character. Otherwise a letter is lowercased, as in A with Shift and Super becoming
    // Shift+Super+a. A missing, empty, blank or accented character gives no name.
    const std::vector<std::tuple<uint16_t, std::optional<std::string>, Modifiers, std::optional<std::string>>> cases = {
        {49, std::nullopt, Modifiers::control, "Control+space"},
        {0, "A", Modifiers::shift | Modifiers::command, "Shift+Super+a"},
        {53, std::nullopt, Modifiers{}, "Escape"},
        {50, "`", all, "Control+Alt+Shift+Super+grave"},
        {18, "1", Modifiers{}, "1"},
        {0, std::nullopt, Modifiers{}, std::nullopt},
        {0, " ", Modifiers{}, std::nullopt},
        {0, "é", Modifiers{}, std::nullopt},
        {0, "", Modifiers{}, std::nullopt},
        {82, "0", Modifiers::alt, "Alt+0"},
    };
    for (const auto& [keyCode, character, modifiers, name] : cases)
        EXPECT_EQ(HotkeyFormatter::rimeName(keyCode, character, modifiers), name) << keyCode;
}

TEST(HotkeyFormatter, Display) {
    // The name is split at each plus and its parts keep their order, so Shift+Control+b stays in
    // that order. Unknown modifiers pass through unchanged, and empty parts vanish: a lone plus
    // shows nothing. In "Control+" the only part left is the last one, which is treated as the key
    // and therefore not shortened to Ctrl.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "未设置"},
        {"Control+grave", "Ctrl+`"},
        {"Control+Shift+grave", "Ctrl+Shift+`"},
        {"Control+Alt+m", "Ctrl+Alt+M"},
        {"Shift+space", "Shift+空格"},
        {"Control+Shift+a", "Ctrl+Shift+A"},
        {"Alt+Return", "Alt+Enter"},
        {"F4", "F4"},
        {"Shift_L", "左 Shift"},
        {"Control_R", "右 Ctrl"},
        {"Control+Page_Down", "Ctrl+Page Down"},
        {"+", ""},
        {"Control+", "Control"},
        {"Hyper+a", "Hyper+A"},
        {"Shift+Control+b", "Shift+Ctrl+B"},
        {"Command+x", "Super+X"},
        {"Super+bracketleft", "Super+["},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(HotkeyFormatter::display(name), text) << name;
}

namespace {

// The arguments of one handle call. The helpers below fill it by position, so the field order
// matters.
struct Input {
    Event event;
    uint16_t keyCode = 0;
    std::optional<std::string> character;
    Modifiers modifiers;
    bool repeat = false;
};

Input down(uint16_t keyCode, std::optional<std::string> character, Modifiers modifiers = {}, bool repeat = false) {
    return {Event::down, keyCode, std::move(character), modifiers, repeat};
}
Input up(uint16_t keyCode, Modifiers modifiers = {}) { return {Event::up, keyCode, std::nullopt, modifiers}; }
// The key code is only a filler here. down also uses 0 for the key that types a, so the event kind
// has to tell the two apart.
Input mods(Modifiers modifiers) { return {Event::modifiers, 0, std::nullopt, modifiers}; }

} // namespace

// Each step is one event with the answer it must give at that moment; a commit, cancel or retry
// comes only when a key or modifier is released.
TEST(HotkeyRecording, Sequences) {
    const Modifiers control = Modifiers::control, shift = Modifiers::shift;
    struct Case {
        const char* name;
        // Modifiers already down when recording starts, before the first step.
        Modifiers atStart;
        std::vector<std::pair<Input, Result>> steps;
        bool activeAfter;
    };
    // In the chord case, a goes down before s, so a is the recorded key even though it is released
    // last, and the commit waits until Control is up too. A repeated key down is not recorded, so
    // its release asks for a retry and recording goes on. Escape without modifiers cancels even
    // after another key, but with Control it is recorded like any key. Shift held from the start
    // must first be let go, which answers retry, before it can belong to a hotkey.
    const std::vector<Case> cases = {
        {"Control+a", {},
         {{mods(control), Result::waiting()}, {down(0, "a", control), Result::waiting()},
          {up(0, control), Result::waiting()}, {mods({}), Result::commit("Control+a")}},
         false},
        {"the first key of a chord decides", {},
         {{down(0, "a", control), Result::waiting()}, {down(1, "s", control), Result::waiting()},
          {up(1, control), Result::waiting()}, {up(0, control), Result::waiting()},
          {mods({}), Result::commit("Control+a")}},
         false},
        {"unsupported, then a retry", {},
         {{down(10, "§"), Result::unsupported()}, {up(10), Result::retry()}, {down(0, "a"), Result::waiting()},
          {up(0), Result::commit("a")}},
         false},
        {"a key repeat asks for a retry", {},
         {{down(0, "a", {}, true), Result::waiting()}, {up(0), Result::retry()}},
         true},
        {"Escape alone cancels", {},
         {{down(53, std::nullopt), Result::waiting()}, {up(53), Result::cancel()}},
         false},
        {"Escape after a key still cancels", {},
         {{down(0, "a"), Result::waiting()}, {down(53, std::nullopt), Result::waiting()}, {up(0), Result::waiting()},
          {up(53), Result::cancel()}},
         false},
        {"Control+Escape is recorded", {},
         {{down(53, std::nullopt, control), Result::waiting()}, {up(53, control), Result::waiting()},
          {mods({}), Result::commit("Control+Escape")}},
         false},
        {"modifiers alone record nothing", {},
         {{mods(shift), Result::waiting()}, {mods({}), Result::waiting()}},
         true},
        {"Shift held at the start", shift,
         {{mods({}), Result::retry()}, {down(0, "a", shift), Result::waiting()}, {up(0, shift), Result::waiting()},
          {mods({}), Result::commit("Shift+a")}},
         false},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so held keys from one sequence cannot reach the next.
        HotkeyRecording recording;
        recording.start(c.atStart);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const auto& [input, result] = c.steps[i];
            EXPECT_EQ(recording.handle(input.event, input.keyCode, input.character, input.modifiers, input.repeat),
                      result)
                << c.name << ", step " << i;
        }
        EXPECT_EQ(recording.active(), c.activeAfter) << c.name;
        // Holds for the cases that stay active as well: by the last step nothing is held any more.
        EXPECT_FALSE(recording.waitingForRelease()) << c.name;
    }
}

// Keys 0 to 31 are accepted while all stay down. The next distinct key cancels at once on its
// press, without waiting for any release.
TEST(HotkeyRecording, ThirtyThreeKeysCancel) {
    HotkeyRecording recording;
    recording.start({});
    for (uint16_t key = 0; key < 32; ++key) EXPECT_EQ(recording.handle(Event::down, key, "a", {}, false), Result::waiting());
    EXPECT_TRUE(recording.waitingForRelease());
    EXPECT_EQ(recording.handle(Event::down, 40, "k", {}, false), Result::cancel());
    EXPECT_FALSE(recording.active());
}

TEST(HotkeyRecording, IdleUntilStartedAndAfterStopping) {
    HotkeyRecording recording;
    // Before start, events are answered with waiting and begin nothing.
    EXPECT_EQ(recording.handle(Event::down, 0, "a", {}, false), Result::waiting());
    EXPECT_EQ(recording.handle(Event::up, 0, std::nullopt, {}, false), Result::waiting());
    EXPECT_FALSE(recording.active());
    recording.start(Modifiers::shift);
    EXPECT_TRUE(recording.waitingForRelease());
    recording.stop();
    EXPECT_FALSE(recording.active());
    EXPECT_FALSE(recording.waitingForRelease());
    // Shift was held at the start, so this release would have asked for a retry; after stop it is
    // ignored.
    EXPECT_EQ(recording.handle(Event::modifiers, 0, std::nullopt, {}, false), Result::waiting());
}
