#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// Finds the JSON value inside a model's free-form reply.
class JSONExtractor {
public:
    JSONExtractor() = delete;

    // The deepest nesting of arrays and objects the library reads in a reply;
    // deeper JSON counts as no usable JSON.
    static constexpr size_t maxDepth = 64;

    // The first balanced object or array of the text, brackets included: from
    // the first "{" or "[" to its matching close outside any string. Counts
    // only that one kind of bracket, walks user-perceived characters (a bracket
    // with a combining mark is no bracket) and tries no later candidate.
    // Nothing when there is no opening bracket, it is never closed, or that
    // bracket nests deeper than maxDepth. The result is only a candidate; it
    // may still not parse.
    static std::optional<std::string> firstJSON(std::string_view text);
};

} // namespace tovi
