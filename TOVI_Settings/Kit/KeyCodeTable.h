#pragma once

#include <Qt>
#include <cstdint>
#include <optional>
#include <string>

namespace tovi {

// Qt keys as the hot-key recorder's inputs: the virtual key codes of a Mac's
// US keyboard, which the core's key names are keyed by, and the key's own
// character.
class KeyCodeTable {
public:
    // The 38 named keys, the letters, the digits (keypad digits and Enter with
    // the keypad modifier), the shifted US symbols on their key's code, Backtab
    // as Tab. Any other key gets a code of its own from 0x8000 up, outside all these.
    static uint16_t keyCode(int key, Qt::KeyboardModifiers modifiers);
    // The character the key itself stands for, lower-cased ("!" for Shift+1,
    // "a" for Shift+A); nothing for keys that are not characters.
    static std::optional<std::string> character(int key);
    // Shift, Control, Alt, AltGr, Meta, Super and Hyper on either side.
    static bool isModifierKey(int key);
};

} // namespace tovi
