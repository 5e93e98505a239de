#include "TOVIAI/TextVariants.h"

#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/JSONNesting.h"
#include "TOVICore/Support/Unicode.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <set>

namespace tovi {

nlohmann::json parsedCandidate(std::string_view candidate) {
    try {
        return parseJSONNestedAtMost(candidate, JSONExtractor::maxDepth);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<TextPolisher::Variant> labelledVariants(const nlohmann::json& object, std::string_view original,
                                                    const std::vector<std::pair<const char*, const char*>>& labels) {
    std::set<std::string, std::less<>> seen{std::string(original)};
    std::vector<TextPolisher::Variant> variants;
    for (const auto& [key, label] : labels) {
        const auto member = object.find(key);
        if (member == object.end() || !member->is_string()) continue;
        std::string text(trimmingWhitespace(member->get_ref<const std::string&>()));
        if (text.empty() || !seen.insert(text).second) continue;
        variants.push_back({label, std::move(text)});
    }
    return variants;
}

} // namespace tovi
