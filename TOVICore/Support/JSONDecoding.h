#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Strict reading of the members of the core's JSON files: each value only in
// its own JSON type (nlohmann would turn a number into a string on request).
// Failures throw std::invalid_argument naming the key.
namespace tovi::JSONDecoding {

[[noreturn]] void invalid(std::string_view key);

// The member; throws when the key is missing.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);

// The member; nullptr when the key is missing or its value is null.
const nlohmann::json* present(const nlohmann::json& object, std::string_view key);

std::string text(const nlohmann::json& value, std::string_view key);
int64_t integer(const nlohmann::json& value, std::string_view key);
bool boolean(const nlohmann::json& value, std::string_view key);
std::vector<std::string> textList(const nlohmann::json& value, std::string_view key);

// The member read by read(value, key); throws when it is missing.
template <typename Read>
auto requiredValue(const nlohmann::json& object, std::string_view key, Read read) {
    return read(required(object, key), key);
}

// The member read by read(value, key); nothing when it is missing or null.
template <typename Read>
auto optionalValue(const nlohmann::json& object, std::string_view key, Read read)
    -> std::optional<decltype(read(object, key))> {
    if (const auto* value = present(object, key)) return read(*value, key);
    return std::nullopt;
}

} // namespace tovi::JSONDecoding
