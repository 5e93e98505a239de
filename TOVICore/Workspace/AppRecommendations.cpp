/*
 * Turns a JSON rules file into per-application suggestions and back into JSON. Loading decodes the
 * rules through the from_json overloads at the end, and suggestions() then runs them in order over
 * the scanned applications, with one set of claimed identifiers deciding which rule gets an
 * application. Each resulting Suggestion holds its own application and rule, and option() converts
 * it into the settings entry. Nothing here writes a file or keeps state between calls.
 */
#include "TOVICore/Workspace/AppRecommendations.h"

#include "TOVICore/Support/FileIO.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tovi {

using json = nlohmann::json;
using InitialMode = SettingsStore::AppOption::InitialMode;

namespace {

constexpr const char* kRulesFile = "app-recommendations.json";

// An option that is absent counts as off, the same as one set to false.
bool optionOn(const AppRecommendations::Rule& rule, const std::string& key) {
    const auto option = rule.options.find(key);
    return option != rule.options.end() && option->second;
}

bool contains(const std::optional<std::vector<std::string>>& list, const std::string& value) {
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

// One hit in any of the three lists is enough. Prefixes are compared as plain text, so "com.foo"
// also matches "com.foobar", and an empty prefix would match every application.
bool matches(const AppRecommendations::Rule& rule, const AppRecommendations::InstalledApp& app) {
    if (contains(rule.bundleIDs, app.bundleID)) return true;
    if (rule.bundleIDPrefixes &&
        std::any_of(rule.bundleIDPrefixes->begin(), rule.bundleIDPrefixes->end(),
                    [&](const std::string& prefix) { return app.bundleID.starts_with(prefix); }))
        return true;
    return app.category && contains(rule.categories, *app.category);
}

// Reads a key only when present (null counts as absent); a wrong type throws.
template <typename T>
void readIfPresent(const json& object, const char* key, std::optional<T>& field) {
    // An absent key leaves the field untouched, so the caller must start from a cleared object.
    const auto member = object.find(key);
    if (member != object.end() && !member->is_null()) field = member->get<T>();
}

template <typename T>
void writeIfPresent(json& object, const char* key, const std::optional<T>& field) {
    if (field) object[key] = *field;
}

} // namespace

AppRecommendations::Suggestion::Suggestion(InstalledApp app, Rule rule, bool selected)
    : app(std::move(app)), rule(std::move(rule)), selected(selected), initialMode(InitialMode::Shared) {
    // Read through this->rule because the plain name means the parameter, which has already been
    // moved from.
    const auto asciiMode = this->rule.options.find("ascii_mode");
    if (asciiMode != this->rule.options.end()) initialMode = asciiMode->second ? InitialMode::English : InitialMode::Chinese;
}

// The rule's "ascii_mode" is not consulted again: it only seeds initialMode, so a later change to
// that field carries through.
SettingsStore::AppOption AppRecommendations::Suggestion::option() const {
    return SettingsStore::AppOption{app.bundleID, initialMode, optionOn(rule, "no_inline"), optionOn(rule, "vim_mode"), false};
}

AppRecommendations AppRecommendations::load(const TOVIPaths& paths) {
    std::vector<std::filesystem::path> candidates{paths.toviDir() / kRulesFile};
    if (paths.sharedDataDir) candidates.push_back(*paths.sharedDataDir / "tovi" / kRulesFile);
    for (const auto& file : candidates) {
        const auto text = readFileIfPresent(file);
        if (!text) continue;
        try {
            // A file counts as a whole: one malformed rule throws, and the next candidate is tried
            // instead. Files are never merged.
            return json::parse(*text).get<AppRecommendations>();
        } catch (const json::exception&) {
            continue;
        }
    }
    return AppRecommendations{};
}

std::vector<AppRecommendations::Suggestion> AppRecommendations::suggestions(const std::vector<InstalledApp>& apps,
                                                                            const std::set<std::string>& existing) const {
    // Starting from the existing identifiers lets one set exclude both configured applications and
    // repeats.
    std::set<std::string> seen = existing;
    std::vector<Suggestion> result;
    for (const Rule& rule : rules) {
        const bool selected = rule.selectedByDefault.value_or(true);
        for (const InstalledApp& app : apps) {
            // The match is tested first, so an application this rule doesn't match stays free for
            // later rules.
            if (matches(rule, app) && seen.insert(app.bundleID).second) result.emplace_back(app, rule, selected);
        }
        // These come after the scanned applications, so one that was scanned and matched keeps its
        // real name and path.
        for (const std::string& bundleID : rule.systemBundleIDs.value_or(std::vector<std::string>{})) {
            if (!seen.insert(bundleID).second) continue;
            // The name is the part after the last dot: "com.example.Editor" gives "Editor", and an
            // identifier without a dot is used whole.
            const size_t dot = bundleID.rfind('.');
            InstalledApp app{bundleID, dot == std::string::npos ? bundleID : bundleID.substr(dot + 1), std::nullopt, std::nullopt};
            result.emplace_back(std::move(app), rule, selected);
        }
    }
    return result;
}

void to_json(json& out, const AppRecommendations::Rule& rule) {
    out = json{{"id", rule.id}, {"title", rule.title}, {"reason", rule.reason}, {"options", rule.options}};
    writeIfPresent(out, "categories", rule.categories);
    writeIfPresent(out, "bundle_ids", rule.bundleIDs);
    writeIfPresent(out, "bundle_id_prefixes", rule.bundleIDPrefixes);
    writeIfPresent(out, "system_bundle_ids", rule.systemBundleIDs);
    writeIfPresent(out, "selected_by_default", rule.selectedByDefault);
}

void from_json(const json& in, AppRecommendations::Rule& rule) {
    // Clears optionals left from earlier use of the object, which readIfPresent would otherwise
    // keep.
    rule = AppRecommendations::Rule{};
    rule.id = in.at("id").get<std::string>();
    rule.title = in.at("title").get<std::string>();
    rule.reason = in.at("reason").get<std::string>();
    rule.options = in.at("options").get<std::map<std::string, bool>>();
    readIfPresent(in, "categories", rule.categories);
    readIfPresent(in, "bundle_ids", rule.bundleIDs);
    readIfPresent(in, "bundle_id_prefixes", rule.bundleIDPrefixes);
    readIfPresent(in, "system_bundle_ids", rule.systemBundleIDs);
    readIfPresent(in, "selected_by_default", rule.selectedByDefault);
}

void to_json(json& out, const AppRecommendations& recommendations) {
    out = json{{"version", recommendations.version}, {"rules", recommendations.rules}};
}

void from_json(const json& in, AppRecommendations& recommendations) {
    const json& version = in.at("version");
    // Without this check get() would cut 1.5 down to 1. The error is a json::exception, so load()
    // treats it like any other decoding failure.
    if (!version.is_number_integer()) throw json::type_error::create(302, "version is not an integer", &version);
    recommendations.version = version.get<int64_t>();
    recommendations.rules = in.at("rules").get<std::vector<AppRecommendations::Rule>>();
}

} // namespace tovi
