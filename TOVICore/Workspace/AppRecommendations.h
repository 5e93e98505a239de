#pragma once

#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovi {

// Rules that propose per-application options for the installed applications
// (terminals start in English, Vim-style editors get Vim mode, ...), read from
// "tovi/app-recommendations.json" of the user data directory, else of the
// shared data directory.
struct AppRecommendations {
    struct Rule {
        std::string id;
        std::string title;
        std::string reason;
        std::map<std::string, bool> options;  // "ascii_mode", "no_inline", "vim_mode"
        std::optional<std::vector<std::string>> bundleIDs;
        std::optional<std::vector<std::string>> bundleIDPrefixes;
        std::optional<std::vector<std::string>> categories;
        // Suggested even when the scan did not report them.
        std::optional<std::vector<std::string>> systemBundleIDs;
        std::optional<bool> selectedByDefault;  // absent: selected

        bool operator==(const Rule&) const = default;
    };

    struct InstalledApp {
        std::string bundleID;
        std::string name;
        std::optional<std::string> category;        // the application category it declares
        std::optional<std::filesystem::path> url;  // absent for a system bundle identifier

        bool operator==(const InstalledApp&) const = default;
    };

    struct Suggestion {
        // The initial mode follows the rule's "ascii_mode": true English, false Chinese, absent shared.
        Suggestion(InstalledApp app, Rule rule, bool selected);

        InstalledApp app;
        Rule rule;
        bool selected;
        SettingsStore::AppOption::InitialMode initialMode;

        const std::string& id() const { return app.bundleID; }
        // The option to write, with the mode as the user left it.
        SettingsStore::AppOption option() const;

        bool operator==(const Suggestion&) const = default;
    };

    int64_t version = 1;
    std::vector<Rule> rules;

    // The first rules file that reads and decodes; version 1 without rules when none does.
    static AppRecommendations load(const TOVIPaths& paths);

    // Rule by rule in file order; each bundle identifier at most once, by the
    // first rule that matches it, and never one in `existing`.
    std::vector<Suggestion> suggestions(const std::vector<InstalledApp>& apps,
                                        const std::set<std::string>& existing) const;

    bool operator==(const AppRecommendations&) const = default;
};

void to_json(nlohmann::json& json, const AppRecommendations::Rule& rule);
void from_json(const nlohmann::json& json, AppRecommendations::Rule& rule);
void to_json(nlohmann::json& json, const AppRecommendations& recommendations);
void from_json(const nlohmann::json& json, AppRecommendations& recommendations);

} // namespace tovi
