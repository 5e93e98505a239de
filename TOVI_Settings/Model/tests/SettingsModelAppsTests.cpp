/*
 * Drives the settings model through its per-application options: scanning the installed
 * applications, reviewing the suggestions, applying the selected ones, and setting or removing
 * single options. The fixture fills a temporary home with four bundles and a rules file, and each
 * test builds its own model with automatic deploys paused, so that a change stays pending and can
 * be counted. A scan reports through the event loop and ends in the review phase; applying ends
 * the review, whether or not the options could be written.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/tests/BundleFixture.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Phase = SettingsModel::AppScanPhase;
using Mode = SettingsStore::AppOption::InitialMode;

// Four suggestions can come of these rules: Terminal and iTerm by identifier, MacVim by prefix and
// unselected at first, and Xcode from the system list, although the test's folder holds no such
// bundle. Notes matches no rule.
constexpr const char* rules = R"({"version": 1, "rules": [
  {"id": "terminal", "title": "终端", "reason": "命令行里打英文", "options": {"ascii_mode": true},
   "bundle_ids": ["com.apple.Terminal", "com.googlecode.iterm2"], "system_bundle_ids": ["com.apple.dt.Xcode"]},
  {"id": "vim", "title": "Vim", "reason": "模式编辑", "options": {"vim_mode": true},
   "bundle_id_prefixes": ["org.vim."], "selected_by_default": false}
]})";

class SettingsModelAppsTests : public testing::Test {
protected:
    // The members below are initialised before this body runs, so the folders and the environment
    // are in place when the bundles are written.
    SettingsModelAppsTests() {
        for (const auto& [name, bundleID] : std::vector<std::pair<std::string, std::string>>{
                 {"Terminal", "com.apple.Terminal"},
                 {"iTerm", "com.googlecode.iterm2"},
                 {"MacVim", "org.vim.MacVim"},
                 {"Notes", "com.example.notes"}})
            writeBundle(applications / (name + ".app"), {{"CFBundleIdentifier", bundleID}}, PlistFormat::xml);
        writeFile(home.userDir() / "tovi/app-recommendations.json", rules);
    }

    static std::vector<std::string> ids(const std::vector<AppRecommendations::Suggestion>& suggestions) {
        std::vector<std::string> result;
        for (const auto& suggestion : suggestions) result.push_back(suggestion.app.bundleID);
        return result;
    }
    static const AppRecommendations::Suggestion& suggestion(const SettingsModel& model, const std::string& bundleID) {
        for (const auto& suggestion : model.appSuggestions())
            if (suggestion.app.bundleID == bundleID) return suggestion;
        // A reference can't stand for "none", so a missing suggestion throws and fails the test;
        // option() returns nullopt instead, because absence is a result the tests ask for.
        throw std::runtime_error("no suggestion for " + bundleID);
    }
    static std::optional<SettingsStore::AppOption> option(const SettingsModel& model, const std::string& bundleID) {
        for (const auto& option : model.store().appOptions())
            if (option.bundleID == bundleID) return option;
        return std::nullopt;
    }

    SettingsHome home;
    // Built from home, as is the variable below, so home has to stay declared first.
    fs::path applications = home.path() / "Applications";
    // No desktop entries but the test's own.
    ScopedEnv dataHome{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", (home.path() / "share").string()};
};

TEST_F(SettingsModelAppsTests, ScanReviewAndApply) {
    SettingsModel model;
    model.pauseAutoDeploy();
    // Gives iTerm options before the scan, which keeps it out of the suggestions although the
    // terminal rule names it.
    model.setAppOption({"com.googlecode.iterm2", Mode::English, false, false, false});
    std::vector<Phase> phases;
    std::vector<size_t> suggestionsWhileScanning;
    QObject::connect(&model, &SettingsModel::appScanPhaseChanged, [&] {
        phases.push_back(model.appScanPhase());
        if (model.appScanPhase().kind == Phase::Kind::scanning)
            suggestionsWhileScanning.push_back(model.appSuggestions().size());
    });

    const QFuture<void> scan = model.scanInstalledApps();
    // The first phase is set before the call returns, without a turn of the event loop.
    EXPECT_EQ(model.appScanPhase(), Phase::scanning(0, "", std::nullopt));
    const size_t announced = phases.size();
    EXPECT_TRUE(model.scanInstalledApps().isFinished());  // one scan at a time
    EXPECT_EQ(phases.size(), announced);
    await(scan);

    // One report for each of the four applications, the fractions rising to 1.
    ASSERT_EQ(phases.size(), 6u);
    // The six phases are the start at fraction 0, the four applications at index 1 to 4, and the
    // review at index 5.
    EXPECT_EQ(phases.back(), Phase::review());
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(phases[i].kind, Phase::Kind::scanning);
        EXPECT_GT(phases[i].fraction, phases[i - 1].fraction);
        EXPECT_EQ(phases[i].path, (applications / (phases[i].name + ".app")).string());
    }
    EXPECT_EQ(phases[4].fraction, 1.0);

    // The application that has options already is never suggested.
    EXPECT_EQ(ids(model.appSuggestions()),
              (std::vector<std::string>{"com.apple.Terminal", "com.apple.dt.Xcode", "org.vim.MacVim"}));
    EXPECT_EQ(suggestion(model, "com.apple.dt.Xcode").app.name, "Xcode");
    EXPECT_FALSE(suggestion(model, "org.vim.MacVim").selected);

    // Two toggles of the same identifier cancel out and an unknown identifier does nothing, so the
    // list has to end equal to this copy.
    const auto before = model.appSuggestions();
    model.toggleAppSuggestion("com.apple.Terminal");
    EXPECT_FALSE(suggestion(model, "com.apple.Terminal").selected);
    model.toggleAppSuggestion("com.apple.Terminal");
    model.toggleAppSuggestion("com.example.unknown");
    EXPECT_EQ(model.appSuggestions(), before);

    int changes = 0;
    QObject::connect(&model, &SettingsModel::appSuggestionsChanged, [&] { ++changes; });
    // MacVim is still unselected here; choosing a mode for it selects it as well.
    model.setAppSuggestionMode("org.vim.MacVim", Mode::Chinese);
    EXPECT_EQ(changes, 2);  // the mode, then the selection
    EXPECT_TRUE(suggestion(model, "org.vim.MacVim").selected);
    EXPECT_EQ(suggestion(model, "org.vim.MacVim").initialMode, Mode::Chinese);
    const int revision = model.revision();

    model.applyAppSuggestions();
    // Terminal, Xcode and MacVim are written together: three options, but one step of the
    // revision.
    EXPECT_EQ(model.appScanPhase(), Phase::applied(3));
    EXPECT_TRUE(model.appSuggestions().empty());
    EXPECT_EQ(model.revision(), revision + 1);
    ASSERT_TRUE(option(model, "com.apple.Terminal"));
    EXPECT_EQ(option(model, "com.apple.Terminal")->initialMode, Mode::English);
    ASSERT_TRUE(option(model, "com.apple.dt.Xcode"));
    ASSERT_TRUE(option(model, "org.vim.MacVim"));
    // The mode is the one chosen in the review; the fourth value comes from the rule's vim_mode.
    EXPECT_EQ(*option(model, "org.vim.MacVim"), (SettingsStore::AppOption{"org.vim.MacVim", Mode::Chinese, false, true, false}));

    // A new scan from here empties the suggestions before its first report.
    phases.clear();
    suggestionsWhileScanning.clear();
    await(model.scanInstalledApps());
    // The expected vector holds as many zeros as there were scanning reports, so one report that
    // still saw an old suggestion fails the comparison.
    EXPECT_EQ(suggestionsWhileScanning, std::vector<size_t>(suggestionsWhileScanning.size(), 0));
    EXPECT_TRUE(model.appSuggestions().empty());  // everything matching has options now
    EXPECT_EQ(model.appScanPhase(), Phase::review());
}

TEST_F(SettingsModelAppsTests, AnEmptySelectionIsStillAPendingChange) {
    SettingsModel model;
    model.pauseAutoDeploy();
    await(model.scanInstalledApps());
    // Loops over a copy, because toggling changes the model's own list.
    for (const auto& suggestion : std::vector(model.appSuggestions()))
        if (suggestion.selected) model.toggleAppSuggestion(suggestion.app.bundleID);
    // Applying has to clear this older error, even with nothing selected.
    model.setLastError("earlier");

    model.applyAppSuggestions();
    EXPECT_EQ(model.appScanPhase(), Phase::applied(0));
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_TRUE(model.store().appOptions().empty());
}

TEST_F(SettingsModelAppsTests, AFailedWriteStillEndsTheReview) {
    SettingsModel model;
    model.pauseAutoDeploy();
    await(model.scanInstalledApps());
    ASSERT_EQ(model.appSuggestions().size(), 4u);  // three of them selected
    // A folder in the file's place makes the write fail even for root, whom permission bits would
    // not stop.
    fs::create_directories(home.userDir() / "tovi/generated/tovi.yaml");  // where the layer file belongs

    model.applyAppSuggestions();
    // The number is that of the selected suggestions. The review is over, the error is set, and
    // there is nothing new to deploy.
    EXPECT_EQ(model.appScanPhase(), Phase::applied(3));
    EXPECT_TRUE(model.appSuggestions().empty());
    EXPECT_TRUE(model.lastError());
    EXPECT_FALSE(model.hasPendingChanges());
}

TEST_F(SettingsModelAppsTests, SingleOptionsAreWrittenAndRemoved) {
    SettingsModel model;
    model.pauseAutoDeploy();
    model.removeAppOption("com.example.never");  // nothing to remove is still a change
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_EQ(model.changeCount(), 1);
    model.setAppOption({"com.example.notes", Mode::Chinese, true, false, true});
    ASSERT_TRUE(option(model, "com.example.notes"));
    model.removeAppOption("com.example.notes");
    EXPECT_FALSE(option(model, "com.example.notes"));
    // Removing an absent option, setting one and removing it again are three changes, and each
    // raises both counters by one.
    EXPECT_EQ(model.changeCount(), 3);
    EXPECT_EQ(model.revision(), 3);
}

} // namespace
} // namespace tovi
