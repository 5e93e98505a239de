/*
 * Checks how macOS key events become librime key symbols and modifier masks. A key code with a
 * fixed symbol is resolved through the virtual key table; other keys go by the characters of the
 * event, and Cocoa's modifier flags are mapped separately. The tests cover the whole translation
 * first, then each of these parts alone.
 */
#include "RimeKit/RimeKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using tovi::RimeKey;

namespace {

// Cocoa's modifier flags, one bit each, so a test combines them with a bitwise or.
constexpr std::uint64_t capsLock = 0x10000;
constexpr std::uint64_t shift = 0x20000;
constexpr std::uint64_t control = 0x40000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t command = 0x100000;

// One key event and its expected translation. The strings are optional because an event may carry
// no characters, which differs from carrying empty ones; an empty expectation means the key is not
// passed on.
struct TranslationCase {
    std::uint16_t keyCode;
    std::optional<std::string> charactersIgnoringModifiers;
    std::optional<std::string> characters;
    std::uint64_t flags;
    std::optional<RimeKey::Event> expected;
};

} // namespace

TEST(RimeKey, TranslatesKeyEvents) {
    // With Shift or Caps Lock the typed character decides: Shift and 1 give ! (0x21). If that
    // character is not ASCII, as with the full-width ！, the key's base character is used, giving
    // 0x31. Control and Option also use the base character, so Option with e yields 0x65 and not
    // the accent. An upper-case letter without Shift or Caps Lock is lowered to 0x61. Key 0x47
    // gives nothing, whether its strings are empty or absent.
    const TranslationCase cases[] = {
        {0x00, "a", "a", 0, RimeKey::Event{0x61, 0}},
        {0x00, "a", "A", shift, RimeKey::Event{0x41, 0x1}},
        {0x00, "a", "A", capsLock, RimeKey::Event{0x41, 0x2}},
        {0x00, "a", "a", shift | capsLock, RimeKey::Event{0x61, 0x3}},
        {0x00, "A", "A", 0, RimeKey::Event{0x61, 0}},
        {0x12, "1", "!", shift, RimeKey::Event{0x21, 0x1}},
        {0x12, "1", "！", shift, RimeKey::Event{0x31, 0x1}},
        {0x12, "1", "1", 0, RimeKey::Event{0x31, 0}},
        {0x08, "c", "c", command, RimeKey::Event{0x63, 0x4000000}},
        {0x00, "a", "\x01", control, RimeKey::Event{0x61, 0x4}},
        {0x0E, "e", "´", option, RimeKey::Event{0x65, 0x8}},
        {0x24, "", "", 0, RimeKey::Event{0xFF0D, 0}},
        {0x24, std::nullopt, std::nullopt, shift | control, RimeKey::Event{0xFF0D, 0x5}},
        {0x7A, std::nullopt, std::nullopt, 0, RimeKey::Event{0xFFBE, 0}},
        {0x5A, std::nullopt, std::nullopt, 0, RimeKey::Event{0xFFD1, 0}},
        {0x5C, std::nullopt, std::nullopt, 0, RimeKey::Event{0xFFB9, 0}},
        {0x47, "", "", 0, std::nullopt},
        {0x47, std::nullopt, std::nullopt, 0, std::nullopt},
        {0x00, "é", "é", 0, RimeKey::Event{0xE9, 0}},
        {0x00, "中", "中", 0, RimeKey::Event{0x1004E2D, 0}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(RimeKey::translate(test.keyCode, test.charactersIgnoringModifiers, test.characters, test.flags),
                  test.expected)
            << "key code " << test.keyCode << " characters " << test.charactersIgnoringModifiers.value_or("(none)");
    }
}

TEST(RimeKey, VirtualKeyTable) {
    // The function keys' symbols run without a gap from 0xFFBE to 0xFFD1 while their key codes
    // jump about, so they need a table and not arithmetic. Key 0x00 has no entry, although the
    // test above translates it: a letter key is resolved by its characters. Codes without an
    // entry, up to the largest 16-bit value, give nullopt.
    const std::pair<std::uint16_t, std::optional<std::int32_t>> cases[] = {
        {0x24, RimeKey::returnKey}, {0x30, RimeKey::tab},       {0x31, RimeKey::space},    {0x33, RimeKey::backSpace},
        {0x35, RimeKey::escape},    {0x36, RimeKey::superR},    {0x37, RimeKey::superL},   {0x38, RimeKey::shiftL},
        {0x39, RimeKey::capsLock},  {0x3A, RimeKey::altL},      {0x3B, RimeKey::controlL}, {0x3C, RimeKey::shiftR},
        {0x3D, RimeKey::altR},      {0x3E, RimeKey::controlR},  {0x4C, RimeKey::keypadEnter},
        {0x66, RimeKey::eisuToggle}, {0x68, RimeKey::kana},     {0x72, RimeKey::help},     {0x73, RimeKey::home},
        {0x74, RimeKey::pageUp},    {0x75, RimeKey::deleteKey}, {0x77, RimeKey::end},      {0x79, RimeKey::pageDown},
        {0x7B, RimeKey::left},      {0x7C, RimeKey::right},     {0x7D, RimeKey::down},     {0x7E, RimeKey::up},
        {0x7A, 0xFFBE}, {0x78, 0xFFBF}, {0x63, 0xFFC0}, {0x76, 0xFFC1}, {0x60, 0xFFC2}, {0x61, 0xFFC3},
        {0x62, 0xFFC4}, {0x64, 0xFFC5}, {0x65, 0xFFC6}, {0x6D, 0xFFC7}, {0x67, 0xFFC8}, {0x6F, 0xFFC9},
        {0x69, 0xFFCA}, {0x6B, 0xFFCB}, {0x71, 0xFFCC}, {0x6A, 0xFFCD}, {0x40, 0xFFCE}, {0x4F, 0xFFCF},
        {0x50, 0xFFD0}, {0x5A, 0xFFD1},
        {0x41, RimeKey::keypadDecimal}, {0x43, RimeKey::keypadMultiply}, {0x45, RimeKey::keypadAdd},
        {0x4B, RimeKey::keypadDivide},  {0x4E, RimeKey::keypadSubtract}, {0x51, RimeKey::keypadEqual},
        {0x52, RimeKey::keypad0}, {0x53, 0xFFB1}, {0x59, 0xFFB7}, {0x5B, 0xFFB8}, {0x5C, 0xFFB9},
        {0x47, std::nullopt}, {0x00, std::nullopt}, {0x5D, std::nullopt}, {0xFFFF, std::nullopt},
    };
    for (const auto& [keyCode, symbol] : cases) {
        // The key code is printed in decimal, while the table above is in hexadecimal.
        EXPECT_EQ(RimeKey::keysymForVirtualKey(keyCode), symbol) << "key code " << keyCode;
    }
}

TEST(RimeKey, CharactersAndMasks) {
    // Printable ASCII and Latin-1 from 0xA0 to 0xFF keep their code point as the symbol. Others
    // have 0x1000000 added: 中 is 0x4E2D and becomes 0x1004E2D. The control characters 0x1F and
    // 0x7F sit just outside the direct range and take the offset too.
    const std::pair<char32_t, std::int32_t> characters[] = {
        {U' ', 0x20}, {U'~', 0x7E}, {U'\x7F', 0x100007F}, {U'\x1F', 0x100001F},
        {U'\xA0', 0xA0}, {U'é', 0xE9}, {U'ÿ', 0xFF}, {U'中', 0x1004E2D},
    };
    for (const auto& [character, symbol] : characters) {
        EXPECT_EQ(RimeKey::keysymForCharacter(character), symbol) << std::hex << std::uint32_t(character);
    }

    // In the last row the five known flags add up to 0x1 + 0x2 + 0x4 + 0x8 + 0x4000000 =
    // 0x400000F; the two extra bits have no counterpart and are dropped.
    const std::pair<std::uint64_t, std::int32_t> masks[] = {
        {0, 0}, {capsLock, RimeKey::lockMask}, {shift, RimeKey::shiftMask}, {control, RimeKey::controlMask},
        {option, RimeKey::altMask}, {command, RimeKey::superMask},
        {capsLock | shift | control | option | command | 0x800000 | 0x100, 0x400000F},
    };
    for (const auto& [flags, mask] : masks) EXPECT_EQ(RimeKey::maskFromCocoaFlags(flags), mask) << std::hex << flags;
    // Here the lock bit comes out inverted: set when the flag is absent and clear when it is
    // present. Other modifiers pass through unchanged, so Shift alone gives Shift and lock
    // together.
    EXPECT_EQ(RimeKey::capsLockMaskFromCocoaFlags(capsLock), 0);
    EXPECT_EQ(RimeKey::capsLockMaskFromCocoaFlags(0), RimeKey::lockMask);
    EXPECT_EQ(RimeKey::capsLockMaskFromCocoaFlags(shift), RimeKey::shiftMask | RimeKey::lockMask);
}
