#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/Unicode.h"

#include <vector>

namespace tovi {

std::optional<std::string> JSONExtractor::firstJSON(std::string_view text) {
    const std::vector<size_t> ends = graphemeEnds(text);
    size_t opening = ends.size();
    std::string_view open, close;
    for (size_t i = 0, start = 0; i < ends.size(); start = ends[i++]) {
        const std::string_view character = text.substr(start, ends[i] - start);
        if (character == "{" || character == "[") {
            opening = i;
            open = character;
            close = character == "{" ? "}" : "]";
            break;
        }
    }
    if (opening == ends.size()) return std::nullopt;

    const size_t begin = opening == 0 ? 0 : ends[opening - 1];
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = opening, start = begin; i < ends.size(); start = ends[i++]) {
        const std::string_view character = text.substr(start, ends[i] - start);
        if (inString) {
            if (escaped) escaped = false;
            else if (character == "\\") escaped = true;
            else if (character == "\"") inString = false;
        } else if (character == "\"") {
            inString = true;
        } else if (character == open) {
            ++depth;
        } else if (character == close) {
            if (depth == 1) return std::string(text.substr(begin, ends[i] - begin));
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace tovi
