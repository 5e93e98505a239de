#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tovi {

enum class JSONSlashes { escaped, plain };

// The text of the core's JSON files, in the form of the original stores:
// pretty-printed with a two-space indent and " : " after each key, object keys
// sorted, "/" escaped as "\/" (unless asked to keep it plain), non-ASCII
// characters as they are, an empty object or list written with an empty line
// inside, no final line break.
std::string encodeJSON(const nlohmann::json& value, JSONSlashes slashes = JSONSlashes::escaped);

} // namespace tovi
