#include "TOVI_Settings/Model/AppScanner.h"

#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tovi;
using namespace tovi::test;
namespace fs = std::filesystem;

namespace {

void writeApp(const fs::path& bundle, const std::string& bundleID, PlistFormat format = PlistFormat::xml,
              std::optional<std::string> category = std::nullopt) {
    std::vector<std::pair<std::string, PlistValue>> entries{{"CFBundleIdentifier", bundleID}};
    if (category) entries.emplace_back("LSApplicationCategoryType", *category);
    writeBundle(bundle, entries, format);
}

class AppScannerTest : public testing::Test {
protected:
    TempDir folder;
    fs::path system = folder / "Applications";
    fs::path systemApps = folder / "System/Applications";
    fs::path user = folder / "home/Applications";
    std::vector<fs::path> roots{system, systemApps, user};

    std::vector<std::pair<double, std::string>> reports;

    std::vector<AppScanner::InstalledApp> scan() {
        return AppScanner::scan([this](double fraction, const auto& app) { reports.emplace_back(fraction, app.bundleID); },
                                roots);
    }
};

std::vector<std::string> filenames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.push_back(path.filename().string());
    return names;
}

} // namespace

TEST_F(AppScannerTest, RootsAreTheThreeApplicationFolders) {
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(AppScanner::roots(), (std::vector<fs::path>{"/Applications", "/System/Applications",
                                                          "/home/someone/Applications"}));
}

TEST_F(AppScannerTest, NothingReadableFindsNothingAndReportsNothing) {
    EXPECT_TRUE(scan().empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(AppScannerTest, ListsApplicationsOneLevelDeepWithoutHiddenEntries) {
    writeApp(system / "Safari.app", "com.apple.Safari");
    writeApp(system / "Utilities/Terminal.app", "com.apple.Terminal");
    writeApp(system / "Utilities/Deeper/Hidden Away.app", "com.example.deep");
    writeApp(system / ".Secret.app", "com.example.secret");
    writeApp(system / ".Hidden/Inside.app", "com.example.inside");
    writeApp(system / "Shouting.APP", "com.example.shouting");
    writeFile(system / "Readme.txt", "not an application");
    // A link to a folder is not entered.
    fs::create_directories(folder / "elsewhere");
    writeApp(folder / "elsewhere/Linked.app", "com.example.linked");
    fs::create_directory_symlink(folder / "elsewhere", system / "Linked Folder");
    writeApp(user / "Notes.app", "com.example.notes");

    auto names = filenames(AppScanner::applicationURLs(roots));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Notes.app", "Safari.app", "Terminal.app"}));
}

TEST_F(AppScannerTest, DescribesBundlesOfEitherPlistForm) {
    writeApp(system / "Xcode.app", "com.apple.dt.Xcode", PlistFormat::binary, "public.app-category.developer-tools");
    writeApp(system / "My.app Tools.app", "com.example.tools");
    writeBundle(system / "Nameless.app", {{"CFBundleName", std::string("Nameless")}}, PlistFormat::xml);
    writeFile(system / "Plain.app", "a file, not a bundle");

    const auto xcode = AppScanner::describe(system / "Xcode.app");
    ASSERT_TRUE(xcode);
    EXPECT_EQ(*xcode, (AppScanner::InstalledApp{"com.apple.dt.Xcode", "Xcode", "public.app-category.developer-tools",
                                                system / "Xcode.app"}));
    const auto tools = AppScanner::describe(system / "My.app Tools.app");
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->name, "My Tools");
    EXPECT_EQ(tools->category, std::nullopt);
    EXPECT_FALSE(AppScanner::describe(system / "Nameless.app"));
    EXPECT_FALSE(AppScanner::describe(system / "Plain.app"));
    EXPECT_FALSE(AppScanner::describe(system / "Missing.app"));
}

TEST_F(AppScannerTest, TheFirstBundleOfAnIdentifierWins) {
    writeApp(system / "Editor.app", "com.example.editor");
    writeApp(systemApps / "Editor Copy.app", "com.example.editor");
    writeApp(user / "Other.app", "com.example.other");

    const auto apps = scan();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].url, system / "Editor.app");
    EXPECT_EQ(apps[1].bundleID, "com.example.other");
    // The duplicate counts in the position without a report.
    EXPECT_EQ(reports, (std::vector<std::pair<double, std::string>>{{1.0 / 3, "com.example.editor"},
                                                                    {1.0, "com.example.other"}}));
}

TEST_F(AppScannerTest, TheOnlyApplicationFirstOfTenReportsATenth) {
    // The application folder comes first; nine broken entries follow in the user's folder.
    writeApp(system / "Only.app", "com.example.only");
    for (int i = 0; i < 9; ++i) writeFile(user / ("Broken " + std::to_string(i) + ".app"), "no bundle");

    scan();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].first, 0.1);
}
