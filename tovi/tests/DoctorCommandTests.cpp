/*
 * Checks the report of the doctor command line by line, as text, in three situations: a fresh
 * machine, a deployed workspace with a running input method, and a binary copied away from its
 * shared data. Each test runs the command with HOME set to a temporary folder, splits its output
 * and compares lines by position, so a line added or moved in the report shifts the indexes used
 * here. The report ends with status 0 even when folders or data are missing.
 */
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"
#include "tovi/TOVICommand.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;
using test::contains;
using test::quoted;
using test::runTovi;
using test::workspaceArguments;

namespace {

// Only text closed by a newline counts as a line: "a\nb" gives just "a", and empty output gives no
// lines. A report that lost its final newline would therefore come out one line short.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string homeEnvironment(const fs::path& home) { return "HOME=" + quoted(home); }

} // namespace

TEST(Doctor, ReportsAFreshMachineInEightLinesAndCreatesNothing) {
    test::DesktopSession session;
    test::TempDir home;
    // Named but not created, so the report has to call it missing and must not create it in
    // passing.
    const fs::path user = home / "Rime";
    const auto outcome = runTovi("doctor " + workspaceArguments(user), homeEnvironment(home.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = linesOf(outcome.out);
    // An assertion rather than an expectation, because the indexing below would run past the end
    // of a shorter report.
    ASSERT_EQ(lines.size(), 8u) << outcome.out;
    EXPECT_EQ(lines[0], "tovi 0.1.12 · librime 1.8.5");
    EXPECT_EQ(lines[1], "user dir: " + user.string() + " (missing)");
    EXPECT_EQ(lines[2], "shared dir: " + test::sharedSupport().string());
    // No framework runs in the session; Fcitx 5 is installed, and its folder is under the session's XDG places.
    EXPECT_EQ(lines[3], "input method: Fcitx 5 (" + RimeFrontend{RimeFrontend::Kind::fcitx5}.userDataDir().string() +
                            "), not running; chosen as the installed framework, Fcitx 5 before IBus (none runs)");
    EXPECT_TRUE(lines[4].starts_with("plugins: ")) << lines[4];
    EXPECT_EQ(lines[5], "deployed schemas: none (run `tovi deploy`)");
    EXPECT_EQ(lines[6], "managed configs: ");
    EXPECT_EQ(lines[7], "packages: none");
    EXPECT_FALSE(fs::exists(user));
    // Counts every entry directly in the home, hidden ones included, so a stray settings or cache
    // folder fails the test too.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 0);
}

TEST(Doctor, ReportsADeployedWorkspaceTheRunningInputMethodAndAFolderToImportFrom) {
    test::DesktopSession session;
    test::writeFcitxProfile(true);
    // Declared after the session and therefore destroyed before it, so the framework never
    // outlives the session it runs in.
    test::RunningFramework framework(RimeFrontend::Kind::fcitx5);
    const RimeFrontend fcitx = framework.frontend();
    test::TempDir home;
    const fs::path user = home / "Rime";
    // The deploy has to come first: it fills the folder that the schema and config lines are read
    // from, which would otherwise say "none" and stay empty.
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user), homeEnvironment(home.path())).status, 0);
    // IBus's RIME folder holds the user's own patch; a Squirrel folder would come after it.
    const fs::path ibus = RimeFrontend{RimeFrontend::Kind::ibus}.userDataDir();
    test::writeFile(ibus / "default.custom.yaml", "patch: {}\n");
    test::writeFile(home / "Library/Rime/default.custom.yaml", "patch: {}\n");

    const auto outcome = runTovi("doctor " + workspaceArguments(user), homeEnvironment(home.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = linesOf(outcome.out);
    // One line more than on a fresh machine: the ninth names the folder to import from. Two
    // folders qualify, yet only the IBus one is listed.
    ASSERT_EQ(lines.size(), 9u) << outcome.out;
    EXPECT_EQ(lines[1], "user dir: " + user.string());
    EXPECT_EQ(lines[3], "input method: Fcitx 5 (" + fcitx.userDataDir().string() + "), engine " +
                            fcitx.engine().value().name + " enabled; chosen as the only framework running");
    // What the deploy built and which patch files it manages, as the stores read them.
    const TOVIPaths paths(user);
    const auto schemas = SettingsStore(paths, SettingCatalog()).enabledSchemas();
    ASSERT_TRUE(contains(schemas, "luna_pinyin"));
    EXPECT_EQ(lines[5], "deployed schemas: " + joined(schemas));
    std::vector<std::string> managed;
    for (const ConfigTarget& target : ConfigLayers(paths).managedTargets()) managed.push_back(target.configID());
    // The expected text is computed from what the stores return, so these names are pinned to keep
    // both sides from agreeing on a list that lacks them.
    ASSERT_TRUE(contains(managed, "default") && contains(managed, "tovi"));
    EXPECT_EQ(lines[6], "managed configs: " + joined(managed));
    EXPECT_EQ(lines[7], "packages: none");
    EXPECT_EQ(lines[8], "IBus config: " + ibus.string() + " (importable with `tovi import-squirrel`)");
}

TEST(Doctor, ACopiedBinaryFindsNoSharedData) {
    test::TempDir home, bin;
    // Away from its build folder, the binary has nothing beside it that could lead to the shared
    // data.
    fs::copy_file(TOVI_EXECUTABLE, bin / "tovi");
    // Unsetting TOVI_SHARED_DIR matters because a value inherited from the test's own environment
    // could still supply the folder.
    const auto outcome = test::runShell("env -u TOVI_SHARED_DIR " + homeEnvironment(home.path()) + " " +
                                        quoted(bin / "tovi") + " doctor --user-dir " + quoted(home / "Rime"));
    EXPECT_EQ(outcome.status, 0);
    const auto lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 8u) << outcome.out;
    EXPECT_EQ(lines[2], "shared dir: NOT FOUND");
}
