#pragma once

#include "TOVIAI/TextPolisher.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// The JSON value of a candidate cut from a reply; null when it doesn't parse
// or nests deeper than JSONExtractor::maxDepth.
nlohmann::json parsedCandidate(std::string_view candidate);

// The variants under the given keys of a reply object, in the keys' order: the
// trimmed texts that are neither empty, nor the selection, nor a repeat.
std::vector<TextPolisher::Variant> labelledVariants(const nlohmann::json& object, std::string_view original,
                                                    const std::vector<std::pair<const char*, const char*>>& labels);

} // namespace tovi
