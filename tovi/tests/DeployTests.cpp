#include "TOVICore/Workspace/WorkspaceLock.h"
#include "TOVICore/tests/SessionBus.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;
using test::quoted;
using test::runTovi;
using test::workspaceArguments;

namespace {

bool hasDryRunFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("tovi-dry-run-")) return true;
    return false;
}

// A hand-written patch as a user of another RIME front end would leave it.
const char* kHandWrittenDefault = "patch:\n  menu/page_size: 8\n";

} // namespace

TEST(Deploy, CompilesTheWorkspaceAndAdoptsHandWrittenPatches) {
    test::TempDir user;
    test::writeFile(user / "default.custom.yaml", kHandWrittenDefault);

    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with("deploy: ok in ")) << outcome.out;
    EXPECT_NE(outcome.out.find(
                  "\nschemas: luna_pinyin_simp, double_pinyin_flypy, double_pinyin, pinyin_simp, luna_pinyin, stroke\n"),
              std::string::npos)
        << outcome.out;

    EXPECT_EQ(test::readFile(user / "tovi/imported/default.custom.yaml"), kHandWrittenDefault);
    EXPECT_TRUE(test::readFile(user / "default.custom.yaml").starts_with("# Managed by TOVI"));
    EXPECT_NE(test::readFile(user / "build/default.yaml").find("page_size: 8"), std::string::npos);
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty.deploying"));
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty"));

    // The same workspace given ahead of the subcommand name.
    const auto again = runTovi("--user-dir " + quoted(user.path()) + " deploy --shared-dir " +
                               quoted(test::sharedSupport()));
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST(Deploy, ASchemaThatCannotBeBuiltFailsTheDeploy) {
    test::TempDir user;
    test::writeFile(user / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: luna_pinyin\n    - schema: no_such_schema\n");

    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.starts_with("deploy: FAILED in ")) << outcome.out;
    EXPECT_NE(outcome.out.find("\nschemas: luna_pinyin, no_such_schema\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("schemas that failed to build: no_such_schema\nsee librime logs in " +
                               (user / "logs").string() + "\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(fs::exists(user / "tovi/.dirty.deploying"));
}

TEST(Deploy, LockedWorkspaceRefusesWhileADryRunProceedsAndChangesNothing) {
    test::TempDir user, temporary;
    test::writeFile(user / "default.custom.yaml", kHandWrittenDefault);
    test::writeFile(user / "sync/x/marker", "kept out of the copy");
    const auto lock = WorkspaceLock::acquire(TOVIPaths(user.path()), false);
    ASSERT_TRUE(lock);

    const auto refused = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(refused.status, 64);
    EXPECT_TRUE(refused.err.starts_with(
        "Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n"))
        << refused.err;

    const auto dryRun = runTovi("deploy --dry-run " + workspaceArguments(user.path()),
                                "TMPDIR=" + quoted(temporary.path()));
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_TRUE(dryRun.out.starts_with("dry-run: ok in ")) << dryRun.out;
    EXPECT_FALSE(hasDryRunFolder(temporary.path()));
    // The real workspace is as it was: nothing adopted, nothing built.
    EXPECT_EQ(test::readFile(user / "default.custom.yaml"), kHandWrittenDefault);
    EXPECT_FALSE(fs::exists(user / "build"));
    EXPECT_FALSE(fs::exists(user / "tovi/imported"));
}

TEST(Deploy, ReloadIsPostedOnlyAfterADeployOfTheDefaultWorkspace) {
    test::TempDir home;
    test::PrivateSessionBus bus;
    const std::string shared = " --shared-dir " + quoted(test::sharedSupport());
    const std::string environment = "-u TOVI_USER_DIR HOME=" + quoted(home.path());
    {
        test::NotificationObserver observer;
        const auto outcome = runTovi("deploy" + shared, environment);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(fs::exists(home / "Library/TOVI/Rime/build/default.yaml"));
        EXPECT_EQ(observer.names(), std::vector<std::string>{"app.brelt.tovi.reload"});
    }
    {
        test::NotificationObserver observer;
        const auto outcome = runTovi("deploy --user-dir " + quoted(home / "Library/TOVI/Rime") + shared, environment);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const auto viaEnvironment = runTovi("deploy" + shared, environment + " TOVI_USER_DIR=");
        ASSERT_EQ(viaEnvironment.status, 0) << viaEnvironment.err;
        EXPECT_TRUE(observer.names().empty());
    }
}
