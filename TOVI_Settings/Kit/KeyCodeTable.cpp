/*
 * Maps a Qt key to a 16-bit code and, for character keys, to its text. keyCode tries keypad Enter,
 * then the keypad characters, then the table, and last builds a code from the key's low bits. The
 * order matters, because a keypad digit has the same Qt key as the digit in the main row and
 * differs just by its modifier.
 */
#include "TOVI_Settings/Kit/KeyCodeTable.h"

#include <QHash>
#include <QString>

namespace tovi {

namespace {

// Several Qt keys may share a code: Key_1 and Key_Exclam both give 18, so a digit key has one code
// with or without Shift.
const QHash<int, uint16_t>& codes() {
    static const QHash<int, uint16_t> table = {
        // Named keys.
        {Qt::Key_QuoteLeft, 50}, {Qt::Key_Minus, 27}, {Qt::Key_Equal, 24}, {Qt::Key_BracketLeft, 33},
        {Qt::Key_BracketRight, 30}, {Qt::Key_Backslash, 42}, {Qt::Key_Semicolon, 41}, {Qt::Key_Apostrophe, 39},
        {Qt::Key_Comma, 43}, {Qt::Key_Period, 47}, {Qt::Key_Slash, 44}, {Qt::Key_Space, 49}, {Qt::Key_Tab, 48},
        {Qt::Key_Return, 36}, {Qt::Key_Escape, 53}, {Qt::Key_Backspace, 51}, {Qt::Key_Delete, 117},
        {Qt::Key_PageUp, 116}, {Qt::Key_PageDown, 121}, {Qt::Key_Home, 115}, {Qt::Key_End, 119},
        {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126}, {Qt::Key_CapsLock, 57},
        {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99}, {Qt::Key_F4, 118}, {Qt::Key_F5, 96},
        {Qt::Key_F6, 97}, {Qt::Key_F7, 98}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F10, 109},
        {Qt::Key_F11, 103}, {Qt::Key_F12, 111},
        // Shift+Tab arrives as Backtab.
        {Qt::Key_Backtab, 48},
        // Letters.
        {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4}, {Qt::Key_G, 5},
        {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9}, {Qt::Key_B, 11}, {Qt::Key_Q, 12},
        {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15}, {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_O, 31},
        {Qt::Key_U, 32}, {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_K, 40},
        {Qt::Key_N, 45}, {Qt::Key_M, 46},
        // Digits.
        {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_5, 23}, {Qt::Key_6, 22},
        {Qt::Key_7, 26}, {Qt::Key_8, 28}, {Qt::Key_9, 25}, {Qt::Key_0, 29},
        // Shifted symbols of the US layout, on their key's code.
        {Qt::Key_AsciiTilde, 50}, {Qt::Key_Exclam, 18}, {Qt::Key_At, 19}, {Qt::Key_NumberSign, 20},
        {Qt::Key_Dollar, 21}, {Qt::Key_Percent, 23}, {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26},
        {Qt::Key_Asterisk, 28}, {Qt::Key_ParenLeft, 25}, {Qt::Key_ParenRight, 29}, {Qt::Key_Underscore, 27},
        {Qt::Key_Plus, 24}, {Qt::Key_BraceLeft, 33}, {Qt::Key_BraceRight, 30}, {Qt::Key_Bar, 42},
        {Qt::Key_Colon, 41}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_Less, 43}, {Qt::Key_Greater, 47},
        {Qt::Key_Question, 44},
    };
    return table;
}

// Keypad digits 0 to 9, and keypad Enter.
constexpr uint16_t keypadDigits[10] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
// The gap at 90 in the digits above is why they are a table and not 82 plus the digit.
constexpr uint16_t keypadEnter = 76;

// Codes of the other keys, in three blocks above the Mac's codes: characters,
// keypad characters, Qt's special keys (which count up from Key_Escape).
constexpr uint16_t otherCharacters = 0x8000;
// The blocks start 0x2000 apart, so the 13 bits kept by the mask 0x1FFF cannot carry a character's
// code into the next block.
constexpr uint16_t otherKeypadKeys = 0xA000;
constexpr uint16_t otherSpecialKeys = 0xC000;

// Qt numbers character keys by their Unicode code point, and its special keys start at Key_Escape,
// 0x01000000.
bool isCharacter(int key) { return key >= Qt::Key_Space && key < Qt::Key_Escape; }

} // namespace

uint16_t KeyCodeTable::keyCode(int key, Qt::KeyboardModifiers modifiers) {
    // Qt uses Key_Enter for the keypad and Key_Return for the main key, so no modifier is tested.
    if (key == Qt::Key_Enter) return keypadEnter;
    // The test for a character lets other keys through to the table: arrow keys carry the keypad
    // modifier on macOS and must still get 123 to 126.
    if (modifiers.testFlag(Qt::KeypadModifier) && isCharacter(key)) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypadDigits[key - Qt::Key_0];
        // Keypad symbols are keys of their own, not the symbols' main keys.
        return static_cast<uint16_t>(otherKeypadKeys | (key & 0x1FFF));
    }
    if (const auto code = codes().constFind(key); code != codes().constEnd()) return *code;
    if (isCharacter(key)) return static_cast<uint16_t>(otherCharacters | (key & 0x1FFF));
    // Key_F13, 0x0100003C, is not in the table and becomes 0xC03C. Modifier keys such as Key_Shift
    // end here too.
    return static_cast<uint16_t>(otherSpecialKeys | (key & 0x3FFF));
}

std::optional<std::string> KeyCodeTable::character(int key) {
    // Beyond this test the key is a code point, so the cast below is valid. Letters arrive in
    // upper case: Key_A gives "a", as UTF-8.
    if (!isCharacter(key)) return std::nullopt;
    const char32_t codePoint = static_cast<char32_t>(key);
    return QString::fromUcs4(&codePoint, 1).toLower().toStdString();
}

// Caps Lock is not counted here; it has a code of its own in the table.
bool KeyCodeTable::isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace tovi
