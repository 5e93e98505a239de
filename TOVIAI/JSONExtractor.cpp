/*
 * Cuts the first balanced object or array out of surrounding text in a single pass, tracking
 * string state and nesting depth; returning false from the visitor ends the walk early.
 */
#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/Graphemes.h"

#include <utility>

namespace tovi {

std::optional<std::string> JSONExtractor::firstJSON(std::string_view text) {
    // One walk over the characters, without listing them: replies can be long.
    std::optional<size_t> begin;
    std::string_view open, close;
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    std::optional<std::string> found;
    size_t start = 0;
    visitGraphemeEnds(text, [&](size_t end) {
        const std::string_view character = text.substr(start, end - start);
        const size_t characterStart = std::exchange(start, end);
        if (!begin) {
            if (character != "{" && character != "[") return true;
            // The opening character falls through to the checks below, which raise depth to 1. In
            // x{"a":{}} depth goes 1, 2, 1, and the last brace ends the match.
            begin = characterStart;
            open = character;
            close = character == "{" ? "}" : "]";
        }
        if (inString) {
            if (escaped) escaped = false;
            else if (character == "\\") escaped = true;
            else if (character == "\"") inString = false;
        } else if (character == "\"") {
            inString = true;
        } else if (character == open) {
            // Stopping at the 65th open level leaves found empty.
            return ++depth <= maxDepth;
        } else if (character == close) {
            if (depth == 1) {
                found = std::string(text.substr(*begin, end - *begin));
                return false;
            }
            --depth;
        }
        return true;
    });
    return found;
}

} // namespace tovi
