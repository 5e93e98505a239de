#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// RIME names of keys and chords ("Control+grave", "Shift_L") for the settings
// app's hot-key controls: made from a key event, shown as Linux desktops write
// chords ("Ctrl+Shift+`").
namespace HotkeyFormatter {

struct Modifiers {
    int64_t rawValue = 0;

    static const Modifiers control;  // "Control", shown Ctrl
    static const Modifiers alt;      // "Alt"
    static const Modifiers shift;    // "Shift"
    static const Modifiers command;  // "Super"

    constexpr Modifiers operator|(Modifiers other) const { return {rawValue | other.rawValue}; }
    constexpr bool contains(Modifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    bool operator==(const Modifiers&) const = default;
};

inline constexpr Modifiers Modifiers::control{1};
inline constexpr Modifiers Modifiers::alt{2};
inline constexpr Modifiers Modifiers::shift{4};
inline constexpr Modifiers Modifiers::command{8};

// macOS virtual key code → RIME key name, for the keys not named by their character.
const std::map<uint16_t, std::string>& namedKeys();
// RIME key name → display text.
const std::map<std::string, std::string>& displayKeys();

// "Control+Alt+Shift+Super+key" with the modifiers present, in that order. The
// key is its table name, else the typed character (without modifiers) when
// that is an ASCII letter or digit, lower-cased; nothing otherwise.
std::optional<std::string> rimeName(uint16_t keyCode, const std::optional<std::string>& character,
                                    Modifiers modifiers);
// "Ctrl+Shift+A" for "Control+Shift+a": the modifiers' names in the name's
// order, each followed by "+", then the key's display text; "未设置" for no name.
std::string display(std::string_view name);

} // namespace HotkeyFormatter

} // namespace tovi
