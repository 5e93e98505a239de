/*
 * Looks up members of parsed JSON and converts them to C++ values, checking the type before each
 * conversion. The readers take the key only to name it in errors, and share one signature so that
 * the requiredValue and optionalValue templates can be handed any of them.
 */
#include "TOVICore/Support/JSONDecoding.h"

#include <cstdint>
#include <stdexcept>

namespace tovi::JSONDecoding {

using nlohmann::json;

void invalid(std::string_view key) {
    throw std::invalid_argument("invalid value for \"" + std::string(key) + "\"");
}

const json& required(const json& object, std::string_view key) {
    // On a value that isn't an object find() returns end(), so a list in its place is reported as
    // a missing key.
    const auto found = object.find(key);
    if (found == object.end()) throw std::invalid_argument("missing \"" + std::string(key) + "\"");
    return *found;
}

const json* present(const json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const json& value, std::string_view key) {
    if (!value.is_string()) invalid(key);
    return value.get<std::string>();
}

int64_t integer(const json& value, std::string_view key) {
    // A number written as 1.0 is a float to nlohmann and is refused.
    if (!value.is_number_integer()) invalid(key);
    // Non-negative numbers arrive unsigned; above INT64_MAX they don't fit.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t{INT64_MAX}) invalid(key);
    return value.get<int64_t>();
}

bool boolean(const json& value, std::string_view key) {
    if (!value.is_boolean()) invalid(key);
    return value.get<bool>();
}

std::vector<std::string> textList(const json& value, std::string_view key) {
    if (!value.is_array()) invalid(key);
    std::vector<std::string> texts;
    // One wrong item fails the whole list, under the list's key.
    for (const json& item : value) texts.push_back(text(item, key));
    return texts;
}

} // namespace tovi::JSONDecoding
