#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// Holding one modifier key alone for a while (the quick menu's hold key). The
// value keeps no time: it arms on the right modifier state and hands out a
// token; the caller waits `duration` and asks `fire(token)` whether the hold
// still stands. Any key press, another modifier state or a reset makes the
// token stale. Once fired, the caller swallows the hold key's release (the
// event `consumeRelease` answers true for) and passes the flags of other
// events through `withoutHoldKey`.
//
// Flags are Cocoa's key-event modifier flags: Shift 0x20000, Control 0x40000,
// Option 0x80000, Command 0x100000, and the side bits left Control 0x1, left
// Command 0x8, right Command 0x10, left Option 0x20, right Option 0x40, right
// Control 0x2000. Other flags (Caps Lock, Function …) are ignored.
class ModifierHold {
public:
    class Key {
    public:
        enum Value { option, optionLeft, optionRight, control, controlLeft, controlRight, command, commandLeft,
                     commandRight, off };

        constexpr Key(Value value) : value_(value) {}

        // The case name ("optionLeft"), case-sensitive; nothing for other text.
        static std::optional<Key> fromRawValue(std::string_view rawValue);
        static const std::array<Key, 10>& allCases();

        std::string rawValue() const;
        // The family's modifier flag; nothing for off.
        std::optional<uint64_t> cocoaFlag() const;
        // The side bit of a one-side key; nothing for either side and off.
        std::optional<uint64_t> sideMask() const;

        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Key a, Key b) { return a.value_ == b.value_; }

    private:
        Value value_;
    };

    static constexpr double duration = 0.35;  // seconds

    Key key;

    explicit ModifierHold(Key key) : key(key) {}

    int64_t token() const { return token_; }  // raised by every arming and disarming
    bool isArmed() const { return isArmed_; }
    bool isFired() const { return isFired_; }

    // The new token when the hold key is now down alone and the value arms.
    std::optional<int64_t> modifiersChanged(uint64_t flags);
    void keyPressed();
    // Whether the hold fires now: armed, and the token is the current one.
    bool fire(int64_t token);
    // True once, for the first event after firing without the hold key down.
    bool consumeRelease(uint64_t flags);
    uint64_t withoutHoldKey(uint64_t flags) const;
    void reset();
    void cancel();

    bool operator==(const ModifierHold&) const = default;

private:
    int64_t token_ = 0;
    bool isArmed_ = false;
    bool isFired_ = false;
};

} // namespace tovi
