/*
 * Checks how the Fcitx 5 and IBus frontends find their folders, are picked by the session, report
 * their status and switch their engine on. The first tests need no framework: they set environment
 * variables, make folders where needed and compare the answers. The later ones open a
 * DesktopSession, and those that need a live framework write its configuration first and start it
 * afterwards. They then compare FrontendStatus::detect() before and after an action or a signal.
 * Two helpers read the resulting engine lists straight from the bus or from GSettings, so the
 * class under test doesn't vouch for itself.
 */
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <gio/gio.h>
#include <systemd/sd-bus.h>

namespace fs = std::filesystem;
using namespace tovi;
using namespace tovi::test;
using Kind = RimeFrontend::Kind;
using State = FrontendStatus::State;

namespace {

const RimeFrontend fcitx{Kind::fcitx5};
const RimeFrontend ibus{Kind::ibus};

// Fcitx 5's input-method group as it answers on the bus: its input methods.
std::vector<std::string> fcitxGroupItems() {
    // Both pointers start as null because a failed connection or call leaves them so, and the two
    // release calls at the end accept null. The list is then empty, which makes the caller's
    // comparison fail instead of crashing.
    sd_bus* bus = nullptr;
    sd_bus_open_user(&bus);
    sd_bus_message* reply = nullptr;
    std::vector<std::string> items;
    if (sd_bus_call_method(bus, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                           "InputMethodGroupInfo", nullptr, &reply, "s", "Default") >= 0) {
        // The reply has to be read in its own order: one string, then an array of string pairs.
        // The strings point into the message, so each name is copied into the list before the
        // message is released. The second string of a pair is read only to get past it.
        const char* layout = nullptr;
        sd_bus_message_read(reply, "s", &layout);
        sd_bus_message_enter_container(reply, 'a', "(ss)");
        const char* name = nullptr;
        while (sd_bus_message_read(reply, "(ss)", &name, &layout) > 0) items.emplace_back(name);
    }
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return items;
}

// Reads the stored list itself rather than asking the daemon. GLib aborts the process if the
// schema isn't installed, so this needs IBus on the machine. The strings are copied before
// g_strfreev frees the array.
std::vector<std::string> ibusPreloadEngines() {
    GSettings* settings = g_settings_new("org.freedesktop.ibus.general");
    gchar** engines = g_settings_get_strv(settings, "preload-engines");
    std::vector<std::string> list(engines, engines + g_strv_length(engines));
    g_strfreev(engines);
    g_object_unref(settings);
    return list;
}

} // namespace

TEST(RimeFrontend, ReadsTheFoldersTheEnginesReadFromTheXDGPlaces) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    {
        // An unset variable and a relative path both fall back to the place under HOME. Fcitx 5
        // follows the data variable and IBus the config one, so each case is seen through the
        // frontend that depends on it.
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ(fcitx.userDataDir(), home / ".local/share/fcitx5/rime");
        EXPECT_EQ(ibus.userDataDir(), home / ".config/ibus/rime");
    }
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
    EXPECT_EQ(fcitx.userDataDir(), home / "data/fcitx5/rime");
    EXPECT_EQ(ibus.userDataDir(), home / "config/ibus/rime");
    EXPECT_EQ(fcitx.name(), "Fcitx 5");
    EXPECT_EQ(ibus.name(), "IBus");

    fs::create_directories(home / "data/fcitx5/rime");
    // The link row matches only if owning() looks at where a path leads and not at its text. Only
    // the Fcitx 5 folder is created, so the IBus rows have to match without anything on disk, and
    // a parent such as config/ibus must not match.
    fs::create_directory_symlink(home / "data/fcitx5/rime", home / "link");
    const struct {
        fs::path folder;
        std::optional<RimeFrontend> owner;
    } cases[] = {
        {home / "data/fcitx5/rime", fcitx},
        {home / "data/fcitx5/rime/", fcitx},
        {home / "link", fcitx},                    // the same folder under another name
        {home / "config/ibus/rime", ibus},         // whether or not it exists yet
        {home / "config/ibus/../ibus/rime", ibus},
        {home / "config/ibus", std::nullopt},
        {home / "Library/TOVI/Rime", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RimeFrontend::owning(c.folder), c.owner) << c.folder;
}

TEST(RimeFrontend, FindsTheEnginesInstalledWhereTheFrameworksLookForThem) {
    TempDir root;
    // The three files sit at different depths on purpose: the addon lies in fcitx5/addon below a
    // data folder, the component in ibus/component below one, but directly inside a folder of
    // IBUS_COMPONENT_PATH.
    writeFile(root / "home/fcitx5/addon/rime.conf", "[Addon]\n");
    writeFile(root / "shared/ibus/component/rime.xml", "<component/>\n");
    writeFile(root / "components/rime.xml", "<component/>\n");
    // Rows point a variable here to say "nothing installed". Leaving XDG_DATA_DIRS unset instead
    // would bring in the system's default folders and whatever the machine has installed.
    fs::create_directories(root / "empty");
    // Joins the names into one colon-separated list of absolute paths: {"empty", "shared"} becomes
    // root/empty:root/shared, with no colon at the start.
    const auto list = [&](const std::vector<std::string>& folders) {
        std::string text;
        for (const std::string& folder : folders) text += (text.empty() ? "" : ":") + (root / folder).string();
        return text;
    };
    const struct {
        std::string dataHome;
        std::vector<std::string> dataDirs;
        std::optional<std::vector<std::string>> componentPath;
        bool fcitxInstalled, ibusInstalled;
    } cases[] = {
        {"empty", {"empty"}, std::nullopt, false, false},
        {"home", {"empty"}, std::nullopt, true, false},
        {"empty", {"empty", "shared"}, std::nullopt, false, true},
        {"empty", {"shared"}, std::vector<std::string>{"empty"}, false, false},  // IBus reads only IBUS_COMPONENT_PATH then
        {"empty", {"empty"}, std::vector<std::string>{"empty", "components"}, false, true},
    };
    for (const auto& c : cases) {
        ScopedEnv home("XDG_DATA_HOME", (root / c.dataHome).string());
        ScopedEnv dirs("XDG_DATA_DIRS", list(c.dataDirs));
        ScopedEnv components("IBUS_COMPONENT_PATH",
                             c.componentPath ? std::optional<std::string>(list(*c.componentPath)) : std::nullopt);
        EXPECT_EQ(fcitx.isInstalled(), c.fcitxInstalled) << c.dataHome << " " << list(c.dataDirs);
        EXPECT_EQ(ibus.isInstalled(), c.ibusInstalled) << c.dataHome << " " << list(c.dataDirs);
    }
}

TEST(RimeFrontend, TheSessionNamesAFrameworkWhereItsInputMethodVariablesAgree) {
    // Both "fcitx" and "fcitx5" count, in any case. A value that names neither framework is
    // ignored and also left out of the text, which is why xim doesn't appear in the fourth row.
    // When two values disagree, as in the fifth, no framework is named but the text still lists
    // both.
    const struct {
        std::optional<std::string> xmodifiers, gtk, qt;
        std::optional<RimeFrontend> named;
        std::string text;
    } cases[] = {
        {"@im=ibus", "ibus", "ibus", ibus, "XMODIFIERS=@im=ibus, GTK_IM_MODULE=ibus, QT_IM_MODULE=ibus"},
        {"@im=fcitx", "fcitx", "fcitx5", fcitx, "XMODIFIERS=@im=fcitx, GTK_IM_MODULE=fcitx, QT_IM_MODULE=fcitx5"},
        {"@im=Fcitx5", std::nullopt, std::nullopt, fcitx, "XMODIFIERS=@im=Fcitx5"},
        {std::nullopt, "ibus", "xim", ibus, "GTK_IM_MODULE=ibus"},  // xim names neither
        {"@im=ibus", "fcitx", std::nullopt, std::nullopt, "XMODIFIERS=@im=ibus, GTK_IM_MODULE=fcitx"},
        {"ibus", "", "simple", std::nullopt, ""},  // XMODIFIERS without "@im="
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv xmodifiers("XMODIFIERS", c.xmodifiers);
        ScopedEnv gtk("GTK_IM_MODULE", c.gtk);
        ScopedEnv qt("QT_IM_MODULE", c.qt);
        EXPECT_EQ(RimeFrontend::namedBySession(), c.named) << c.text;
        EXPECT_EQ(RimeFrontend::sessionVariablesText(), c.text);
    }
}

// Fcitx 5 and IBus are activatable on a Debian session bus: asking one that
// doesn't run must fail without starting it.
TEST(RimeFrontend, KnowsGnomeAmongTheCurrentDesktopsInAnyCase) {
    // The variable is a colon-separated list, and one whole entry has to equal GNOME apart from
    // case: ubuntu:GNOME matches, while GNOME-Classic alone does not, although it starts the same
    // way.
    const struct { std::optional<std::string> desktops; bool gnome; } cases[] = {
        {"GNOME", true}, {"ubuntu:GNOME", true}, {"gnome", true}, {"GNOME:GNOME-Classic", true},
        {"GNOME-Classic", false}, {"XFCE", false}, {"", false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        ScopedEnv desktops("XDG_CURRENT_DESKTOP", c.desktops);
        EXPECT_EQ(onGnome(), c.gnome) << c.desktops.value_or("unset");
    }
}

TEST(RimeFrontend, AsksNothingOfAFrameworkThatDoesNotRunAndStartsNone) {
    DesktopSession session;
    for (const RimeFrontend& frontend : {fcitx, ibus}) {
        EXPECT_FALSE(frontend.isRunning()) << frontend.name();
        EXPECT_EQ(frontend.engine(), std::nullopt) << frontend.name();
        // The four actions are wrapped as closures so that one loop can hold them all to the same
        // rule: each throws notRunning, with the framework's name in the description.
        for (const auto& call : std::vector<std::function<void()>>{[&] { frontend.deploy(); },
                                                                   [&] { frontend.reload(); },
                                                                   [&] { frontend.sync(frontend.userDataDir() / "sync"); },
                                                                   [&] { frontend.enableEngine(); }}) {
            try {
                call();
                // ADD_FAILURE records the failure and goes on, so the remaining actions and the
                // other frontend are still tried; FAIL would leave the test here.
                ADD_FAILURE() << frontend.name() << " answered";
            } catch (const FrontendError& error) {
                EXPECT_EQ(error.kind(), FrontendError::Kind::notRunning) << error.description();
                EXPECT_NE(error.description().find(frontend.name()), std::string::npos) << error.description();
            }
        }
    }
    // Asked once more after all the calls: a framework that one of them had activated over the bus
    // would show up as running now.
    EXPECT_EQ(RimeFrontend::running(), std::nullopt);
    EXPECT_FALSE(fcitx.isRunning());
}

TEST(FrontendStatus, SaysWhetherAFrameworkWithItsRimeEngineIsInstalledWhileNoneRuns) {
    DesktopSession session;
    TempDir empty;
    // An empty XDG_DATA_DIRS folder hides the Fcitx 5 addon, and the component path decides
    // whether IBus is found. The rows therefore go from both installed to IBus alone to neither,
    // and they rely on the Debian packages being on the machine.
    const struct {
        std::optional<std::string> dataDirs, componentPath;
        State state;
        std::optional<RimeFrontend> frontend;
    } cases[] = {
        {std::nullopt, std::nullopt, State::notRunning, fcitx},  // Debian's places: both installed, Fcitx 5 first
        {empty.path().string(), "/usr/share/ibus/component", State::notRunning, ibus},
        {empty.path().string(), empty.path().string(), State::notInstalled, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv dirs("XDG_DATA_DIRS", c.dataDirs);
        ScopedEnv components("IBUS_COMPONENT_PATH", c.componentPath);
        const FrontendStatus status = FrontendStatus::detect();
        EXPECT_EQ(status.state, c.state) << c.dataDirs.value_or("default");
        EXPECT_EQ(status.frontend, c.frontend) << c.dataDirs.value_or("default");
        // With nothing running the name stays empty, even in the rows where a frontend is
        // reported.
        EXPECT_EQ(status.engineName, "");
    }
}

TEST(FrontendStatus, FollowsFcitx5FromEngineDisabledToEnabledLeavingItsGroupAsItWas) {
    DesktopSession session;
    // Has to come before the framework starts, so that the group is in place when Fcitx 5 loads
    // it. With false the group lacks rime; the tests that begin with the engine in the group pass
    // true.
    writeFcitxProfile(false);
    RunningFramework framework(Kind::fcitx5);
    EXPECT_EQ(RimeFrontend::running(), fcitx);
    EXPECT_FALSE(ibus.isRunning());

    const FrontendStatus disabled = FrontendStatus::detect();
    EXPECT_EQ(disabled.state, State::engineDisabled);
    EXPECT_EQ(disabled.frontend, fcitx);
    EXPECT_FALSE(disabled.engineName.empty());  // Fcitx 5's own name for it, whatever the language
    // "rime" is the engine's identifier; getting it here would mean that the display name had not
    // been looked up.
    EXPECT_NE(disabled.engineName, "rime");

    fcitx.enableEngine();
    const FrontendStatus enabled = FrontendStatus::detect();
    EXPECT_EQ(enabled.state, State::engineEnabled);
    EXPECT_EQ(enabled.engineName, disabled.engineName);
    // The new engine goes behind keyboard-us, which keeps its first place.
    EXPECT_EQ(fcitxGroupItems(), (std::vector<std::string>{"keyboard-us", "rime"}));

    fcitx.enableEngine();  // enabled already: nothing changes
    EXPECT_EQ(fcitxGroupItems(), (std::vector<std::string>{"keyboard-us", "rime"}));
}

TEST(FrontendStatus, FollowsIBusFromEngineDisabledToEnabledKeepingTheOtherEngines) {
    DesktopSession session;
    // Stored before the daemon starts, so that it comes up with a list that holds another engine
    // but not rime.
    writeIBusPreloadEngines({"xkb:us::eng"});
    RunningFramework framework(Kind::ibus);
    EXPECT_EQ(RimeFrontend::running(), ibus);

    const FrontendStatus disabled = FrontendStatus::detect();
    EXPECT_EQ(disabled.state, State::engineDisabled);
    EXPECT_EQ(disabled.frontend, ibus);
    EXPECT_FALSE(disabled.engineName.empty());

    ibus.enableEngine();
    const FrontendStatus enabled = FrontendStatus::detect();
    EXPECT_EQ(enabled.state, State::engineEnabled);
    EXPECT_EQ(enabled.engineName, disabled.engineName);
    // Enabling has to append to the stored list; writing a fresh one would lose the user's
    // keyboard engine.
    EXPECT_EQ(ibusPreloadEngines(), (std::vector<std::string>{"xkb:us::eng", "rime"}));
}

// Fcitx 5 started with its RIME addon disabled lists the addon as enabled and
// the engine in its group, yet can't type with it before it restarts: the
// status says so, as enabling it does.
TEST(FrontendStatus, Fcitx5WithItsRimeAddonDisabledAtItsStartNeedsARestart) {
    DesktopSession session;
    // The group already holds rime, so a plain engineDisabled can't be the explanation: only the
    // addon that wasn't loaded sets this case apart from a working one.
    writeFcitxProfile(true);
    RunningFramework framework(Kind::fcitx5, RunningFramework::RimeAddon::disabled);
    const FrontendStatus status = FrontendStatus::detect();
    EXPECT_EQ(status.state, State::needsRestart);
    EXPECT_EQ(status.frontend, fcitx);
    EXPECT_FALSE(status.engineName.empty());
    try {
        fcitx.enableEngine();
        ADD_FAILURE() << "enabled";
    } catch (const FrontendError& error) {
        EXPECT_EQ(error.kind(), FrontendError::Kind::needsRestart);
    }
}

// A framework that runs but answers nothing (here stopped by a signal) is
// not answering, whatever its lists held; asked to act, it says so in Chinese.
TEST(FrontendStatus, AFrameworkThatDoesNotAnswerIsNotAnsweringNotDisabled) {
    DesktopSession session;
    writeFcitxProfile(true);
    RunningFramework framework(Kind::fcitx5);
    // Establishes that the engine answers and is enabled first, so that the later change of state
    // can only come from the signal.
    ASSERT_EQ(FrontendStatus::detect().state, State::engineEnabled);
    const std::optional<pid_t> process = framework.process("fcitx5");
    // Stops the test if the process wasn't found, since the next line reads the optional and
    // signals that process.
    ASSERT_TRUE(process);
    kill(*process, SIGSTOP);
    // Continues the process however the test is left, be it by an exception or a failed assertion.
    // Declared after the framework, it is destroyed before it, so the framework's own destructor
    // doesn't meet a stopped process. A second SIGCONT to a running process does no harm.
    struct Resumed {
        pid_t pid;
        ~Resumed() { kill(pid, SIGCONT); }
    } resumed{*process};
    const FrontendStatus status = FrontendStatus::detect();
    EXPECT_EQ(status.state, State::notAnswering);
    EXPECT_EQ(status.frontend, fcitx);
    try {
        fcitx.reload();
        ADD_FAILURE() << "reloaded";
    } catch (const FrontendError& error) {
        EXPECT_EQ(error.kind(), FrontendError::Kind::notAnswering);
        // The bus library's English timeout text must not reach the user; the message has to carry
        // the Chinese wording for "no answer" instead.
        EXPECT_EQ(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("没有应答"), std::string::npos) << error.what();
    }
    kill(*process, SIGCONT);
    // A continued process may need a moment before it replies, so a single detect() straight after
    // the signal could still fail.
    EXPECT_TRUE(eventually([] { return FrontendStatus::detect().state == State::engineEnabled; }));
}

// IBus's daemon stopped by a signal answers nothing: the status says so once
// the question has waited its while, and at once while that question still
// hangs; the daemon going on answers again.
TEST(FrontendStatus, AnIBusDaemonThatDoesNotAnswerIsNotAnswering) {
    DesktopSession session;
    writeIBusPreloadEngines({"rime"});
    RunningFramework framework(Kind::ibus);
    ASSERT_EQ(FrontendStatus::detect().state, State::engineEnabled);
    const std::optional<pid_t> daemon = framework.process("ibus-daemon");
    ASSERT_TRUE(daemon);
    kill(*daemon, SIGSTOP);
    struct Resumed {
        pid_t pid;
        ~Resumed() { kill(pid, SIGCONT); }
    } resumed{*daemon};
    // The two passes take different routes, a fresh question and one still pending, and must
    // agree. Only the state is checked, not how long each pass takes.
    for (int time = 0; time < 2; ++time) {
        const FrontendStatus status = FrontendStatus::detect();
        EXPECT_EQ(status.state, State::notAnswering) << time;
        EXPECT_EQ(status.frontend, ibus);
    }
    try {
        // That rime is in the list already is no shortcut: the call has to fail instead of
        // returning as if the engine had just been enabled.
        ibus.enableEngine();
        ADD_FAILURE() << "enabled";
    } catch (const FrontendError& error) {
        EXPECT_EQ(error.kind(), FrontendError::Kind::notAnswering) << error.what();
    }
    kill(*daemon, SIGCONT);
    EXPECT_TRUE(eventually([] { return FrontendStatus::detect().state == State::engineEnabled; }));
}
