/*
 * Picks wanted string members out of a JSON object and turns them into labelled variants.
 * MemberReader decides for each value whether to build or skip it and collects the strings by
 * name. labelledVariants then walks the labels, so the result follows their order and not the
 * reply's. A failed read ends here as an empty optional, which callers can tell from an empty
 * list.
 */
#include "TOVIAI/TextVariants.h"

#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/JSONPicker.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

namespace tovi {

namespace {

// The string members of an object with the given names; nothing else is built.
class MemberReader final : public JSONPicker {
public:
    // Keeps a reference, so the labels must outlive the reader.
    explicit MemberReader(const std::vector<std::pair<const char*, const char*>>& labels) : labels_(labels) {}

    std::map<std::string, std::string, std::less<>> texts;

private:
    Choice choose(const Path& path, Kind kind) override {
        if (path.empty()) {
            if (kind != Kind::object) throw std::invalid_argument("not an object");
            return Choice::enter;
        }
        const std::string& name = std::get<std::string>(path[0]);
        if (std::none_of(labels_.begin(), labels_.end(), [&](const auto& label) { return name == label.first; }))
            return Choice::skip;
        // Erasing before the kind is checked lets a later non-string win too: "polished":"a"
        // followed by "polished":1 leaves no text.
        texts.erase(name);  // the last member of a name counts
        return kind == Kind::string ? Choice::build : Choice::skip;
    }

    void take(const Path& path, nlohmann::json value) override {
        texts[std::get<std::string>(path[0])] = std::move(value.get_ref<std::string&>());
    }

    const std::vector<std::pair<const char*, const char*>>& labels_;
};

} // namespace

std::optional<std::vector<TextPolisher::Variant>> labelledVariants(
    std::string_view candidate, std::string_view original, const std::vector<std::pair<const char*, const char*>>& labels) {
    MemberReader reader(labels);
    try {
        reader.read(candidate, JSONExtractor::maxDepth);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // With the selection already in the set, one insert rejects both an echo and a repeat. The
    // match is exact, so the selection should come in trimmed.
    std::set<std::string, std::less<>> seen{std::string(original)};
    std::vector<TextPolisher::Variant> variants;
    for (const auto& [key, label] : labels) {
        const auto member = reader.texts.find(std::string_view(key));
        if (member == reader.texts.end()) continue;
        std::string text(trimmingWhitespace(member->second));
        if (text.empty() || !seen.insert(text).second) continue;
        variants.push_back({label, std::move(text)});
    }
    return variants;
}

} // namespace tovi
