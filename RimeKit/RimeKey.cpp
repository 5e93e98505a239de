/*
 * Translates macOS virtual key codes, typed characters and Cocoa modifier flags into X11 key
 * symbols and masks. translate looks the key code up in fixed tables first, and a hit there makes
 * the typed text irrelevant. Otherwise the first typed character decides, with letter case worked
 * out from Shift and Caps Lock.
 */
#include "RimeKit/RimeKey.h"

#include <unicode/utf8.h>

#include <array>
#include <utility>

namespace tovi {

namespace {

// The size must match the number of entries: a larger one would add zero pairs, and key code 0
// would then find symbol 0. No code appears in more than one of the three tables, so their order
// of lookup doesn't matter.
constexpr std::array<std::pair<std::uint16_t, std::int32_t>, 27> fixedKeys{{
    {0x24, RimeKey::returnKey}, {0x30, RimeKey::tab},         {0x31, RimeKey::space},
    {0x33, RimeKey::backSpace}, {0x35, RimeKey::escape},      {0x36, RimeKey::superR},
    {0x37, RimeKey::superL},    {0x38, RimeKey::shiftL},      {0x39, RimeKey::capsLock},
    {0x3A, RimeKey::altL},      {0x3B, RimeKey::controlL},    {0x3C, RimeKey::shiftR},
    {0x3D, RimeKey::altR},      {0x3E, RimeKey::controlR},    {0x4C, RimeKey::keypadEnter},
    {0x66, RimeKey::eisuToggle}, {0x68, RimeKey::kana},       {0x72, RimeKey::help},
    {0x73, RimeKey::home},      {0x74, RimeKey::pageUp},      {0x75, RimeKey::deleteKey},
    {0x77, RimeKey::end},       {0x79, RimeKey::pageDown},    {0x7B, RimeKey::left},
    {0x7C, RimeKey::right},     {0x7D, RimeKey::down},        {0x7E, RimeKey::up},
}};

// Key code and index from F1; the symbol is f1 plus the index.
constexpr std::array<std::pair<std::uint16_t, std::int32_t>, 20> functionKeys{{
    {0x7A, 0},  {0x78, 1},  {0x63, 2},  {0x76, 3},  {0x60, 4},  {0x61, 5},  {0x62, 6},
    {0x64, 7},  {0x65, 8},  {0x6D, 9},  {0x67, 10}, {0x6F, 11}, {0x69, 12}, {0x6B, 13},
    {0x71, 14}, {0x6A, 15}, {0x40, 16}, {0x4F, 17}, {0x50, 18}, {0x5A, 19},
}};

// Holds digits 0, 8 and 9; 1 to 7 are computed in keysymForVirtualKey. 8 and 9 can't join that run
// because 0x5A, the code between, is a function key.
constexpr std::array<std::pair<std::uint16_t, std::int32_t>, 9> keypadKeys{{
    {0x41, RimeKey::keypadDecimal}, {0x43, RimeKey::keypadMultiply}, {0x45, RimeKey::keypadAdd},
    {0x4B, RimeKey::keypadDivide},  {0x4E, RimeKey::keypadSubtract}, {0x51, RimeKey::keypadEqual},
    {0x52, RimeKey::keypad0},       {0x5B, 0xFFB8},                  {0x5C, 0xFFB9},
}};

template <std::size_t N>
std::optional<std::int32_t> lookUp(const std::array<std::pair<std::uint16_t, std::int32_t>, N>& table,
                                   std::uint16_t keyCode) {
    for (const auto& [code, value] : table) {
        if (code == keyCode) return value;
    }
    return std::nullopt;
}

constexpr std::uint64_t cocoaCapsLock = 0x10000;
constexpr std::uint64_t cocoaShift = 0x20000;
constexpr std::uint64_t cocoaControl = 0x40000;
constexpr std::uint64_t cocoaOption = 0x80000;
constexpr std::uint64_t cocoaCommand = 0x100000;

std::optional<char32_t> firstScalar(const std::optional<std::string>& text) {
    // U8_NEXT reads a byte before it checks the length, so an empty text must be turned away
    // first.
    if (!text || text->empty()) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    std::int32_t offset = 0;
    UChar32 scalar;
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(text->size()), scalar);
    // ICU gives a negative value for malformed UTF-8, which becomes the replacement character
    // U+FFFD.
    return scalar < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(scalar);
}

bool isASCIILetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::optional<std::int32_t> RimeKey::keysymForVirtualKey(std::uint16_t keyCode) {
    if (auto symbol = lookUp(fixedKeys, keyCode)) return symbol;
    if (auto index = lookUp(functionKeys, keyCode)) return f1 + *index;
    if (auto symbol = lookUp(keypadKeys, keyCode)) return symbol;
    // Keypad 1 to 7 have consecutive codes and symbols: 0x53 + 0xFF5E is 0xFFB1, and 0x59 gives
    // 0xFFB7.
    if (keyCode >= 0x53 && keyCode <= 0x59) return keyCode + 0xFF5E;
    return std::nullopt;
}

std::int32_t RimeKey::keysymForCharacter(char32_t character) {
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<std::int32_t>(character);
    }
    // U+4E2D becomes 0x1004E2D. Control characters come here too, so U+0003 gives 0x1000003.
    return 0x1000000 + static_cast<std::int32_t>(character);
}

std::int32_t RimeKey::maskFromCocoaFlags(std::uint64_t flags) {
    std::int32_t mask = 0;
    if (flags & cocoaCapsLock) mask |= lockMask;
    if (flags & cocoaShift) mask |= shiftMask;
    if (flags & cocoaControl) mask |= controlMask;
    if (flags & cocoaOption) mask |= altMask;
    if (flags & cocoaCommand) mask |= superMask;
    return mask;
}

std::int32_t RimeKey::capsLockMaskFromCocoaFlags(std::uint64_t flags) {
    // Only the lock bit flips: Shift with Caps Lock gives mask 0x3, and the result is 0x1.
    return maskFromCocoaFlags(flags) ^ lockMask;
}

std::optional<RimeKey::Event> RimeKey::translate(std::uint16_t keyCode,
                                                 const std::optional<std::string>& charactersIgnoringModifiers,
                                                 const std::optional<std::string>& characters,
                                                 std::uint64_t flags) {
    const std::int32_t mask = maskFromCocoaFlags(flags);
    if (auto symbol = keysymForVirtualKey(keyCode)) return Event{*symbol, mask};

    auto character = firstScalar(charactersIgnoringModifiers);
    if (!character) return std::nullopt;
    char32_t c = *character;
    const bool shift = mask & shiftMask;
    if (isASCIILetter(c)) {
        const char32_t lower = c | 0x20;
        // Shift and Caps Lock cancel each other: either alone gives 'A' (0x41), both or neither
        // 'a' (0x61), whatever case came in.
        const bool upper = shift != bool(mask & lockMask);
        c = upper ? lower - 0x20 : lower;
    } else if (shift && characters && !characters->empty()) {
        // Takes the symbol the layout typed with Shift: '2' with characters "@" gives 0x40.
        // Control characters, letters and the first byte of a multi-byte character fail the test
        // below, so the unshifted character stays.
        const auto shifted = static_cast<unsigned char>(characters->front());
        if (shifted >= 0x21 && shifted <= 0x7E && !isASCIILetter(shifted)) c = shifted;
    }
    return Event{keysymForCharacter(c), mask};
}

} // namespace tovi
