/*
 * Turns RIME colour values into components and does the colour arithmetic of the panel. Numbers
 * are first written out as hexadecimal text, so that they and strings share one path: strip the
 * prefix, parse 32 bits, then pick bytes by the format. The digit count decides whether there is
 * an alpha byte, which is why it is kept in the text and not lost in the number.
 */
#include "TOVIPanel/ThemeColor.h"

#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tovi {

namespace {

constexpr double kLargestColorNumber = 4294967295.0;

// A whole number as the hexadecimal text a colour would be written in: six
// digits below 0x1000000 (an opaque colour), else eight.
std::optional<std::string> hexadecimalText(double number) {
    // Also guards the cast below, since converting a double out of the integer's range is
    // undefined. 255 becomes "0000ff" and 0x1000000 becomes "01000000".
    if (!std::isfinite(number) || std::trunc(number) != number || number < 0 || number > kLargestColorNumber)
        return std::nullopt;
    char text[16];
    const auto value = static_cast<unsigned long>(number);
    std::snprintf(text, sizeof text, value < 0x1000000 ? "%06lx" : "%08lx", value);
    return text;
}

// The kind decides which accessor holds a value to dereference. Lower-casing lets a "0X" prefix
// match as well.
std::optional<std::string> colorText(const ConfigValue& value) {
    switch (value.kind()) {
    case ConfigValue::Kind::Int: {
        const int64_t number = *value.intValue();
        if (number < 0 || number > static_cast<int64_t>(kLargestColorNumber)) return std::nullopt;
        return hexadecimalText(static_cast<double>(number));
    }
    case ConfigValue::Kind::Double: return hexadecimalText(*value.doubleValue());
    case ConfigValue::Kind::Bool:
    case ConfigValue::Kind::String: return lowercasedASCII(*value.stringValue());
    default: return std::nullopt;
    }
}

// Base-16 digits with an optional "+", or a "-" before nothing but zeros;
// nothing for anything else or more than 32 bits.
std::optional<uint32_t> parseHexadecimal(std::string_view text) {
    // The sign is handled here because from_chars takes no "+" at all and a "-" only for signed
    // types. It also reports more than 32 bits as an error.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

// Byte 0 is the lowest: byte 2 of 0x336699 is 0x33, or 51 / 255 = 0.2.
double component(uint32_t number, int byte) { return static_cast<double>((number >> (8 * byte)) & 0xff) / 255.0; }

std::string hexByte(double component) {
    if (std::isnan(component) || component <= 0) return "00";
    if (std::isinf(component)) return "FF";
    char text[24];
    const double scaled = std::min(std::round(component * 255), 1.8e19);
    std::snprintf(text, sizeof text, "%02llX", static_cast<unsigned long long>(scaled));
    return text;
}

// Undoes the sRGB curve, as the WCAG luminance requires.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

std::optional<ThemeColor> ThemeColor::fromRime(const ConfigValue* value, std::string_view format) {
    if (!value) return std::nullopt;
    const auto text = colorText(*value);
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with("0x")) digits.remove_prefix(2);
    else if (digits.starts_with("#")) digits.remove_prefix(1);
    const auto number = parseHexadecimal(digits);
    if (!number || (digits.size() != 6 && digits.size() != 8)) return std::nullopt;

    const uint32_t n = *number;
    // The same six digits read both ways: "0xff0000" is red as "argb" or "rgba" and blue in any
    // other format.
    if (digits.size() == 6) {
        if (format == "argb" || format == "rgba") return ThemeColor{component(n, 2), component(n, 1), component(n, 0), 1};
        return ThemeColor{component(n, 0), component(n, 1), component(n, 2), 1};
    }
    if (format == "argb") return ThemeColor{component(n, 2), component(n, 1), component(n, 0), component(n, 3)};
    if (format == "rgba") return ThemeColor{component(n, 3), component(n, 2), component(n, 1), component(n, 0)};
    return ThemeColor{component(n, 0), component(n, 1), component(n, 2), component(n, 3)};
}

std::string ThemeColor::argbString() const {
    return "0x" + hexByte(alpha) + hexByte(red) + hexByte(green) + hexByte(blue);
}

double ThemeColor::luminance() const {
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

// The lighter colour goes on top, so the order of the two doesn't matter. White on black gives
// 1.05 / 0.05 = 21.
double ThemeColor::contrast(const ThemeColor& other) const {
    const double a = luminance();
    const double b = other.luminance();
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Mixes the stored components directly: white at alpha 0.25 over black gives 0.25 in each. The
// background's own alpha isn't used.
ThemeColor ThemeColor::over(const ThemeColor& background) const {
    const auto mix = [this](double below, double above) { return below * (1 - alpha) + above * alpha; };
    return {mix(background.red, red), mix(background.green, green), mix(background.blue, blue), 1};
}

} // namespace tovi

std::size_t std::hash<tovi::ThemeColor>::operator()(const tovi::ThemeColor& color) const {
    std::size_t seed = 0;
    // Mixing in the running seed makes the order count, so exchanging red and blue normally
    // changes the hash.
    for (const double value : {color.red, color.green, color.blue, color.alpha})
        seed ^= std::hash<double>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
