#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

class ConfigValue;

// A colour of the candidate panel: sRGB components and opacity, each 0 to 1.
struct ThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static const ThemeColor clear;

    // A RIME colour value: hexadecimal text with an optional "0x" or "#"
    // prefix, 6 or 8 digits, or a whole number. `format` gives the byte order:
    // "argb" (AARRGGBB), "rgba" (RRGGBBAA) and anything else, "bgr" among them,
    // AABBGGRR; six digits are opaque. Nothing for no value (nullptr) or for
    // anything that isn't such a colour.
    static std::optional<ThemeColor> fromRime(const ConfigValue* value, std::string_view format);

    // "0x" and AARRGGBB in upper-case hexadecimal.
    std::string argbString() const;
    // The WCAG relative luminance; alpha is ignored.
    double luminance() const;
    // The WCAG contrast ratio, 1 to 21; alphas are ignored.
    double contrast(const ThemeColor& other) const;
    // This colour composited over an opaque background; the result is opaque.
    ThemeColor over(const ThemeColor& background) const;

    bool operator==(const ThemeColor&) const = default;
};

inline const ThemeColor ThemeColor::clear{0, 0, 0, 0};

} // namespace tovi

// Hashes the values, so 0 and -0 hash alike.
template <>
struct std::hash<tovi::ThemeColor> {
    std::size_t operator()(const tovi::ThemeColor& color) const;
};
