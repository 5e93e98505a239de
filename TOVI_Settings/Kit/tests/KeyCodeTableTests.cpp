/*
 * Checks the mapping from Qt keys to Mac virtual key codes, and from keys to the characters they
 * type. Codes for named keys are compared both with a table written out here and with the names
 * the core's formatter holds for them, so the two sides cannot drift apart unnoticed. Shifted
 * symbols must lead back to the physical key that types them, keypad keys must stay apart from the
 * main ones, and keys with no Mac code must still get distinct values.
 */
#include "TOVI_Settings/Kit/KeyCodeTable.h"
#include "TOVICore/Features/HotkeyFormatter.h"

#include <gtest/gtest.h>
#include <set>

using namespace tovi;

namespace {

// One expectation: the Qt key, the Mac code it must turn into, and the name the core must hold for
// that code.
struct NamedKey {
    int key;
    uint16_t code;
    const char* name;
};

// The RIME-named keys with their Mac key codes.
const NamedKey namedKeys[] = {
    {Qt::Key_QuoteLeft, 50, "grave"},   {Qt::Key_Minus, 27, "minus"},
    {Qt::Key_Equal, 24, "equal"},       {Qt::Key_BracketLeft, 33, "bracketleft"},
    {Qt::Key_BracketRight, 30, "bracketright"}, {Qt::Key_Backslash, 42, "backslash"},
    {Qt::Key_Semicolon, 41, "semicolon"}, {Qt::Key_Apostrophe, 39, "apostrophe"},
    {Qt::Key_Comma, 43, "comma"},       {Qt::Key_Period, 47, "period"},
    {Qt::Key_Slash, 44, "slash"},       {Qt::Key_Space, 49, "space"},
    {Qt::Key_Tab, 48, "Tab"},           {Qt::Key_Return, 36, "Return"},
    {Qt::Key_Escape, 53, "Escape"},     {Qt::Key_Backspace, 51, "BackSpace"},
    {Qt::Key_Delete, 117, "Delete"},    {Qt::Key_PageUp, 116, "Page_Up"},
    {Qt::Key_PageDown, 121, "Page_Down"}, {Qt::Key_Home, 115, "Home"},
    {Qt::Key_End, 119, "End"},          {Qt::Key_Left, 123, "Left"},
    {Qt::Key_Right, 124, "Right"},      {Qt::Key_Down, 125, "Down"},
    {Qt::Key_Up, 126, "Up"},            {Qt::Key_CapsLock, 57, "Caps_Lock"},
    {Qt::Key_F1, 122, "F1"},            {Qt::Key_F2, 120, "F2"},
    {Qt::Key_F3, 99, "F3"},             {Qt::Key_F4, 118, "F4"},
    {Qt::Key_F5, 96, "F5"},             {Qt::Key_F6, 97, "F6"},
    {Qt::Key_F7, 98, "F7"},             {Qt::Key_F8, 100, "F8"},
    {Qt::Key_F9, 101, "F9"},            {Qt::Key_F10, 109, "F10"},
    {Qt::Key_F11, 103, "F11"},          {Qt::Key_F12, 111, "F12"},
};

} // namespace

TEST(KeyCodeTable, NamedKeys) {
    // Every key the core names is reached from its Qt key.
    EXPECT_EQ(std::size(namedKeys), HotkeyFormatter::namedKeys().size());
    // Together with the size check above, this covers both directions: a name added to the core
    // without a row here breaks the count, and a changed code or name breaks a row.
    for (const NamedKey& named : namedKeys) {
        const uint16_t code = KeyCodeTable::keyCode(named.key, {});
        EXPECT_EQ(code, named.code) << named.name;
        EXPECT_EQ(HotkeyFormatter::namedKeys().at(code), named.name);
    }
    // Qt reports Shift+Tab as Backtab, a key value of its own, so it has to come back to Tab's
    // code 48.
    EXPECT_EQ(KeyCodeTable::keyCode(Qt::Key_Backtab, Qt::ShiftModifier), 48);
}

TEST(KeyCodeTable, LettersDigitsKeypadAndSymbols) {
    const std::string letters = "ASDFHGZXCVBQWERYTOUIPLJKNM";
    // Lines up with the letters by index, A being 0 and M 46. The loop passes Shift to show that
    // it leaves the code alone.
    const uint16_t letterCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17,
                                    31, 32, 34, 35, 37, 38, 40, 45, 46};
    for (size_t i = 0; i < letters.size(); ++i)
        EXPECT_EQ(KeyCodeTable::keyCode(letters[i], Qt::ShiftModifier), letterCodes[i]) << letters[i];
    // Indexed by digit, starting at 0. The codes don't follow the digits: 5 is 23 and 6 is 22, and
    // on the keypad 7 is 89 while 8 is 91.
    const uint16_t digitCodes[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const uint16_t keypadCodes[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_EQ(KeyCodeTable::keyCode(Qt::Key_0 + digit, {}), digitCodes[digit]) << digit;
        EXPECT_EQ(KeyCodeTable::keyCode(Qt::Key_0 + digit, Qt::KeypadModifier), keypadCodes[digit]) << digit;
    }
    EXPECT_EQ(KeyCodeTable::keyCode(Qt::Key_Enter, Qt::KeypadModifier), 76);
    // Qt names the symbol and not the key under it, so "!" must find the 1 key (18) and "(" the 9
    // key (25), as on a US keyboard.
    const std::pair<int, uint16_t> shifted[] = {
        {Qt::Key_AsciiTilde, 50}, {Qt::Key_Exclam, 18}, {Qt::Key_Underscore, 27}, {Qt::Key_BraceLeft, 33},
        {Qt::Key_Plus, 24},       {Qt::Key_Question, 44}, {Qt::Key_ParenLeft, 25}, {Qt::Key_QuoteDbl, 39}};
    for (const auto& [key, code] : shifted) EXPECT_EQ(KeyCodeTable::keyCode(key, Qt::ShiftModifier), code) << key;
}

TEST(KeyCodeTable, OtherKeysHaveCodesOfTheirOwn) {
    // Starts out holding the codes 0 to 127, so an insert succeeds just for a code of 128 or more
    // that no earlier key returned. Two unsupported keys sharing a code would fail here.
    std::set<uint16_t> used;
    for (uint16_t code = 0; code < 128; ++code) used.insert(code);
    const int others[] = {Qt::Key_F13, Qt::Key_Insert, Qt::Key_Menu, Qt::Key_Adiaeresis, Qt::Key_Shift,
                          Qt::Key_Super_L, Qt::Key_unknown};
    for (const int key : others) EXPECT_TRUE(used.insert(KeyCodeTable::keyCode(key, {})).second) << key;
    // A keypad symbol is not its main key.
    EXPECT_TRUE(used.insert(KeyCodeTable::keyCode(Qt::Key_Plus, Qt::KeypadModifier)).second);
}

TEST(KeyCodeTable, CharactersAndModifierKeys) {
    EXPECT_EQ(KeyCodeTable::character(Qt::Key_A), "a");
    EXPECT_EQ(KeyCodeTable::character(Qt::Key_Exclam), "!");
    EXPECT_EQ(KeyCodeTable::character(Qt::Key_1), "1");
    // The key stands for the capital letter, but the character comes back in lower case, as with
    // A.
    EXPECT_EQ(KeyCodeTable::character(Qt::Key_Adiaeresis), "ä");
    EXPECT_EQ(KeyCodeTable::character(Qt::Key_F4), std::nullopt);
    EXPECT_EQ(KeyCodeTable::character(Qt::Key_Escape), std::nullopt);
    for (const int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta, Qt::Key_Super_L,
                          Qt::Key_Super_R, Qt::Key_Hyper_L, Qt::Key_Hyper_R})
        EXPECT_TRUE(KeyCodeTable::isModifierKey(key)) << key;
    // Caps Lock counts as an ordinary key: it has a code and a name in the table above.
    EXPECT_FALSE(KeyCodeTable::isModifierKey(Qt::Key_CapsLock));
}
