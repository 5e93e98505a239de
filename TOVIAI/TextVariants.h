#pragma once

#include "TOVIAI/TextPolisher.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// The variants under the given keys of the JSON object of a candidate cut from
// a reply, in the keys' order: the trimmed texts that are neither empty, nor
// the selection, nor a repeat. Nothing when the candidate is not a JSON object
// or nests deeper than JSONExtractor::maxDepth.
std::optional<std::vector<TextPolisher::Variant>> labelledVariants(
    std::string_view candidate, std::string_view original, const std::vector<std::pair<const char*, const char*>>& labels);

} // namespace tovi
