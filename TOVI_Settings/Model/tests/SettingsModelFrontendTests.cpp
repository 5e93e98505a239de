#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Kind = RimeFrontend::Kind;

// The input method bundle in the session's home, whose tool is the built one.
void installBuiltTool(const fs::path& home) {
    const fs::path bundle = TOVIInstallations::userURL(home);
    writeTOVIBundle(bundle, "0.1.12", "1");
    fs::create_directory_symlink(sharedSupport(), bundle / "Contents/SharedSupport");
    writeFile(bundle / "Contents/Helpers/tovi", "#!/bin/sh\nexec '" TOVI_TEST_TOOL "' \"$@\"\n");
    fs::permissions(bundle / "Contents/Helpers/tovi", fs::perms::owner_all);
}

// The run the change started, once it has ended.
SettingsModel::DeployState deployed(SettingsModel& model) {
    using StateKind = SettingsModel::DeployState::Kind;
    EXPECT_TRUE(waitUntil(
        [&] { return model.deployState().kind != StateKind::idle && model.deployState().kind != StateKind::deploying; },
        120s));
    return model.deployState();
}

const SettingCatalog::Setting& pageSize(const SettingsModel& model) {
    static const auto setting = model.catalog().setting("menu.page_size");
    return *setting;
}

// The settings model against the desktop's real frameworks: a change made in
// the model is deployed by the tool into the frontend's folder and reaches
// what an application types, while that application holds a RIME session.
class SettingsModelFrontendTests : public testing::TestWithParam<Kind> {
protected:
    SettingsModelFrontendTests() {
        installBuiltTool(session.home());
        clearUserDefaults();
    }

    // The framework, when it starts, types with its RIME engine.
    static void enableRimeAtStart(Kind kind) {
        if (kind == Kind::fcitx5)
            writeFcitxProfile(true);
        else
            writeIBusPreloadEngines({"rime"});
    }

    DesktopSession session;
};

TEST_P(SettingsModelFrontendTests, APageSizeSetInTheModelReachesWhatIsTyped) {
    const RimeFrontend frontend{GetParam()};
    enableRimeAtStart(frontend.kind);
    RunningFramework framework(frontend.kind);
    const auto client = TypingClient::open(frontend.kind);
    // RIME's own five a page, once the frontend has deployed its folder.
    ASSERT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 5; }))
        << framework.log();

    // The workspace is the frontend's folder.
    const ScopedEnv userDir("TOVI_USER_DIR", frontend.userDataDir().string());
    SettingsModel model;
    model.set(ConfigValue(7), pageSize(model));
    const SettingsModel::DeployState state = deployed(model);
    ASSERT_EQ(state.kind, SettingsModel::DeployState::Kind::succeeded) << state.message;
    EXPECT_EQ(state.loadsAtNextStart, "");  // loaded at once
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 7; }))
        << framework.log();
}

TEST_P(SettingsModelFrontendTests, WithoutTheFrameworkRunningTheChangeWaitsForItsNextStart) {
    const RimeFrontend frontend{GetParam()};
    const ScopedEnv userDir("TOVI_USER_DIR", frontend.userDataDir().string());
    SettingsModel model;
    model.set(ConfigValue(7), pageSize(model));
    const SettingsModel::DeployState state = deployed(model);
    ASSERT_EQ(state.kind, SettingsModel::DeployState::Kind::succeeded) << state.message;
    EXPECT_EQ(state.loadsAtNextStart, frontend.name());
}

// Syncing goes through the running frontend, which holds the user
// dictionaries' lock while an application types.
TEST_P(SettingsModelFrontendTests, ASyncWhileTheFrontendRunsSucceeds) {
    const RimeFrontend frontend{GetParam()};
    enableRimeAtStart(frontend.kind);
    RunningFramework framework(frontend.kind);
    const auto client = TypingClient::open(frontend.kind);
    ASSERT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return !state.candidates.empty(); }))
        << framework.log();

    const ScopedEnv userDir("TOVI_USER_DIR", frontend.userDataDir().string());
    SettingsModel model;
    ASSERT_TRUE(await(model.syncNow(), 120s)) << model.deployState().message;
    EXPECT_EQ(model.deployState().kind, SettingsModel::DeployState::Kind::succeeded);
    EXPECT_TRUE(model.deployState().synced);
}

// The words the user taught the engine are in the archive made before the
// first write into its folder, also when no framework runs to write their
// snapshots: the tool has librime write them.
TEST_P(SettingsModelFrontendTests, TheTakeoverArchiveHoldsTheLearnedWordsWithNoFrameworkRunning) {
    const RimeFrontend frontend{GetParam()};
    enableRimeAtStart(frontend.kind);
    std::string word;
    {
        RunningFramework framework(frontend.kind);
        const auto client = TypingClient::open(frontend.kind);
        word = learnAWord(*client).value_or("");
        ASSERT_FALSE(word.empty()) << framework.log();
    }

    const ScopedEnv userDir("TOVI_USER_DIR", frontend.userDataDir().string());
    SettingsModel model;
    model.set(ConfigValue(7), pageSize(model));
    const std::string notice = "首次写入 " + frontend.userDataDir().string() + " 前，已把其中原有的文件备份到 ";
    const std::string shown = model.backupNotice().value_or("");
    ASSERT_TRUE(shown.starts_with(notice)) << shown << "\n" << model.lastError().value_or("");
    EXPECT_FALSE(archivedSnapshotsHolding(shown.substr(notice.size()), frontend.userDataDir(), word).empty())
        << word << " is in no snapshot of the archive";
    EXPECT_EQ(deployed(model).kind, SettingsModel::DeployState::Kind::succeeded) << model.deployState().message;
}

// IBus passes the reload on without an answer: while its engine doesn't act
// on it (here, stopped for the moment), the change is not said to be in effect.
TEST(SettingsModelIBusTests, AReloadTheEngineDoesNotActOnIsNotShownAsInEffect) {
    DesktopSession session;
    installBuiltTool(session.home());
    clearUserDefaults();
    writeIBusPreloadEngines({"rime"});
    RunningFramework framework(Kind::ibus);
    const auto client = TypingClient::open(Kind::ibus);
    ASSERT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 5; }))
        << framework.log();
    const std::optional<pid_t> engine = framework.process("ibus-engine-rim");
    ASSERT_TRUE(engine.has_value());

    const ScopedEnv userDir("TOVI_USER_DIR", RimeFrontend{Kind::ibus}.userDataDir().string());
    SettingsModel model;
    // The first write takes the folder over, which waits for the engine's own
    // snapshots of the learned words: it is made while the engine still answers.
    model.set(ConfigValue(6), pageSize(model));
    const SettingsModel::DeployState takenOver = deployed(model);
    ASSERT_EQ(takenOver.kind, SettingsModel::DeployState::Kind::succeeded) << takenOver.message;
    ::kill(*engine, SIGSTOP);
    model.set(ConfigValue(7), pageSize(model));
    using StateKind = SettingsModel::DeployState::Kind;
    const bool ended = waitUntil(
        [&] { return model.deployState() != takenOver && model.deployState().kind != StateKind::deploying; }, 120s);
    const SettingsModel::DeployState reload = model.deployState();
    const bool synced = ended && await(model.syncNow(), 120s);
    ::kill(*engine, SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(reload, SettingsModel::DeployState::failed(
                          "已部署，但 IBus 没有载入新配置：IBus 的 RIME 引擎两次都没有响应，还没有载入新配置；"
                            "请在 IBus 的 RIME 菜单里点「部署」，或重启 IBus（ibus restart）"));
    EXPECT_FALSE(synced);
    EXPECT_EQ(model.deployState(),
              SettingsModel::DeployState::failed("IBus 的 RIME 引擎两次都没有响应，用户词典还没有同步；"
                                                 "请在 IBus 的 RIME 菜单里点「同步」，或重启 IBus（ibus restart）"));
    EXPECT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 7; }))
        << framework.log();
}

INSTANTIATE_TEST_SUITE_P(Frameworks, SettingsModelFrontendTests, testing::Values(Kind::fcitx5, Kind::ibus),
                         [](const auto& info) { return info.param == Kind::fcitx5 ? "Fcitx5" : "IBus"; });

} // namespace
} // namespace tovi
