#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovi {

// Turns a macOS-style key event (virtual key code, typed characters, Cocoa
// modifier flags) into the X11 key symbol and modifier mask librime takes.
// Constants and pure functions only.
struct RimeKey {
    RimeKey() = delete;

    // Modifier masks.
    static constexpr std::int32_t shiftMask = 0x1;
    static constexpr std::int32_t lockMask = 0x2;
    static constexpr std::int32_t controlMask = 0x4;
    static constexpr std::int32_t altMask = 0x8;
    static constexpr std::int32_t superMask = 0x4000000;
    static constexpr std::int32_t releaseMask = 0x40000000;

    // Key symbols.
    static constexpr std::int32_t voidSymbol = 0xFFFFFF;
    static constexpr std::int32_t space = 0x20;
    static constexpr std::int32_t backSpace = 0xFF08;
    static constexpr std::int32_t tab = 0xFF09;
    static constexpr std::int32_t returnKey = 0xFF0D;
    static constexpr std::int32_t escape = 0xFF1B;
    static constexpr std::int32_t kana = 0xFF27;
    static constexpr std::int32_t eisuToggle = 0xFF30;
    static constexpr std::int32_t home = 0xFF50;
    static constexpr std::int32_t left = 0xFF51;
    static constexpr std::int32_t up = 0xFF52;
    static constexpr std::int32_t right = 0xFF53;
    static constexpr std::int32_t down = 0xFF54;
    static constexpr std::int32_t pageUp = 0xFF55;
    static constexpr std::int32_t pageDown = 0xFF56;
    static constexpr std::int32_t end = 0xFF57;
    static constexpr std::int32_t help = 0xFF6A;
    static constexpr std::int32_t keypadEnter = 0xFF8D;
    static constexpr std::int32_t keypadMultiply = 0xFFAA;
    static constexpr std::int32_t keypadAdd = 0xFFAB;
    static constexpr std::int32_t keypadSubtract = 0xFFAD;
    static constexpr std::int32_t keypadDecimal = 0xFFAE;
    static constexpr std::int32_t keypadDivide = 0xFFAF;
    static constexpr std::int32_t keypad0 = 0xFFB0;
    static constexpr std::int32_t keypadEqual = 0xFFBD;
    static constexpr std::int32_t f1 = 0xFFBE;
    static constexpr std::int32_t shiftL = 0xFFE1;
    static constexpr std::int32_t shiftR = 0xFFE2;
    static constexpr std::int32_t controlL = 0xFFE3;
    static constexpr std::int32_t controlR = 0xFFE4;
    static constexpr std::int32_t capsLock = 0xFFE5;
    static constexpr std::int32_t altL = 0xFFE9;
    static constexpr std::int32_t altR = 0xFFEA;
    static constexpr std::int32_t superL = 0xFFEB;
    static constexpr std::int32_t superR = 0xFFEC;
    static constexpr std::int32_t deleteKey = 0xFFFF;

    struct Event {
        std::int32_t keysym = 0;
        std::int32_t mask = 0;
        bool operator==(const Event&) const = default;
    };

    // The symbol of a key that gives the same symbol whatever it types.
    static std::optional<std::int32_t> keysymForVirtualKey(std::uint16_t keyCode);
    // Latin-1 scalars are their own symbol; any other scalar is X11's Unicode symbol.
    static std::int32_t keysymForCharacter(char32_t character);
    static std::int32_t maskFromCocoaFlags(std::uint64_t flags);
    // The mask with the Caps Lock bit inverted.
    static std::int32_t capsLockMaskFromCocoaFlags(std::uint64_t flags);

    static std::optional<Event> translate(std::uint16_t keyCode,
                                          const std::optional<std::string>& charactersIgnoringModifiers,
                                          const std::optional<std::string>& characters,
                                          std::uint64_t flags);
};

} // namespace tovi
