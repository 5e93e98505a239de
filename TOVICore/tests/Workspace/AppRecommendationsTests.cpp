/*
 * Checks the rules that suggest input options for applications. Rules are decoded from JSON,
 * suggestions() pairs them with the installed applications and leaves out those already
 * configured, and option() turns a suggestion into the setting to store. The first test uses
 * made-up rules to fix matching and order, the second fixes which file is loaded, and the third
 * runs the rules from the source tree against known application ids.
 */
#include "TOVICore/Workspace/AppRecommendations.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
using App = AppRecommendations::InstalledApp;
using Mode = SettingsStore::AppOption::InitialMode;

namespace {

AppRecommendations rules(const char* json) { return nlohmann::json::parse(json).get<AppRecommendations>(); }

// Joins rule id and application id, so one comparison checks the pairing and the order together.
std::vector<std::string> suggestedIDs(const std::vector<AppRecommendations::Suggestion>& suggestions) {
    std::vector<std::string> ids;
    for (const auto& suggestion : suggestions) ids.push_back(suggestion.rule.id + ":" + suggestion.id());
    return ids;
}

} // namespace

// Suggestions come grouped by rule, in the order of the rules, and an application goes to the
// first rule that matches it. PyCharm fits both "prefix" and "category" and lands in "prefix";
// Shared is listed by two rules and lands in "exact". The empty prefix of "rest" matches whatever
// is left. Prefixes are case-sensitive, so com.JetBrains.Upper ends up there as well.
TEST(AppRecommendations, MatchesByIdentifierPrefixAndCategory) {
    const auto recommendations = rules(R"({"version": 1, "rules": [
        {"id": "exact", "title": "t", "reason": "r", "options": {"ascii_mode": true},
         "bundle_ids": ["com.example.Term", "com.example.Shared"], "system_bundle_ids": ["com.apple.Terminal", "com.example.Term", "Spotlight"]},
        {"id": "prefix", "title": "t", "reason": "r", "options": {"ascii_mode": false, "vim_mode": true},
         "bundle_id_prefixes": ["com.jetbrains."], "bundle_ids": ["com.example.Shared"]},
        {"id": "category", "title": "t", "reason": "r", "options": {}, "categories": ["public.app-category.developer-tools"],
         "selected_by_default": false},
        {"id": "rest", "title": "t", "reason": "r", "options": {"no_inline": true}, "bundle_id_prefixes": [""],
         "selected_by_default": true}
    ]})");
    const std::vector<App> apps{
        {"com.jetbrains.pycharm", "PyCharm", "public.app-category.developer-tools", "/Applications/PyCharm.app"},
        {"com.example.Term", "Term", std::nullopt, "/Applications/Term.app"},
        {"com.example.Tool", "Tool", "public.app-category.developer-tools", std::nullopt},
        {"com.example.Shared", "Shared", std::nullopt, std::nullopt},
        {"com.example.Owned", "Owned", "public.app-category.developer-tools", std::nullopt},
        {"com.example.Plain", "Plain", std::nullopt, std::nullopt},
        {"com.JetBrains.Upper", "Upper", std::nullopt, std::nullopt},
    };
    // The second argument names applications that are already configured. It removes Owned, which
    // "category" would match, and also the system id com.apple.Terminal.
    const auto suggestions = recommendations.suggestions(apps, {"com.example.Owned", "com.apple.Terminal"});
    EXPECT_EQ(suggestedIDs(suggestions),
              (std::vector<std::string>{"exact:com.example.Term", "exact:com.example.Shared", "exact:Spotlight",
                                        "prefix:com.jetbrains.pycharm", "category:com.example.Tool",
                                        "rest:com.example.Plain", "rest:com.JetBrains.Upper"}));
    // A system id is suggested even if no such application was passed in. Its name is then made
    // from the id, and category and path stay unset.
    EXPECT_EQ(suggestions[2].app, (App{"Spotlight", "Spotlight", std::nullopt, std::nullopt}));
    // Selected by default, as the rule "exact" doesn't say otherwise; "category" turns it off.
    EXPECT_TRUE(suggestions[0].selected);
    EXPECT_FALSE(suggestions[4].selected);
    EXPECT_TRUE(suggestions[5].selected);
    // ascii_mode true gives English, false gives Chinese, and a rule without it gives Shared.
    EXPECT_EQ(suggestions[0].initialMode, Mode::English);
    EXPECT_EQ(suggestions[4].initialMode, Mode::Shared);

    const auto vim = suggestions[3].option();
    EXPECT_EQ(vim.bundleID, "com.jetbrains.pycharm");
    EXPECT_EQ(vim.initialMode, Mode::Chinese);
    EXPECT_TRUE(vim.vimMode);
    // Options the rule doesn't mention come out as false.
    EXPECT_FALSE(vim.noInline);
    EXPECT_FALSE(vim.asciiPunct);
    auto changed = suggestions[5];
    // The mode is read from the suggestion, so a change made there wins, while the other options
    // still come from the rule.
    changed.initialMode = Mode::English;
    EXPECT_EQ(changed.option().initialMode, Mode::English);
    EXPECT_TRUE(changed.option().noInline);

    // With no applications and nothing configured, just the system ids remain, in the order the
    // rule lists them.
    const auto systemOnly = recommendations.suggestions({}, {});
    EXPECT_EQ(suggestedIDs(systemOnly),
              (std::vector<std::string>{"exact:com.apple.Terminal", "exact:com.example.Term", "exact:Spotlight"}));
    // The name is the part after the last dot of com.apple.Terminal.
    EXPECT_EQ(systemOnly[0].app.name, "Terminal");
}

TEST(AppRecommendations, LoadsUserFileElseSharedElseEmpty) {
    test::TempDir dir;
    TOVIPaths paths(dir / "user", std::nullopt, dir / "shared");
    const char* shared = R"({"version": 3, "rules": [{"id": "s", "title": "t", "reason": "r", "options": {}, "unknown": 1}]})";
    // Neither file exists yet, which gives an empty set of rules and no error.
    EXPECT_EQ(AppRecommendations::load(paths), AppRecommendations{});
    test::writeFile(dir / "shared/tovi/app-recommendations.json", shared);
    // The unknown key in the shared rule is ignored.
    EXPECT_EQ(AppRecommendations::load(paths).version, 3);

    // In order: truncated JSON, a rule without options, an option that is no boolean, a fractional
    // version, and an id list given as text. One bad rule rejects the whole file.
    const char* brokenUserFiles[] = {
        "{\"version\": 1, \"rules\": [",
        R"({"version": 1, "rules": [{"id": "u", "title": "t", "reason": "r"}]})",
        R"({"version": 1, "rules": [{"id": "u", "title": "t", "reason": "r", "options": {"ascii_mode": "yes"}}]})",
        R"({"version": 1.5, "rules": []})",
        R"({"version": 1, "rules": [{"id": "u", "title": "t", "reason": "r", "options": {}, "bundle_ids": "x"}]})",
    };
    for (const char* text : brokenUserFiles) {
        test::writeFile(dir / "user/tovi/app-recommendations.json", text);
        // The rule "s" exists only in the shared file, so finding it proves the fallback.
        EXPECT_EQ(AppRecommendations::load(paths).rules.at(0).id, "s") << text;
    }
    // A valid user file replaces the shared one completely, even with no rules in it; the two are
    // never merged.
    test::writeFile(dir / "user/tovi/app-recommendations.json", R"({"version": 2, "rules": []})");
    EXPECT_TRUE(AppRecommendations::load(paths).rules.empty());
    EXPECT_EQ(AppRecommendations::load(paths).version, 2);
}

TEST(AppRecommendations, ShippedRulesDecodeAndRoundTrip) {
    // The user directory holds no rules, so the shared file is the one that loads.
    const TOVIPaths paths(test::TempDir().path(), std::nullopt, test::sourceDir() / "SharedSupport");
    const auto shipped = AppRecommendations::load(paths);
    ASSERT_FALSE(shipped.rules.empty());
    EXPECT_EQ(nlohmann::json(shipped).get<AppRecommendations>(), shipped);

    // macOS bundles and Linux desktop file ids alike.
    std::vector<App> apps;
    // No category is given, so these have to match by id or prefix.
    for (const std::string id : {"com.googlecode.iterm2", "org.vim.MacVim", "com.jetbrains.goland", "com.raycast.macos",
                                 "org.gnome.Terminal", "org.kde.konsole", "kitty", "gvim", "code", "dev.zed.Zed",
                                 "jetbrains-idea", "ulauncher", "albert"})
        apps.push_back({id, id, std::nullopt, std::nullopt});
    // Carries a category, which desktop files on Linux use for programming tools.
    const App devTool{"org.example.Profiler", "Profiler", "Development", std::nullopt};
    apps.push_back(devTool);
    std::map<std::string, AppRecommendations::Suggestion> suggested;
    // emplace keeps the first suggestion for an id, so the size checked below counts distinct
    // applications.
    for (const auto& suggestion : shipped.suggestions(apps, {})) suggested.emplace(suggestion.id(), suggestion);
    for (const auto& app : apps) {
        // Stops here if an application is missing, because at() below would throw without naming
        // it.
        ASSERT_TRUE(suggested.count(app.bundleID)) << app.bundleID;
        EXPECT_EQ(suggested.at(app.bundleID).option().initialMode, Mode::English) << app.bundleID;
    }
    EXPECT_TRUE(suggested.at("org.vim.MacVim").option().vimMode);
    EXPECT_TRUE(suggested.at("gvim").option().vimMode);
    EXPECT_FALSE(suggested.at("org.gnome.Terminal").option().vimMode);
    // The developer tool is offered but not selected beforehand.
    EXPECT_FALSE(suggested.at(devTool.bundleID).selected);
    // The system's own applications only when their bundle was found.
    EXPECT_EQ(suggested.size(), apps.size());
    const App terminal{"com.apple.Terminal", "Terminal", std::nullopt, "/System/Applications/Utilities/Terminal.app"};
    // Once Terminal is passed in as installed, it is suggested exactly once.
    EXPECT_EQ(shipped.suggestions({terminal}, {}).size(), 1u);
}
