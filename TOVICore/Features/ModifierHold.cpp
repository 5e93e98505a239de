/*
 * Turns a modifier held alone into numbered attempts. modifiersChanged arms and returns a token,
 * which fire accepts while that attempt stands; keyPressed, another modifier state or reset raises
 * the number, so a late fire does nothing. A fired hold stays fired until consumeRelease sees the
 * key up or reset clears it, and no new attempt starts before that.
 */
#include "TOVICore/Features/ModifierHold.h"

#include <bit>

namespace tovi {

using Key = ModifierHold::Key;

namespace {

constexpr uint64_t shift = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000, commandFlag = 0x100000;
constexpr uint64_t familyFlags = shift | controlFlag | optionFlag | commandFlag;

struct Traits {
    const char* name;
    uint64_t flag;       // 0 for off
    uint64_t side;       // 0 for either side
    uint64_t bothSides;  // the family's two side bits
};

// traitsOf indexes this by Key::Value, so the rows must keep the enum's order.
constexpr std::array<Traits, 10> traits = {{
    {"option", optionFlag, 0, 0x60},
    {"optionLeft", optionFlag, 0x20, 0x60},
    {"optionRight", optionFlag, 0x40, 0x60},
    {"control", controlFlag, 0, 0x2001},
    {"controlLeft", controlFlag, 0x1, 0x2001},
    {"controlRight", controlFlag, 0x2000, 0x2001},
    {"command", commandFlag, 0, 0x18},
    {"commandLeft", commandFlag, 0x8, 0x18},
    {"commandRight", commandFlag, 0x10, 0x18},
    {"off", 0, 0, 0},
}};

const Traits& traitsOf(Key key) { return traits[static_cast<size_t>(key.value())]; }

bool matches(Key key, uint64_t flags) {
    const Traits& t = traitsOf(key);
    // The key's own family must be the only one down: Option with Shift, 0xA0000, fails, while
    // Caps Lock is masked out.
    if (t.flag == 0 || (flags & familyFlags) != t.flag) return false;
    const uint64_t sides = flags & t.bothSides;
    // An either-side key accepts one side bit or none, but not both. A one-side key needs exactly
    // its own, so optionLeft matches 0x80020 and not 0x80060.
    return t.side == 0 ? std::popcount(sides) <= 1 : sides == t.side;
}

} // namespace

std::optional<Key> Key::fromRawValue(std::string_view rawValue) {
    for (const Key key : allCases())
        if (traitsOf(key).name == rawValue) return key;
    return std::nullopt;
}

const std::array<Key, 10>& Key::allCases() {
    static const std::array<Key, 10> cases{option,  optionLeft,  optionRight,  control,      controlLeft,
                                           controlRight, command, commandLeft, commandRight, off};
    return cases;
}

std::string Key::rawValue() const { return traitsOf(*this).name; }

std::optional<uint64_t> Key::cocoaFlag() const {
    if (const uint64_t flag = traitsOf(*this).flag) return flag;
    return std::nullopt;
}

std::optional<uint64_t> Key::sideMask() const {
    if (const uint64_t side = traitsOf(*this).side) return side;
    return std::nullopt;
}

std::optional<int64_t> ModifierHold::modifiersChanged(uint64_t flags) {
    if (key == Key::off) return std::nullopt;
    if (!matches(key, flags)) {
        if (isArmed_) {
            isArmed_ = false;
            // Outdates the token handed out: arming gives 1, this makes it 2, and the next arming
            // returns 3.
            ++token_;
        }
        return std::nullopt;
    }
    // Another event with the key still down must not restart the wait.
    if (isArmed_ || isFired_) return std::nullopt;
    isArmed_ = true;
    return ++token_;
}

void ModifierHold::keyPressed() {
    if (!isArmed_) return;
    isArmed_ = false;
    ++token_;
}

bool ModifierHold::fire(int64_t token) {
    if (!isArmed_ || token != token_) return false;
    isArmed_ = false;
    isFired_ = true;
    return true;
}

bool ModifierHold::consumeRelease(uint64_t flags) {
    if (!isFired_ || key == Key::off) return false;
    const Traits& t = traitsOf(key);
    // A one-side key is judged by its side bit, as the family flag stays set while the other side
    // is held.
    const bool stillDown = (flags & (t.side != 0 ? t.side : t.flag)) != 0;
    if (stillDown) return false;
    isFired_ = false;
    return true;
}

uint64_t ModifierHold::withoutHoldKey(uint64_t flags) const {
    if (!isFired_ || key == Key::off) return flags;
    const Traits& t = traitsOf(key);
    return flags & ~(t.side != 0 ? t.side : t.flag);
}

void ModifierHold::reset() {
    // Raised and not zeroed, so a token from before the reset can't match a later attempt.
    ++token_;
    isArmed_ = false;
    isFired_ = false;
}

void ModifierHold::cancel() { reset(); }

} // namespace tovi
