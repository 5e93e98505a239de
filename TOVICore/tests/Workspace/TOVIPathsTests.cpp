/*
 * Checks how workspace folders are chosen from the environment and how a config target maps to
 * file and config names. The path tests build a pretend desktop out of environment variables,
 * temporary data folders and a private session bus, then call TOVIPaths::standard() and compare
 * its folders with fixed expectations. An explicit TOVI_USER_DIR comes first, then the RIME folder
 * of a frontend that is running or installed, then TOVI's own XDG folder. The ConfigTarget tests
 * need no environment and go through tables of names in both directions.
 */
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unordered_set>

using namespace tovi;
namespace fs = std::filesystem;

using test::ScopedEnv;

namespace {

// The session as the programs see it: HOME, the XDG folders, IBus's component
// path and a private session bus on which the test may own a framework's name.
class DesktopEnvironment {
public:
    // dataDirs decides which frontends count as installed, because the tests place marker files
    // below these folders. The other variables get fixed values from the member initialisers, so
    // nothing from the developer's own session reaches the code under test.
    explicit DesktopEnvironment(const std::string& dataDirs) : dataDirs_("XDG_DATA_DIRS", dataDirs) {}

    // Owns the bus name as a running framework would.
    void own(const char* busName) {
        // The ASSERT macros return from the enclosing function on failure, so they need a void
        // function and could not stand in the constructor.
        sd_bus* bus = nullptr;
        ASSERT_GE(sd_bus_open_user(&bus), 0);
        // With flags 0 the request neither queues nor replaces an owner, so a name that another
        // connection already holds makes the assertion fail.
        ASSERT_GE(sd_bus_request_name(bus, busName, 0), 0);
        // The connection has to stay open: the bus drops a name as soon as the connection that
        // owns it closes.
        owners_.push_back(bus);
    }
    ~DesktopEnvironment() {
        // The destructor body runs before any member is destroyed, so these connections are closed
        // while bus_ still exists.
        for (sd_bus* bus : owners_) sd_bus_flush_close_unref(bus);
    }

private:
    // Members are destroyed in reverse order, so the environment overrides outlive both owners_
    // and bus_.
    ScopedEnv home_{"HOME", "/home/ada"};
    ScopedEnv dataHome_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv stateHome_{"XDG_STATE_HOME", std::nullopt};
    ScopedEnv components_{"IBUS_COMPONENT_PATH", std::nullopt};
    ScopedEnv userDir_{"TOVI_USER_DIR", std::nullopt};
    ScopedEnv dataDirs_;
    test::PrivateSessionBus bus_;
    std::vector<sd_bus*> owners_;
};

} // namespace

TEST(TOVIPaths, StandardPathsFollowTheEnvironment) {
    // No RIME frontend installed: the system's data folders are left out.
    const test::TempDir noData;
    const DesktopEnvironment desktop(noData.path().string());
    const fs::path cwd = fs::current_path();
    // An explicit user folder also moves the log folder to `logs` inside it. Unset or empty, the
    // logs go to the XDG state folder instead.
    struct Case {
        std::optional<std::string> userDir;
        fs::path expectedUserDir;
        fs::path expectedLogDir;
    };
    // Paths compare by their elements, so `/srv/rime/` matches `/srv/rime` only if the trailing
    // slash is removed. A leading `~` becomes HOME, and a relative value is resolved against the
    // current directory.
    const Case cases[] = {
        {std::nullopt, "/home/ada/.local/share/tovi/rime", "/home/ada/.local/state/tovi"},
        {"", "/home/ada/.local/share/tovi/rime", "/home/ada/.local/state/tovi"},
        {"/srv/rime", "/srv/rime", "/srv/rime/logs"},
        {"/srv/rime/", "/srv/rime", "/srv/rime/logs"},
        {"~/work/rime", "/home/ada/work/rime", "/home/ada/work/rime/logs"},
        {"~", "/home/ada", "/home/ada/logs"},
        {"rel/rime", cwd / "rel/rime", cwd / "rel/rime/logs"},
        {"  ", cwd / "  ", cwd / "  /logs"},  // blanks count as set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userDir.value_or("(unset)"));
        // Lives for one pass of the loop, on top of the unset value that desktop holds, so that
        // the cases do not affect each other.
        const ScopedEnv userDir("TOVI_USER_DIR", c.userDir);
        const TOVIPaths paths = TOVIPaths::standard();
        EXPECT_EQ(paths.userDataDir, c.expectedUserDir);
        EXPECT_EQ(paths.logDir, c.expectedLogDir);
        EXPECT_EQ(paths.sharedDataDir, std::nullopt);
    }
    // Depends on HOME alone here: neither a frontend nor an XDG variable is set up for it.
    EXPECT_EQ(TOVIPaths::squirrelUserDir(), "/home/ada/Library/Rime");

    // The XDG variables move TOVI's own places.
    const ScopedEnv dataHome("XDG_DATA_HOME", "/data");
    const ScopedEnv stateHome("XDG_STATE_HOME", "/state");
    // TOVI_USER_DIR is unset again at this point, since the loop's override has ended; otherwise
    // it would take precedence over the XDG folders.
    EXPECT_EQ(TOVIPaths::standard().userDataDir, "/data/tovi/rime");
    EXPECT_EQ(TOVIPaths::standard().logDir, "/state/tovi");
}

TEST(TOVIPaths, WithoutAUserDirTheWorkspaceIsTheRimeFolderOfTheDesktopsFrontend) {
    const test::TempDir data;
    // A marker file below a data folder is what makes a frontend count as installed; Fcitx 5 and
    // IBus each have their own location and file name.
    test::writeFile(data / "fcitx/fcitx5/addon/rime.conf", "[Addon]\nName=Rime\n");
    test::writeFile(data / "ibus/ibus/component/rime.xml", "<component/>\n");
    fs::create_directories(data / "none");
    const fs::path fcitx = "/home/ada/.local/share/fcitx5/rime";
    const fs::path ibus = "/home/ada/.config/ibus/rime";
    // A running framework beats the fixed order, but only if its RIME frontend is installed too.
    // With both installed and none running, Fcitx 5 wins even when the IBus folder comes first in
    // XDG_DATA_DIRS.
    const struct {
        const char* name;
        std::string dataDirs;
        const char* runningBusName;
        fs::path expected;
    } cases[] = {
        {"none installed", (data / "none").string(), nullptr, "/home/ada/.local/share/tovi/rime"},
        {"Fcitx 5 installed", (data / "fcitx").string(), nullptr, fcitx},
        {"IBus installed", (data / "ibus").string(), nullptr, ibus},
        {"both installed: Fcitx 5 first", (data / "ibus").string() + ":" + (data / "fcitx").string(), nullptr, fcitx},
        {"both installed, IBus runs", (data / "fcitx").string() + ":" + (data / "ibus").string(), "org.freedesktop.IBus", ibus},
        {"both installed, Fcitx 5 runs", (data / "fcitx").string() + ":" + (data / "ibus").string(), "org.fcitx.Fcitx5", fcitx},
        {"IBus runs without ibus-rime", (data / "fcitx").string(), "org.freedesktop.IBus", fcitx},
        {"Fcitx 5 runs without fcitx5-rime", (data / "ibus").string(), "org.fcitx.Fcitx5", ibus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a bus name owned in one case is gone before the next one
        // looks for a running framework.
        DesktopEnvironment desktop(c.dataDirs);
        if (c.runningBusName) desktop.own(c.runningBusName);
        const TOVIPaths paths = TOVIPaths::standard();
        EXPECT_EQ(paths.userDataDir, c.expected);
        // Choosing a frontend's folder does not move the logs there; they stay in TOVI's state
        // folder.
        EXPECT_EQ(paths.logDir, "/home/ada/.local/state/tovi");
        EXPECT_EQ(paths.sharedDataDir, std::nullopt);
        {
            // TOVI_USER_DIR still wins.
            const ScopedEnv userDir("TOVI_USER_DIR", "/srv/rime");
            EXPECT_EQ(TOVIPaths::standard().userDataDir, "/srv/rime");
        }
    }
}

TEST(TOVIPaths, DerivedLocationsAndEquality) {
    // With one argument the log folder is derived from the user folder; a second argument replaces
    // it outright.
    const TOVIPaths paths("/w");
    EXPECT_EQ(paths.logDir, "/w/logs");
    EXPECT_EQ(TOVIPaths("/w", fs::path("/var/log/tovi")).logDir, "/var/log/tovi");
    // builtConfig adds only the build folder and `.yaml`, so `luna_pinyin` gives
    // `luna_pinyin.yaml` and no `.schema` is inserted.
    const std::pair<fs::path, fs::path> table[] = {
        {paths.stagingDir(), "/w/build"},
        {paths.toviDir(), "/w/tovi"},
        {paths.importedDir(), "/w/tovi/imported"},
        {paths.generatedDir(), "/w/tovi/generated"},
        {paths.packagesDir(), "/w/tovi/packages"},
        {paths.cacheDir(), "/w/tovi/cache"},
        {paths.customPhraseFile(), "/w/custom_phrase.txt"},
        {paths.builtConfig("default"), "/w/build/default.yaml"},
        {paths.builtConfig("luna_pinyin"), "/w/build/luna_pinyin.yaml"},
    };
    for (const auto& [actual, expected] : table) EXPECT_EQ(actual, expected);

    TOVIPaths shared = paths;
    // The shared folder takes part in equality. The match below also shows that std::nullopt as
    // log folder gives the same `/w/logs` default as leaving it out.
    shared.sharedDataDir = "/usr/share/rime-data";
    EXPECT_NE(shared, paths);
    EXPECT_EQ(shared, TOVIPaths("/w", std::nullopt, fs::path("/usr/share/rime-data")));
    EXPECT_EQ(paths, TOVIPaths("/w"));
}

TEST(ConfigTarget, NamesOfEachTarget) {
    // A schema's configID carries the `.schema` suffix while its customName does not, so the
    // default config and a schema called `default` share a customName and differ only in configID.
    const struct {
        ConfigTarget target;
        const char* configID;
        const char* customName;
    } table[] = {
        {ConfigTarget::defaultConfig(), "default", "default"},
        {ConfigTarget::frontend(), "tovi", "tovi"},
        {ConfigTarget::schema("luna_pinyin"), "luna_pinyin.schema", "luna_pinyin"},
        {ConfigTarget::schema("default"), "default.schema", "default"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.target.configID(), row.configID);
        EXPECT_EQ(row.target.description(), row.configID);
        EXPECT_EQ(row.target.customName(), row.customName);
    }
    EXPECT_NE(ConfigTarget::schema("default"), ConfigTarget::defaultConfig());
    // Four elements go in and three remain, because the two equal schema targets must also hash
    // alike.
    const std::unordered_set<ConfigTarget> set{ConfigTarget::schema("a"), ConfigTarget::schema("a"),
                                               ConfigTarget::schema("b"), ConfigTarget::frontend()};
    EXPECT_EQ(set.size(), 3u);
}

TEST(ConfigTarget, FromFileWordAndFromCustomName) {
    const std::optional<std::string> luna = "luna_pinyin";
    // Only the word `schema` uses the ID, and without one it gives nothing; `tovi` ignores the ID
    // it is handed. Words match exactly, so a capital letter or a leading blank is refused.
    const struct {
        const char* word;
        std::optional<std::string> schemaID;
        std::optional<ConfigTarget> expected;
    } words[] = {
        {"default", std::nullopt, ConfigTarget::defaultConfig()},
        {"frontend", std::nullopt, ConfigTarget::frontend()},
        {"tovi", luna, ConfigTarget::frontend()},
        {"squirrel", std::nullopt, ConfigTarget::frontend()},
        {"schema", luna, ConfigTarget::schema("luna_pinyin")},
        {"schema", std::nullopt, std::nullopt},
        {"Frontend", std::nullopt, std::nullopt},
        {" default", std::nullopt, std::nullopt},
        {"weasel", std::nullopt, std::nullopt},
    };
    for (const auto& row : words) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(ConfigTarget::fromFile(row.word, row.schemaID), row.expected);
    }
    EXPECT_EQ(ConfigTarget::fromCustomName("default"), ConfigTarget::defaultConfig());
    EXPECT_EQ(ConfigTarget::fromCustomName("tovi"), ConfigTarget::frontend());
    // A name other than the two fixed ones becomes a schema, so this function returns a target
    // directly and not an optional.
    const ConfigTarget schema = ConfigTarget::fromCustomName("double_pinyin");
    EXPECT_EQ(schema, ConfigTarget::schema("double_pinyin"));
    EXPECT_EQ(schema.configID(), "double_pinyin.schema");
}
