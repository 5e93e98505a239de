/*
 * Checks how installed applications are found, described and reported, both as bundles with a
 * property list and as desktop entries. The fixture gives each test a temporary folder and three
 * bundle roots below it, and a test creates only the entries it needs, so the other roots stay
 * missing. Its scan method runs the scanner over those folders and collects the progress reports
 * for comparison. The parser of desktop entries is also tested by itself, on text and paths alone.
 */
#include "TOVI_Settings/Model/AppScanner.h"
#include "TOVI_Settings/Model/DesktopEntry.h"

#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utility>

using namespace tovi;
using namespace tovi::test;
namespace fs = std::filesystem;

namespace {

// Passes the identifier and, if given, the category. No name key is passed, so the names the tests
// expect follow the bundle's file name.
void writeApp(const fs::path& bundle, const std::string& bundleID, PlistFormat format = PlistFormat::xml,
              std::optional<std::string> category = std::nullopt) {
    std::vector<std::pair<std::string, PlistValue>> entries{{"CFBundleIdentifier", bundleID}};
    if (category) entries.emplace_back("LSApplicationCategoryType", *category);
    writeBundle(bundle, entries, format);
}

class AppScannerTest : public testing::Test {
protected:
    // Has to be declared before the paths, which are built from it in declaration order.
    TempDir folder;
    fs::path system = folder / "Applications";
    fs::path systemApps = folder / "System/Applications";
    fs::path user = folder / "home/Applications";
    // The order counts: when two roots hold the same identifier, the bundle in the earlier root is
    // kept.
    std::vector<fs::path> roots{system, systemApps, user};
    // Left empty for the bundle tests, so that no desktop entries join their results.
    std::vector<fs::path> desktopFolders;

    // Fractions and identifiers in the order reported. Nothing clears the list, so a second scan
    // in one test would add to it.
    std::vector<std::pair<double, std::string>> reports;

    std::vector<AppScanner::InstalledApp> scan() {
        return AppScanner::scan([this](double fraction, const auto& app) { reports.emplace_back(fraction, app.bundleID); },
                                roots, desktopFolders);
    }
};

// Keeps the last path component only, which frees the expected values from the temporary folder's
// name.
std::vector<std::string> filenames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.push_back(path.filename().string());
    return names;
}

} // namespace

TEST_F(AppScannerTest, RootsAreTheThreeApplicationFolders) {
    // A fixed HOME makes the third root predictable on any machine.
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(AppScanner::roots(), (std::vector<fs::path>{"/Applications", "/System/Applications",
                                                          "/home/someone/Applications"}));
}

// None of the three roots has been created, so this also shows that a missing folder counts as
// empty and isn't an error.
TEST_F(AppScannerTest, NothingReadableFindsNothingAndReportsNothing) {
    EXPECT_TRUE(scan().empty());
    EXPECT_TRUE(reports.empty());
}

// One folder below a root is searched, so Terminal is found and the bundle two folders down is
// not. A leading dot hides a bundle as well as a folder with everything in it, and the suffix is
// matched by case, which leaves out Shouting.APP.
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

    auto names = filenames(AppScanner::applicationURLs(roots, {}));
    // Sorted because this test is about which bundles are found, not about their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Notes.app", "Safari.app", "Terminal.app"}));
}

TEST_F(AppScannerTest, DescribesBundlesOfEitherPlistForm) {
    writeApp(system / "Xcode.app", "com.apple.dt.Xcode", PlistFormat::binary, "public.app-category.developer-tools");
    writeApp(system / "My.app Tools.app", "com.example.tools");
    // Has a name but no identifier, and without an identifier a bundle can't be described.
    writeBundle(system / "Nameless.app", {{"CFBundleName", std::string("Nameless")}}, PlistFormat::xml);
    writeFile(system / "Plain.app", "a file, not a bundle");

    const auto xcode = AppScanner::describe(system / "Xcode.app");
    ASSERT_TRUE(xcode);
    EXPECT_EQ(*xcode, (AppScanner::InstalledApp{"com.apple.dt.Xcode", "Xcode", "public.app-category.developer-tools",
                                                system / "Xcode.app"}));
    const auto tools = AppScanner::describe(system / "My.app Tools.app");
    ASSERT_TRUE(tools);
    // Each ".app" in the file name is removed, not just the one at the end: "My.app Tools.app"
    // becomes "My Tools".
    EXPECT_EQ(tools->name, "My Tools");
    EXPECT_EQ(tools->category, std::nullopt);
    // A bundle without an identifier, a plain file and a missing path all give an empty result
    // rather than an exception.
    EXPECT_FALSE(AppScanner::describe(system / "Nameless.app"));
    EXPECT_FALSE(AppScanner::describe(system / "Plain.app"));
    EXPECT_FALSE(AppScanner::describe(system / "Missing.app"));
}

// Three bundles are found, so the editor is reported at 1/3, its copy would stand at 2/3 and the
// other application is reported at 3/3. The copy in the second root is dropped since the first
// root already gave that identifier.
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
    // Plain files with the suffix still count as candidates. The total is therefore 10 and the one
    // real bundle reports 1/10, so a scan may end without ever reporting 1.0.
    for (int i = 0; i < 9; ++i) writeFile(user / ("Broken " + std::to_string(i) + ".app"), "no bundle");

    scan();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].first, 0.1);
}

TEST_F(AppScannerTest, DesktopEntryFoldersFollowTheBaseDirectoryVariables) {
    ScopedEnv home("HOME", "/home/someone");
    struct Case {
        // An empty optional leaves the variable unset, which is a different case from setting it
        // to an empty string.
        std::optional<std::string> dataHome, dataDirs;
        std::vector<fs::path> expected;
    };
    // With both variables unset, the defaults apply and the two flatpak folders are added. In the
    // second case the relative path is dropped, the trailing slash of /opt/share/ makes no
    // difference and the repeated /data is listed once. In the third, an empty XDG_DATA_HOME
    // counts as unset, and no flatpak folders are added because XDG_DATA_DIRS is given.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt,
         {"/home/someone/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications",
          "/home/someone/.local/share/flatpak/exports/share/applications",
          "/var/lib/flatpak/exports/share/applications"}},
        {"/data", "relative:/opt/share/:/data",
         {"/data/applications", "/opt/share/applications"}},
        {"", "/usr/share",
         {"/home/someone/.local/share/applications", "/usr/share/applications"}},
    };
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(AppScanner::desktopEntryFolders(), c.expected) << c.dataDirs.value_or("(unset)");
    }
}

// Desktop entries: a user's entry shadows the system's of the same desktop file
// id, even a hidden one; entries a launcher wouldn't show are left out; names
// come in Chinese; sub-folders make part of the id.
TEST_F(AppScannerTest, FindsTheVisibleDesktopEntriesByTheirDesktopFileIds) {
    const fs::path local = folder / "home/.local/share/applications";
    const fs::path shared = folder / "usr/share/applications";
    // The user's folder comes first, which is what lets its entries shadow those of the system.
    desktopFolders = {local, shared};
    // Puts a comment line ahead of the group, so each entry built this way also shows that such a
    // line is skipped.
    const auto entry = [](const std::string& keys) { return "# A comment\n[Desktop Entry]\n" + keys; };
    writeFile(shared / "org.gnome.Terminal.desktop",
              entry("Type=Application\nName=Terminal\nName[zh_CN]=终端\nName[de]=Terminal\nIcon=org.gnome.Terminal\n"
                    "Categories=GNOME;GTK;System;TerminalEmulator;\n"));
    // Shadowed by the user's code.desktop during the scan; only the direct describe call further
    // down looks at it.
    writeFile(shared / "code.desktop", entry("Name=Visual Studio Code\nType=Application\nCategories=TextEditor;"
                                             "Development;IDE;\n[Desktop Action new-empty-window]\nName=New Window\n"));
    // Has no zh_CN name, so the plain zh one is expected to be taken before the unmarked name.
    writeFile(shared / "kde/org.kde.konsole.desktop", entry("Type=Application\nName[zh]=Konsole 终端\nName=Konsole\n"));
    writeFile(shared / "mimeinfo.cache", "[MIME Cache]\n");
    writeFile(shared / "settings-panel.desktop", entry("Type=Application\nName=Panel\nNoDisplay=true\n"));
    writeFile(shared / "kde-only.desktop", entry("Type=Application\nName=KDE only\nOnlyShowIn=KDE;\n"));
    writeFile(shared / "link.desktop", entry("Type=Link\nName=A web page\nURL=https://example.org\n"));
    writeFile(shared / "removed.desktop", entry("Type=Application\nName=Removed\n"));
    // Hidden by the user, it still claims its id, so the system's visible removed.desktop isn't
    // listed either.
    writeFile(local / "removed.desktop", entry("Type=Application\nName=Removed\nHidden=true\n"));
    writeFile(local / "code.desktop", entry("Type=Application\nName=Code (mine)\n"));
    writeFile(local / "not-an-entry.desktop", "Name=No group\n");
    writeFile(local / ".hidden.desktop", entry("Type=Application\nName=Hidden file\n"));
    // Opening a pipe that nobody writes to would block, so the scan would hang here if it opened
    // everything with the right suffix instead of regular files only.
    ASSERT_EQ(::mkfifo((local / "pipe.desktop").c_str(), 0600), 0);
    // The variable holds a list separated by colons. KDE isn't in it, which leaves out the entry
    // with OnlyShowIn=KDE.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

    const auto apps = scan();
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& app : apps) found.emplace_back(app.bundleID, app.name);
    // The sub-folder joins the id with a hyphen: kde/org.kde.konsole.desktop gives
    // kde-org.kde.konsole.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"code", "Code (mine)"},
                                                                       {"org.gnome.Terminal", "终端"},
                                                                       {"kde-org.kde.konsole", "Konsole 终端"}}));
    EXPECT_EQ(apps[0].url, local / "code.desktop");
    EXPECT_EQ(apps[1], (AppScanner::InstalledApp{"org.gnome.Terminal", "终端", "System",
                                                 shared / "org.gnome.Terminal.desktop"}));
    // The category isn't simply the first one listed: TextEditor is passed over for Development,
    // as GNOME and GTK are for System above. describe looks at the one file it is given, so
    // shadowing plays no part.
    EXPECT_EQ(AppScanner::describe(shared / "code.desktop")->category, "Development");
    EXPECT_EQ(DesktopEntry::read(shared / "org.gnome.Terminal.desktop")->icon, "org.gnome.Terminal");
    EXPECT_FALSE(AppScanner::describe(local / "removed.desktop"));

    // The same file is accepted once the desktop is KDE, so the variable has to be read at the
    // time of the call and not kept from the scan.
    ScopedEnv kde("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_TRUE(AppScanner::describe(shared / "kde-only.desktop"));
}

TEST(DesktopEntry, ReadsEscapesListsAndOnlyItsOwnGroup) {
    // Mixes both line endings and puts spaces around an equals sign. In the file's own text, \s
    // stands for a space and a doubled backslash for one, giving "A B\C". An escaped semicolon
    // stays within its item and the empty item between two semicolons is dropped, which leaves
    // "Dev;Ops" and "Office".
    const auto entry = DesktopEntry::parse("[Desktop Entry]\r\nType = Application\r\nName=A\\sB\\\\C\r\n"
                                           "Categories=Dev\\;Ops;;Office\nNoDisplay=false\n[Other]\nHidden=true\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "A B\\C");
    EXPECT_EQ(entry->categories, (std::vector<std::string>{"Dev;Ops", "Office"}));
    EXPECT_FALSE(entry->noDisplay);
    // Hidden=true stands in the group [Other], so it must not affect the entry.
    EXPECT_FALSE(entry->hidden);
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\n[Desktop Entry]\nName=x\n"));
    EXPECT_FALSE(DesktopEntry::parse(""));
    EXPECT_EQ(DesktopEntry::fileID("/usr/share/applications/kde/org.kde.konsole.desktop"), "kde-org.kde.konsole");
    // The id is counted from the last applications folder in the path; counting from the first
    // would take in .local and share as well. Without such a folder, as in the next line, the bare
    // file name is used.
    EXPECT_EQ(DesktopEntry::fileID("/home/applications/.local/share/applications/x.desktop"), "x");
    EXPECT_EQ(DesktopEntry::fileID("/tmp/y.desktop"), "y");
}
