// What the user types through the desktop's real frameworks after a change
// made with tovi, while another application holds a RIME session.

#include "TOVICore/Features/ScriptConverter.h"
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <csignal>
#include <systemd/sd-bus.h>

using namespace tovi;
using namespace tovi::test;
namespace fs = std::filesystem;
using Kind = RimeFrontend::Kind;
using Reason = FrontendStatus::Reason;

namespace {

bool listShown(const TypedState& state) { return !state.candidates.empty(); }

std::string inFolder(const fs::path& folder) { return " --user-dir " + quoted(folder) + " --shared-dir " + quoted(sharedSupport()); }

class FrontendEndToEnd : public testing::TestWithParam<Kind> {
protected:
    FrontendEndToEnd() {
        if (GetParam() == Kind::fcitx5) writeFcitxProfile(true);
        else writeIBusPreloadEngines({"rime"});
    }

    RimeFrontend frontend() const { return {GetParam()}; }
    std::string name() const { return std::string(frontend().name()); }
    // Fcitx 5 answers once its engine has begun the reload; IBus's engine
    // shows it by its own restart.
    std::string reloadedLine() const { return "input method: " + name() + " reloaded\n"; }
    fs::path folder() const { return frontend().userDataDir(); }

    // Learns a word, has the first tovi command take the folder over (with
    // the framework still running, or stopped), loses the user dictionaries,
    // restores the takeover archive as the settings app does (restore, then a
    // sync through the running framework) and types the word again: it comes
    // first, as learned.
    void takeOverAndRestoreTheLearnedWord(bool frameworkRunsAtTakeover) {
        std::optional<RunningFramework> framework(std::in_place, GetParam());
        auto client = TypingClient::open(GetParam());
        const std::string word = learnAWord(*client).value_or("");
        ASSERT_FALSE(word.empty()) << framework->log();
        if (!frameworkRunsAtTakeover) {
            client.reset();
            framework.reset();
        }

        const auto first = runTovi("set menu.page_size 7" + inFolder(folder()));
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string notice = "首次写入 " + folder().string() + " 前，已把其中原有的文件备份到 ";
        const size_t at = first.err.find(notice);
        ASSERT_NE(at, std::string::npos) << first.err;
        const size_t from = at + notice.size();
        const fs::path archive = first.err.substr(from, first.err.find('\n', from) - from);

        EXPECT_FALSE(archivedSnapshotsHolding(archive, folder(), word).empty())
            << word << " is in no snapshot of the archive";

        client.reset();
        framework.reset();
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().extension() == ".userdb") fs::remove_all(entry.path());
        fs::remove_all(folder() / "sync");
        const BackupManager backups(TOVIPaths(folder()), session.home() / "stats");
        backups.restore(backups.open(archive), std::chrono::system_clock::now());

        // The folder now types Simplified characters, the word among them.
        const auto learned = [&](const TypedState& state) {
            return !state.candidates.empty() &&
                   (state.candidates.front() == word || state.candidates.front() == ScriptConverter::simplified(word));
        };
        framework.emplace(GetParam());
        client = TypingClient::open(GetParam());
        ASSERT_TRUE(client->typeUntil("zhongguo", listShown)) << framework->log();
        EXPECT_FALSE(learned(client->state())) << "known before the restored snapshot was merged";
        // As the settings app follows a restore: a sync, which the framework's engine runs.
        const auto synced = runTovi("sync" + inFolder(folder()));
        ASSERT_EQ(synced.status, 0) << synced.err;
        EXPECT_TRUE(client->typeUntil("zhongguo", learned))
            << word << " vs " << (client->state().candidates.empty() ? "" : client->state().candidates.front());
    }

    // Syncs through the running framework, with the sync folder named in
    // installation.yaml when `syncDir` is given: the tool says it asked, and
    // the snapshots of the user dictionaries then come into that folder.
    void syncThroughTheRunningFramework(const std::optional<fs::path>& syncDir) {
        const auto first = runTovi("deploy" + inFolder(folder()));
        ASSERT_EQ(first.status, 0) << first.err;
        if (syncDir)
            writeFile(folder() / "installation.yaml",
                      readFile(folder() / "installation.yaml") + "\nsync_dir: " + quoted(*syncDir) + "\n");
        RunningFramework framework(GetParam());
        auto client = TypingClient::open(GetParam());
        ASSERT_TRUE(client->typeUntil("zhongguo", listShown)) << framework.log();
        client->type(" ");  // a commit: the user dictionary is open and learns

        const auto synced = runTovi("sync" + inFolder(folder()));
        ASSERT_EQ(synced.status, 0) << synced.err;
        const std::string id =
            ConfigValue::load(folder() / "installation.yaml")["installation_id"]->stringValue().value_or("");
        ASSERT_FALSE(id.empty());
        const fs::path snapshots = syncDir.value_or(folder() / "sync") / id;
        EXPECT_EQ(synced.out, "asked " + name() + " to sync with " + snapshots.string() + "\n");
        // The framework's engine then writes the snapshot of each user dictionary.
        EXPECT_TRUE(eventually([&] {
            std::error_code error;
            for (fs::directory_iterator it(snapshots, error), end; !error && it != end; it.increment(error))
                if (it->path().string().ends_with(".userdb.txt")) return true;
            return false;
        })) << framework.log();
    }

    DesktopSession session;
};

} // namespace

TEST_P(FrontendEndToEnd, APageSizeSetWithToviShowsInEveryApplicationAtOnce) {
    const auto first = runTovi("deploy" + inFolder(folder()));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("\ninput method: " + name() +
                             " is not running; the change takes effect when it next starts\n"),
              std::string::npos)
        << first.out;

    RunningFramework framework(GetParam());
    // This application keeps its RIME session through what follows.
    auto holder = TypingClient::open(GetParam());
    ASSERT_TRUE(holder->typeUntil("zhongguo", listShown)) << framework.log();
    const size_t before = holder->state().candidates.size();
    ASSERT_NE(before, 7u);

    const auto set = runTovi("set menu.page_size 7 --deploy" + inFolder(folder()));
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "menu.page_size → 7\ndeploy: ok\n" + reloadedLine());

    const auto sevenShown = [](const TypedState& state) { return state.candidates.size() == 7; };
    auto another = TypingClient::open(GetParam());
    EXPECT_TRUE(another->typeUntil("zhongguo", sevenShown)) << framework.log();
    EXPECT_TRUE(holder->typeUntil("zhongguo", sevenShown)) << framework.log();
}

TEST_P(FrontendEndToEnd, TheSimplifiedFirstSchemaListTypesSimplifiedCharacters) {
    RunningFramework framework(GetParam());
    const auto deployed = runTovi("deploy" + inFolder(folder()));
    ASSERT_EQ(deployed.status, 0) << deployed.err << framework.log();
    EXPECT_NE(deployed.out.find("\n" + reloadedLine()), std::string::npos) << deployed.out;

    auto client = TypingClient::open(GetParam());
    ASSERT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) {
        return !state.candidates.empty() && state.candidates.front() == "中国";
    })) << (client->state().candidates.empty() ? "" : client->state().candidates.front());
    client->type(" ");
    EXPECT_TRUE(eventually([&] { return client->state().committed == "中国"; }))
        << client->state().committed;
}

// A published setup the frontend already types with: once the first tovi
// command has taken it over, it still types the setup's own main schema
// (English words from its en_dicts/ among the candidates), not TOVI's
// shipped schema list.
TEST_P(FrontendEndToEnd, ATakenOverSetupTypesItsOwnMainSchema) {
    fs::create_directories(folder());
    fs::copy(fs::path(TOVI_TEST_SOURCE_DIR) / "TOVICore/tests/Fixtures/PublishedSetup", folder(),
             fs::copy_options::recursive);
    RunningFramework framework(GetParam());
    const auto setupShown = [](const TypedState& state) { return contains(state.candidates, "hello"); };
    auto client = TypingClient::open(GetParam());
    ASSERT_TRUE(client->typeUntil("hello", setupShown)) << framework.log();

    const auto first = runTovi("set menu.page_size 8 --deploy" + inFolder(folder()));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("保留了这个文件夹原有的输入方案列表（9 个）：ice_pinyin、"), std::string::npos) << first.err;
    EXPECT_NE(first.out.find(reloadedLine()), std::string::npos) << first.out;
    auto another = TypingClient::open(GetParam());
    EXPECT_TRUE(another->typeUntil("hello", setupShown)) << framework.log();
}

TEST_P(FrontendEndToEnd, SyncGoesThroughTheRunningFrameworkThatHoldsTheUserDictionaries) {
    syncThroughTheRunningFramework(std::nullopt);
}

// The sync folder the user named in installation.yaml, outside the user folder:
// the engine's writes land there, and nowhere in the user folder.
TEST_P(FrontendEndToEnd, ASyncIntoASyncFolderOutsideTheUserFolderIsTakenAsDone) {
    syncThroughTheRunningFramework(session.home() / "Sync");
}

// The words the user taught the engine live in its user dictionaries, which
// no archive can take while the engine holds them: the takeover archive holds
// their snapshots, written by the framework's own sync while it runs.
TEST_P(FrontendEndToEnd, TheTakeoverArchiveHoldsTheLearnedWordsAndItsRestoreBringsThemBack) {
    takeOverAndRestoreTheLearnedWord(true);
}

// With the framework stopped, tovi has librime write them.
TEST_P(FrontendEndToEnd, TheTakeoverArchiveHoldsTheLearnedWordsAlsoWhenTheFrameworkHasStopped) {
    takeOverAndRestoreTheLearnedWord(false);
}

INSTANTIATE_TEST_SUITE_P(Frameworks, FrontendEndToEnd, testing::Values(Kind::fcitx5, Kind::ibus),
                         [](const auto& info) { return info.param == Kind::fcitx5 ? "Fcitx5" : "IBus"; });

TEST(FrontendReload, AReloadTheFrameworkRefusesFailsTheDeployButKeepsTheBuild) {
    DesktopSession session;
    writeFcitxProfile(true);
    RunningFramework framework(Kind::fcitx5);
    // Fcitx 5 with its RIME addon turned off can't load anything.
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    ASSERT_GE(sd_bus_call_method(bus, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                                 "SetAddonsState", nullptr, nullptr, "a(sb)", 1, "rime", 0),
              0);
    sd_bus_flush_close_unref(bus);

    const fs::path folder = framework.frontend().userDataDir();
    const auto deployed = runTovi("deploy" + inFolder(folder));
    EXPECT_EQ(deployed.status, 1);
    EXPECT_TRUE(deployed.out.starts_with("deploy: ok in ")) << deployed.out;
    EXPECT_EQ(deployed.out.find("input method:"), std::string::npos) << deployed.out;
    // After the takeover's lines, when the framework had written into the folder first.
    const std::string notReloaded = "input method: Fcitx 5 did not reload: ";
    EXPECT_TRUE(deployed.err.starts_with(notReloaded) || deployed.err.find("\n" + notReloaded) != std::string::npos)
        << deployed.err;
    EXPECT_TRUE(fs::exists(folder / "build/default.yaml"));
}

// IBus passes a request on to its engine without an answer: an engine that
// doesn't act on it (here, stopped for the moment) leaves the change unloaded,
// and the tool says so and how to load it.
TEST(FrontendReload, AnIBusEngineThatDoesNotActOnTheRequestIsNotTakenForReloaded) {
    DesktopSession session;
    writeIBusPreloadEngines({"rime"});
    RunningFramework framework(Kind::ibus);
    auto client = TypingClient::open(Kind::ibus);
    ASSERT_TRUE(client->typeUntil("zhongguo", listShown)) << framework.log();
    const fs::path folder = framework.frontend().userDataDir();
    const auto first = runTovi("deploy" + inFolder(folder));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("\ninput method: IBus reloaded\n"), std::string::npos) << first.out;

    const std::optional<pid_t> engine = framework.process("ibus-engine-rim");
    ASSERT_TRUE(engine.has_value());
    ::kill(*engine, SIGSTOP);
    const auto set = runTovi("set menu.page_size 7 --deploy" + inFolder(folder));
    const auto synced = runTovi("sync" + inFolder(folder));
    ::kill(*engine, SIGCONT);

    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(set.out, "menu.page_size → 7\ndeploy: ok\n");
    EXPECT_EQ(set.err, "input method: IBus did not reload: IBus 的 RIME 引擎两次都没有响应，还没有载入新配置；"
                       "请在 IBus 的 RIME 菜单里点「部署」，或重启 IBus（ibus restart）\n");
    EXPECT_EQ(synced.status, 1);
    EXPECT_EQ(synced.err, "Error: IBus 的 RIME 引擎两次都没有响应，用户词典还没有同步；"
                          "请在 IBus 的 RIME 菜单里点「同步」，或重启 IBus（ibus restart）\n");
    // Going on, the engine acts on what it was asked.
    EXPECT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 7; }))
        << framework.log();
}

// Both frameworks run, one of them started by the desktop's autostart: the
// one the session's applications type through is the one tovi configures and
// reloads; where the session's input-method variables name neither, or both,
// Fcitx 5. Fcitx 5 may answer on IBus's bus name as well (its IBus frontend),
// with IBus's daemon started after it: the applications told "ibus" type
// through that daemon.
struct Arrangement {
    std::string name;
    std::optional<std::string> xmodifiers, gtk, qt;
    Kind used;
    FrontendStatus::Reason reason;
    RunningFramework::IBusFrontend fcitxIBusFrontend = RunningFramework::IBusFrontend::off;
};

// Why doctor says the framework was chosen.
std::string reasonText(FrontendStatus::Reason reason) {
    using Reason = FrontendStatus::Reason;
    const std::string variables = RimeFrontend::sessionVariablesText();
    switch (reason) {
    case Reason::session: return "the framework the session's applications use (" + variables + ")";
    case Reason::bothRun:
        return "the first of the two running, Fcitx 5 before IBus (the session's input-method variables name neither)";
    case Reason::namedBoth:
        return "the first of the two running, Fcitx 5 before IBus (the session's input-method variables name both: " +
               variables + ")";
    case Reason::fcitxAnswersForIBus:
        return "the framework answering for IBus, which the session's applications use (" + variables +
               "): Fcitx 5 through its IBus frontend, no IBus daemon runs";
    default: return "unexpected";
    }
}

class BothFrameworksRun : public testing::TestWithParam<Arrangement> {
protected:
    BothFrameworksRun() {
        writeFcitxProfile(true);
        writeIBusPreloadEngines({"rime"});
    }

    DesktopSession session;
};

TEST_P(BothFrameworksRun, ToviConfiguresAndReloadsTheFrameworkTheApplicationsUse) {
    const Arrangement& arrangement = GetParam();
    RunningFramework fcitx(Kind::fcitx5, RunningFramework::RimeAddon::enabled, arrangement.fcitxIBusFrontend);
    RunningFramework ibus(Kind::ibus);
    const ScopedEnv xmodifiers("XMODIFIERS", arrangement.xmodifiers);
    const ScopedEnv gtk("GTK_IM_MODULE", arrangement.gtk);
    const ScopedEnv qt("QT_IM_MODULE", arrangement.qt);
    const RimeFrontend used{arrangement.used};
    const std::string name(used.name());
    const std::string shared = " --shared-dir " + quoted(sharedSupport());

    auto client = TypingClient::open(used.kind);
    ASSERT_TRUE(client->typeUntil("zhongguo", listShown)) << fcitx.log() << ibus.log();
    ASSERT_NE(client->state().candidates.size(), 7u);

    const auto doctor = runTovi("doctor" + shared);
    EXPECT_NE(doctor.out.find("\ninput method: " + name + " (" + used.userDataDir().string() + "), engine "),
              std::string::npos)
        << doctor.out;
    EXPECT_NE(doctor.out.find("; chosen as " + reasonText(arrangement.reason) + "\n"), std::string::npos) << doctor.out;
    // The settings app's status (its enable step and card) says the same.
    const FrontendStatus status = FrontendStatus::detect();
    EXPECT_EQ(status.frontend, used);
    EXPECT_EQ(status.reason, arrangement.reason);
    EXPECT_EQ(status.state, FrontendStatus::State::engineEnabled);

    const auto set = runTovi("set menu.page_size 7 --deploy" + shared);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "menu.page_size → 7\ndeploy: ok\ninput method: " + name + " reloaded\n") << set.err;
    EXPECT_TRUE(fs::exists(used.userDataDir() / "build/default.yaml"));
    const RimeFrontend other{used.kind == Kind::fcitx5 ? Kind::ibus : Kind::fcitx5};
    EXPECT_FALSE(fs::exists(other.userDataDir() / "tovi")) << "tovi wrote the other framework's folder";
    EXPECT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 7; }))
        << fcitx.log() << ibus.log();
}

INSTANTIATE_TEST_SUITE_P(
    Frameworks, BothFrameworksRun,
    testing::Values(Arrangement{"IBusSession", "@im=ibus", "ibus", "ibus", Kind::ibus, Reason::session},
                    Arrangement{"Fcitx5Session", "@im=fcitx", "fcitx", "fcitx", Kind::fcitx5, Reason::session},
                    // GTK applications alone name one: the others don't contradict it.
                    Arrangement{"GtkOnlyNamesIBus", std::nullopt, "ibus", std::nullopt, Kind::ibus, Reason::session},
                    Arrangement{"NothingSaid", std::nullopt, std::nullopt, std::nullopt, Kind::fcitx5, Reason::bothRun},
                    Arrangement{"Disagreeing", "@im=ibus", "fcitx", "ibus", Kind::fcitx5, Reason::namedBoth},
                    Arrangement{"IBusSessionWithFcitx5OnIBusNameToo", "@im=ibus", "ibus", "ibus", Kind::ibus,
                                Reason::session, RunningFramework::IBusFrontend::on},
                    Arrangement{"NothingSaidWithFcitx5OnIBusNameToo", std::nullopt, std::nullopt, std::nullopt,
                                Kind::fcitx5, Reason::bothRun, RunningFramework::IBusFrontend::on}),
    [](const auto& info) { return info.param.name; });

// Fcitx 5 alone answers for IBus (its IBus frontend, no IBus daemon), and the
// session's applications are told "ibus": they type through Fcitx 5, which
// tovi configures and reloads, and says why.
TEST(FrontendStandingIn, Fcitx5AnsweringForIBusIsTheFrameworkOfApplicationsToldIBus) {
    DesktopSession session;
    writeFcitxProfile(true);
    RunningFramework fcitx(Kind::fcitx5, RunningFramework::RimeAddon::enabled, RunningFramework::IBusFrontend::on);
    const ScopedEnv xmodifiers("XMODIFIERS", "@im=ibus");
    const ScopedEnv gtk("GTK_IM_MODULE", "ibus");
    const ScopedEnv qt("QT_IM_MODULE", "ibus");
    const RimeFrontend used{Kind::fcitx5};
    const std::string shared = " --shared-dir " + quoted(sharedSupport());
    EXPECT_FALSE(RimeFrontend{Kind::ibus}.isRunning());
    auto client = TypingClient::open(Kind::fcitx5);
    ASSERT_TRUE(client->typeUntil("zhongguo", listShown)) << fcitx.log();
    ASSERT_NE(client->state().candidates.size(), 7u);

    const auto doctor = runTovi("doctor" + shared);
    EXPECT_NE(doctor.out.find("\ninput method: Fcitx 5 (" + used.userDataDir().string() + "), engine "),
              std::string::npos)
        << doctor.out;
    EXPECT_NE(doctor.out.find("; chosen as " + reasonText(Reason::fcitxAnswersForIBus) + "\n"), std::string::npos)
        << doctor.out;
    const FrontendStatus status = FrontendStatus::detect();
    EXPECT_EQ(status.frontend, used);
    EXPECT_EQ(status.reason, Reason::fcitxAnswersForIBus);

    const auto set = runTovi("set menu.page_size 7 --deploy" + shared);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "menu.page_size → 7\ndeploy: ok\ninput method: Fcitx 5 reloaded\n") << set.err;
    EXPECT_FALSE(fs::exists(RimeFrontend{Kind::ibus}.userDataDir() / "tovi"));
    EXPECT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) { return state.candidates.size() == 7; }))
        << fcitx.log();
}
