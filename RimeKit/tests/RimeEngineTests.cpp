/*
 * Drives the process-wide engine through deployment, user data sync, dictionary restore, plugin
 * listing and process exit, on temporary workspaces. The usual order is to initialize, deploy,
 * wait for maintenance, then read results. Notifications are queued by librime's thread and reach
 * the workspace's list when the main thread pumps. Because the tests share one engine, each must
 * bring it to the state it needs and not rely on what ran before.
 */
#include "RimeKit/RimeConfigReader.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeError.h"
#include "RimeKit/RimeSession.h"
#include "RimeTestWorkspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tovi;
using testing::ElementsAre;

namespace {

// Compares case and payload, and ignores order and other notifications, so a test need not know
// everything librime reports during a deployment.
bool contains(const std::vector<RimeNotification>& notifications, const RimeNotification& wanted) {
    return std::find(notifications.begin(), notifications.end(), wanted) != notifications.end();
}

} // namespace

TEST(RimeEngine, DeploysWorkspaceAndFrontendConfigurationWithNotifications) {
    test::RimeWorkspace workspace;
    // The patch has to exist before the deployment that merges it into the built file.
    test::writeFile(workspace.userDir() / "tovi.custom.yaml", "patch:\n  style/font_point: 16\n");
    auto& engine = workspace.initialize();
    EXPECT_TRUE(engine.isSetUp());
    EXPECT_TRUE(engine.isInitialized());
    EXPECT_EQ(engine.traits(), workspace.traits());

    engine.deployAndWait(true);
    // librime reports from its maintenance thread; nothing arrives before the
    // main thread pumps the queue.
    EXPECT_TRUE(workspace.notifications.empty());
    // The frontend's own configuration is built by a separate call, which names the file and the
    // key that holds its version.
    EXPECT_TRUE(engine.deployConfigFile("tovi.yaml", "config_version"));
    // Delivers what has been queued so far; the checks on notifications below depend on it.
    workspace.pump();

    EXPECT_TRUE(contains(workspace.notifications, RimeNotification::DeployStarted{}));
    EXPECT_TRUE(contains(workspace.notifications, RimeNotification::DeploySucceeded{}));
    EXPECT_FALSE(contains(workspace.notifications, RimeNotification::DeployFailed{}));
    for (const char* built : {"default.yaml", "luna_pinyin.schema.yaml", "double_pinyin_flypy.schema.yaml", "tovi.yaml"}) {
        EXPECT_TRUE(std::filesystem::exists(workspace.buildDir() / built)) << built;
    }
    EXPECT_EQ(test::readFile(workspace.buildDir() / "tovi.yaml").find("font_point: 17") == std::string::npos, false);

    // The order is that of the schema list in the default configuration, not alphabetical.
    EXPECT_THAT(engine.schemaList(), ElementsAre(RimeSchemaInfo{"luna_pinyin", "朙月拼音"},
                                                 RimeSchemaInfo{"double_pinyin_flypy", "小鶴雙拼"}));
    EXPECT_FALSE(engine.isMaintaining());
}

// The deploy in a child process builds in the folders it is given, and leaves
// this process's engine as it was.
TEST(RimeEngine, DeploysInAChildProcessIntoTheGivenBuildFolder) {
    test::RimeWorkspace workspace;
    test::writeFile(workspace.userDir() / "tovi.custom.yaml", "patch:\n  style/font_point: 16\n");
    auto& engine = workspace.initialize();
    // Only the staging folder differs from the workspace's own traits; the user folder, and with
    // it the patch, is shared.
    RimeTraits elsewhere = workspace.traits();
    elsewhere.stagingDir = workspace.userDir() / ".next";
    std::filesystem::create_directories(*elsewhere.stagingDir);

    const auto outcome = engine.deployInChildProcess(elsewhere, "tovi.yaml", "config_version");
    EXPECT_TRUE(outcome.workspaceDeployed);
    EXPECT_TRUE(outcome.configDeployed);
    for (const char* built : {"default.yaml", "luna_pinyin.schema.yaml", "tovi.yaml"})
        EXPECT_TRUE(std::filesystem::exists(*elsewhere.stagingDir / built)) << built;
    // The workspace's usual build folder was never created, which shows that the child wrote to
    // the folder it was given.
    EXPECT_FALSE(std::filesystem::exists(workspace.buildDir()));
    EXPECT_EQ(engine.traits(), workspace.traits());
}

TEST(RimeEngine, RefusesWorkWhileNotInitialized) {
    auto& engine = RimeEngine::shared();
    // An earlier test in the same process may have left the shared engine initialized.
    engine.finalize();
    EXPECT_FALSE(engine.isInitialized());
    // The error is caught by hand because its value is compared, which EXPECT_THROW does not do;
    // FAIL covers the case where nothing is thrown.
    try {
        engine.deployInChildProcess(RimeTraits{}, "tovi.yaml", "config_version");
        FAIL() << "deployed without librime";
    } catch (const RimeError& error) {
        EXPECT_EQ(error, RimeError::notInitialized());
        EXPECT_EQ(error.description(), "librime is not initialized");
    }
    EXPECT_THROW(engine.createSession(), RimeError);
    // Restoring reports failure by its result, unlike the two calls above, which throw.
    EXPECT_FALSE(engine.restoreUserDictionary("/nonexistent/luna_pinyin.userdb.txt"));
}

TEST(RimeEngine, ErrorDescriptions) {
    EXPECT_EQ(RimeError::configNotFound("tovi").description(), "config 'tovi' could not be opened");
    EXPECT_STREQ(RimeError::sessionCreationFailed().what(), "failed to create a librime session");
    EXPECT_EQ(RimeError::deployFailed().description(), "deployment failed; see the librime log for details");
    // Two errors are equal when both their kind and the name they carry match.
    EXPECT_EQ(RimeError::configNotFound("a"), RimeError::configNotFound("a"));
    EXPECT_NE(RimeError::configNotFound("a"), RimeError::configNotFound("b"));
}

// librime's reader follows an alias into the collection it stands in, and
// copies nested ones without bound: such texts never reach it.
TEST(RimeEngine, ReadsNoYAMLWithAliases) {
    RimeEngine& engine = RimeEngine::shared();
    EXPECT_EQ(engine.readYAML("installation_id: abc\nextra: &p {k: 1, self: *p}\n"), nullptr);
    // An alias is refused even when it does not refer to itself.
    EXPECT_EQ(engine.readYAML("a: &x [1]\nb: *x\n"), nullptr);
    // A star inside a quoted string is plain text, so the check has to tell YAML syntax from
    // content.
    const auto plain = engine.readYAML("installation_id: abc\nnote: \"*x\"\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->stringValue("note"), "*x");
}

TEST(RimeEngine, SyncsUserDataAndRestoresTheDictionarySnapshot) {
    test::RimeWorkspace workspace;
    auto& engine = workspace.initializeAndDeploy();
    {
        auto session = engine.createSession();
        ASSERT_TRUE(session->selectSchema("luna_pinyin"));
        // The trailing space commits the first candidate, which puts the word into the user
        // dictionary that the sync exports below.
        ASSERT_TRUE(session->simulate("nihao "));
        EXPECT_EQ(session->consumeCommit(), "你好");
    }

    ASSERT_TRUE(engine.syncUserData());
    // The sync runs on librime's maintenance thread, so its files can be relied on only after the
    // join.
    engine.joinMaintenance();
    const std::filesystem::path syncDir = engine.userDataSyncDir();
    // The snapshot goes into a subfolder of sync, not straight into sync itself.
    EXPECT_EQ(syncDir.parent_path(), workspace.userDir() / "sync");
    const auto snapshot = syncDir / "luna_pinyin.userdb.txt";
    ASSERT_TRUE(std::filesystem::exists(snapshot));
    EXPECT_NE(test::readFile(snapshot).find("你好"), std::string::npos);

    EXPECT_TRUE(engine.restoreUserDictionary(snapshot));
    EXPECT_FALSE(engine.restoreUserDictionary(workspace.userDir() / "missing.userdb.txt"));
}

TEST(RimeEngine, SyncOfANeverDeployedWorkspaceStaysInItsFolder) {
    test::RimeWorkspace workspace;
    // Initialized but not deployed, so no built configuration exists when the sync starts.
    auto& engine = workspace.initialize();
    // Kept open across the sync to observe what happens to a live session.
    auto session = engine.createSession();
    ASSERT_TRUE(engine.syncUserData());
    engine.joinMaintenance();
    const std::filesystem::path syncDir = engine.userDataSyncDir();
    EXPECT_EQ(syncDir.parent_path(), workspace.userDir() / "sync");
    EXPECT_TRUE(std::filesystem::exists(syncDir / "default.custom.yaml"));
    // librime closed every session for the sync.
    EXPECT_TRUE(session->isInvalidated());
    EXPECT_FALSE(session->isAlive());
}

TEST(RimeEngine, FindsItsLibraryAndListsPlugins) {
    auto& engine = RimeEngine::shared();
    EXPECT_NE(engine.version(), "unknown");
    const auto library = engine.libraryURL();
    ASSERT_TRUE(library.has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(*library));
    // Only the start of the name is compared, since a shared library often carries a version after
    // .so.
    EXPECT_TRUE(library->filename().string().starts_with("librime.so")) << *library;

    test::TempDir folder;
    // The files are empty, so plugins are recognized by name alone: librime- and .so are cut off
    // and notes.txt is passed over. The result is sorted, since lua comes first although it is
    // written second.
    for (const char* name : {"librime-octagram.so", "librime-lua.so", "notes.txt"}) test::writeFile(folder / name, "");
    EXPECT_THAT(RimeEngine::pluginsIn(folder.path()), ElementsAre("lua", "octagram"));
    // A folder that does not exist counts as one without plugins.
    EXPECT_TRUE(RimeEngine::pluginsIn(folder / "missing").empty());
}

TEST(RimeEngineDeathTest, ExitWithASessionStillOpenEndsCleanly) {
    // This style runs the test binary again for the child instead of continuing from a plain fork,
    // which would carry over only the calling thread and not librime's others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs static destructors but does not unwind the stack, so the session pointer is
    // still held while the process shuts down. The workspace is leaked for the same purpose; its
    // destructor never runs, so its folder is deleted by hand.
    EXPECT_EXIT(
        {
            // Left open on purpose: the process ends without closing anything.
            auto* workspace = new test::RimeWorkspace;
            auto session = workspace->initializeAndDeploy().createSession();
            session->selectSchema("luna_pinyin");
            session->simulate("nihao");
            std::filesystem::remove_all(workspace->userDir().parent_path());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
