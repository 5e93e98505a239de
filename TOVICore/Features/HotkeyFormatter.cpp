/*
 * Turns a key event into a RIME chord name, and such a name into text for people. rimeName looks
 * the key code up in namedKeys, falls back to the typed character and puts the modifiers in front.
 * display needs just the finished name: it splits it at the plus signs, renames the modifiers and
 * translates the last part through displayKeys. Both tables are built on first use and stay
 * constant afterwards.
 */
#include "TOVICore/Features/HotkeyFormatter.h"

#include "TOVICore/Support/Unicode.h"

#include <array>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace tovi::HotkeyFormatter {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(text);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The chord's key part for a typed character: an ASCII letter or digit.
std::optional<std::string> characterKey(std::string_view character) {
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would become a dotless i and be turned down.
    icu::UnicodeString lowered = unicode(character);
    lowered.toLower(icu::Locale::getRoot());
    if (lowered.isEmpty()) return std::nullopt;
    const UChar32 first = lowered.char32At(0);
    if ((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')) return std::string(1, static_cast<char>(first));
    return std::nullopt;
}

// A modifier as Linux desktops write it.
std::string_view modifierName(std::string_view component) {
    // Names made by rimeName already say "Super", which passes through unchanged like Alt and
    // Shift.
    if (component == "Control") return "Ctrl";
    if (component == "Command") return "Super";
    return component;
}

} // namespace

const std::map<uint16_t, std::string>& namedKeys() {
    // These keys are named by key code whatever character they type, so code 50 is "grave" with or
    // without Shift.
    static const std::map<uint16_t, std::string> keys = {
        {50, "grave"},     {27, "minus"},       {24, "equal"},     {33, "bracketleft"}, {30, "bracketright"},
        {42, "backslash"}, {41, "semicolon"},   {39, "apostrophe"}, {43, "comma"},      {47, "period"},
        {44, "slash"},     {49, "space"},       {48, "Tab"},       {36, "Return"},      {53, "Escape"},
        {51, "BackSpace"}, {117, "Delete"},     {116, "Page_Up"},  {121, "Page_Down"}, {115, "Home"},
        {119, "End"},      {123, "Left"},       {124, "Right"},    {125, "Down"},       {126, "Up"},
        {57, "Caps_Lock"}, {122, "F1"},         {120, "F2"},       {99, "F3"},          {118, "F4"},
        {96, "F5"},        {97, "F6"},          {98, "F7"},        {100, "F8"},         {101, "F9"},
        {109, "F10"},      {103, "F11"},        {111, "F12"},
    };
    return keys;
}

const std::map<std::string, std::string>& displayKeys() {
    static const std::map<std::string, std::string> keys = {
        {"grave", "`"},        {"minus", "-"},       {"equal", "="},        {"bracketleft", "["},
        {"bracketright", "]"}, {"backslash", "\\"},  {"semicolon", ";"},    {"apostrophe", "'"},
        {"comma", ","},        {"period", "."},      {"slash", "/"},        {"Tab", "Tab"},
        {"Return", "Enter"},   {"Escape", "Esc"},    {"BackSpace", "Backspace"}, {"Delete", "Delete"},
        {"Page_Up", "Page Up"}, {"Page_Down", "Page Down"}, {"Home", "Home"}, {"End", "End"},
        {"Left", "←"},         {"space", "空格"},    {"Right", "→"},        {"Up", "↑"},
        {"Down", "↓"},         {"Caps_Lock", "Caps Lock"}, {"numbersign", "#"}, {"dollar", "$"},
        {"Shift_L", "左 Shift"}, {"Shift_R", "右 Shift"}, {"Control_L", "左 Ctrl"}, {"Control_R", "右 Ctrl"},
    };
    return keys;
}

std::optional<std::string> rimeName(uint16_t keyCode, const std::optional<std::string>& character,
                                    Modifiers modifiers) {
    std::string key;
    // The table goes first because keys such as Space and Return type no letter or digit that
    // characterKey would accept.
    if (const auto named = namedKeys().find(keyCode); named != namedKeys().end()) {
        key = named->second;
    } else {
        const auto typed = character ? characterKey(*character) : std::nullopt;
        if (!typed) return std::nullopt;
        key = *typed;
    }
    // The array's order is the order in the name, so a chord has one spelling: Shift and Control
    // with "A" give "Control+Shift+a".
    static const std::array<std::pair<Modifiers, const char*>, 4> parts = {
        {{Modifiers::control, "Control+"}, {Modifiers::alt, "Alt+"}, {Modifiers::shift, "Shift+"},
         {Modifiers::command, "Super+"}}};
    std::string name;
    for (const auto& [modifier, part] : parts)
        if (modifiers.contains(modifier)) name += part;
    return name + key;
}

std::string display(std::string_view name) {
    if (name.empty()) return "未设置";
    std::vector<std::string_view> components;
    for (size_t start = 0; start <= name.size();) {
        // After the last plus sign find returns npos, which min turns into the end of the name;
        // start then passes size() and the loop ends. Empty parts are dropped, so "Control++a"
        // reads like "Control+a".
        const size_t end = std::min(name.find('+', start), name.size());
        if (end > start) components.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    // A name of nothing but plus signs has no parts, and back() below needs one.
    if (components.empty()) return "";
    std::string text;
    for (size_t i = 0; i + 1 < components.size(); ++i) (text += modifierName(components[i])) += '+';
    const std::string_view key = components.back();
    if (const auto found = displayKeys().find(std::string(key)); found != displayKeys().end()) {
        text += found->second;
    } else if (graphemeCount(key) == 1) {
        // A single character is shown in upper case, "a" as "A"; a longer name that the table
        // lacks, such as "F5", stays as it is.
        icu::UnicodeString upper = unicode(key);
        text += utf8(upper.toUpper(icu::Locale::getRoot()));
    } else {
        text += key;
    }
    return text;
}

} // namespace tovi::HotkeyFormatter
