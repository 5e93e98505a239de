#include "TOVICore/Support/JSONNesting.h"

#include <stdexcept>
#include <string>

namespace tovi {

using nlohmann::json;

json parseJSONNestedAtMost(std::string_view text, size_t maxDepth) {
    // nlohmann parses without recursion; the callback sees each container open
    // at its depth (0 for the outermost).
    return json::parse(text, [maxDepth](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            static_cast<size_t>(depth) >= maxDepth)
            throw std::invalid_argument("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
        return true;
    });
}

} // namespace tovi
