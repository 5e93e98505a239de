/*
 * Runs `tovi register` inside a private desktop session and compares what it reports, and whether
 * it enables the RIME engine, with the state of Fcitx 5 or IBus there. The cases go from no
 * framework running, through each one running with the engine not enabled, to an addon that wasn't
 * loaded and a setting changed by another program. Each test makes its DesktopSession first, then
 * writes the framework's configuration, and only then starts the framework. Some states are read
 * by the tool in a child process, others by the library in the test process, and both must agree.
 */
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

using namespace tovi;
using namespace tovi::test;
namespace fs = std::filesystem;
using Kind = RimeFrontend::Kind;

// The cases need both frameworks installed on the machine. Without overrides Fcitx 5 is reported;
// an empty data folder hides it, so IBus is found through its component folder; with that one
// empty too, nothing is left to report.
TEST(Register, WithoutARunningFrameworkReportsTheInstalledOneAndEnablesNothing) {
    DesktopSession session;
    TempDir empty;
    const struct {
        std::optional<std::string> dataDirs, componentPath;
        std::string line;
    } cases[] = {
        {std::nullopt, std::nullopt,
         "input method: Fcitx 5 (" + (session.home() / ".local/share/fcitx5/rime").string() + "), not running\n"},
        {empty.path().string(), "/usr/share/ibus/component",
         "input method: IBus (" + (session.home() / ".config/ibus/rime").string() + "), not running\n"},
        {empty.path().string(), empty.path().string(),
         "input method: none installed (install fcitx5 and fcitx5-rime, or ibus and ibus-rime)\n"},
    };
    for (const auto& c : cases) {
        // Both overrides last for one round of the loop, so no case inherits the environment of
        // the one before.
        ScopedEnv dirs("XDG_DATA_DIRS", c.dataDirs);
        ScopedEnv components("IBUS_COMPONENT_PATH", c.componentPath);
        const auto shown = runTovi("register");
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, c.line);
        const auto enabling = runTovi("register --enable");
        EXPECT_EQ(enabling.status, 0) << enabling.err;
        // Having nothing to enable is reported in the text, while the exit status stays 0. The
        // usual status line follows the enable line.
        EXPECT_EQ(enabling.out, "enable: no input method is running (start Fcitx 5 or IBus, then retry)\n" + c.line);
    }
    // Nothing was written: no file stands in for the frameworks' own settings.
    EXPECT_FALSE(fs::exists(session.home() / "Library"));
    EXPECT_FALSE(fs::exists(session.home() / ".config/fcitx5"));
}

// The parameter picks the framework, so the same steps and the same wording are checked for both.
class RegisterWithFramework : public testing::TestWithParam<Kind> {};

TEST_P(RegisterWithFramework, EnablesTheRimeEngineInTheRunningFrameworkUnderItsOwnName) {
    DesktopSession session;
    // The framework starts with a list that doesn't hold the RIME engine; otherwise there would be
    // nothing to enable.
    if (GetParam() == Kind::fcitx5) writeFcitxProfile(false);
    else writeIBusPreloadEngines({"xkb:us::eng"});
    RunningFramework framework(GetParam());
    const RimeFrontend frontend = framework.frontend();
    // The name is taken from the running framework because it differs between them. value() throws
    // if no engine is known, which ends the test here.
    const std::string engine = frontend.engine().value().name;
    ASSERT_FALSE(engine.empty());
    const std::string place = std::string(frontend.name()) + " (" + frontend.userDataDir().string() + ")";

    const auto shown = runTovi("register");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "input method: " + place + ", engine " + engine + " not enabled (run `tovi register --enable`)\n");

    for (int time = 0; time < 2; ++time) {  // a second time finds it enabled and changes nothing
        const auto enabled = runTovi("register --enable");
        EXPECT_EQ(enabled.status, 0) << enabled.err;
        EXPECT_EQ(enabled.out, "enable: ok\ninput method: " + place + ", engine " + engine + " enabled\n");
    }
    // The library, asked from this process, must see the change the child process made, with the
    // name unchanged.
    EXPECT_EQ(frontend.engine(), (RimeFrontend::Engine{true, engine}));

    // The engine types in an application now.
    auto client = TypingClient::open(GetParam());
    // Being listed as enabled isn't enough: typing has to bring up candidates in a real client.
    // The framework's log is printed if it doesn't.
    EXPECT_TRUE(client->typeUntil("nihao", [](const TypedState& state) { return !state.candidates.empty(); }))
        << framework.log();
}

// Test names may hold only letters, digits and underscores, hence "Fcitx5" without the space used
// in the tool's output.
INSTANTIATE_TEST_SUITE_P(Frameworks, RegisterWithFramework, testing::Values(Kind::fcitx5, Kind::ibus),
                         [](const auto& info) { return info.param == Kind::fcitx5 ? "Fcitx5" : "IBus"; });

// Fcitx 5 loads its addons when it starts: a RIME addon disabled then, in its
// configuration or on its command line, can't type until Fcitx 5 restarts with
// it enabled. register says so, and claims no engine enabled.
TEST(Register, Fcitx5WithItsRimeAddonDisabledAtStartNeedsARestart) {
    // The same advice is expected from `register --enable` and from `deploy`, so it is written
    // once.
    const std::string needed = "Fcitx 5 还没有载入 RIME 插件：请在 Fcitx 5 配置的「附加组件」里启用「Rime」"
                               "（启动命令里也不要有 --disable=rime），然后重启 Fcitx 5（fcitx5 -r）";
    // Each way of disabling the addon gets a fresh session, so the configuration file of one round
    // can't affect the other.
    for (const bool onCommandLine : {true, false}) {
        SCOPED_TRACE(onCommandLine ? "on the command line" : "in the configuration");
        DesktopSession session;
        writeFcitxProfile(false);
        // Written before Fcitx 5 starts, because it reads its addon settings then. The path
        // depends on XDG_CONFIG_HOME being set, so the session must exist first.
        if (!onCommandLine)
            writeFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "fcitx5/config", "[Behavior/DisabledAddons]\n0=rime\n");
        RunningFramework framework(Kind::fcitx5, onCommandLine ? RunningFramework::RimeAddon::disabled
                                                               : RunningFramework::RimeAddon::asConfigured);
        const RimeFrontend frontend = framework.frontend();
        // The second attempt must give the same answer: asking again doesn't load the addon.
        for (int time = 0; time < 2; ++time) {
            const auto enabled = runTovi("register --enable");
            EXPECT_EQ(enabled.status, 0) << enabled.err;
            EXPECT_EQ(enabled.out, "enable: " + needed + "\ninput method: Fcitx 5 (" + frontend.userDataDir().string() +
                                       "), engine not loaded until Fcitx 5 restarts\n");
        }
        // Register only reports the problem and exits with 0, but a deploy whose result can't be
        // loaded by the framework fails with 1.
        const auto deployed = runTovi("deploy " + workspaceArguments(frontend.userDataDir()));
        EXPECT_EQ(deployed.status, 1);
        EXPECT_EQ(deployed.err, "input method: Fcitx 5 did not reload: " + needed + "\n");
    }
}

// IBus's engine list is kept in its settings, which other programs change too
// (IBus's own preferences, another tovi): a running program (the settings app
// with its enable step open) sees the engine added there, and register says
// ok only once it is.
TEST(Register, RimeAddedToIBusByAnotherProgramIsSeenByOneThatRuns) {
    DesktopSession session;
    writeIBusPreloadEngines({"xkb:us::eng"});
    RunningFramework framework(Kind::ibus);
    // The test process plays the program that keeps running. This first look fixes the starting
    // state, so the changes seen later are real ones.
    ASSERT_EQ(FrontendStatus::detect().state, FrontendStatus::State::engineDisabled);
    const auto added = runShell("gsettings set org.freedesktop.ibus.general preload-engines \"['xkb:us::eng', 'rime']\"");
    ASSERT_EQ(added.status, 0) << added.err;
    // The change reaches this process some time after gsettings returns, so the state is polled
    // for up to 20 seconds.
    EXPECT_TRUE(eventually([] { return FrontendStatus::detect().state == FrontendStatus::State::engineEnabled; },
                           std::chrono::seconds(20)));
    // Taking the engine out again shows that changes are followed in both directions, and leaves
    // it disabled for the register steps below.
    const auto removed = runShell("gsettings set org.freedesktop.ibus.general preload-engines \"['xkb:us::eng']\"");
    EXPECT_TRUE(eventually([] { return FrontendStatus::detect().state == FrontendStatus::State::engineDisabled; },
                           std::chrono::seconds(20)));
    const RimeFrontend ibus = framework.frontend();
    const std::string place = "IBus (" + ibus.userDataDir().string() + "), engine " + ibus.engine().value().name;
    EXPECT_EQ(runTovi("register").out, "input method: " + place + " not enabled (run `tovi register --enable`)\n");
    const auto enabled = runTovi("register --enable");
    EXPECT_EQ(enabled.status, 0) << enabled.err;
    EXPECT_EQ(enabled.out, "enable: ok\ninput method: " + place + " enabled\n");
    // This time the change comes from the tool's own child process, and the running program must
    // notice it just the same.
    EXPECT_TRUE(eventually([] { return FrontendStatus::detect().state == FrontendStatus::State::engineEnabled; },
                           std::chrono::seconds(20)));
}
