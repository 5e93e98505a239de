#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// A text in the other Chinese script, converted on the device (the quick
// menu's script conversion). Characters without a counterpart and all
// non-Han text pass through unchanged.
namespace ScriptConverter {

struct Variant {
    std::string label;  // "繁体" or "简体"
    std::string text;
    bool operator==(const Variant&) const = default;
};

std::string traditional(std::string_view text);
std::string simplified(std::string_view text);

// The conversions that change the text, the one changing more characters
// first ("繁体" on a tie); none when neither changes it.
std::vector<Variant> variants(std::string_view text);

} // namespace ScriptConverter

} // namespace tovi
