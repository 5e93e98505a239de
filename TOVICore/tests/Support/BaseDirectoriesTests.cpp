/*
 * Checks how the per-user folders follow from HOME and the XDG variables, and how paths are shown
 * and read with a tilde. Each test sets the variables it depends on through scoped objects that
 * live across the calls, so the expected paths can be written out literally. Inner blocks try a
 * second setting while the outer one stays in force. The expectations rest on one rule: a value
 * that is unset, empty or relative is passed over for the next source.
 */
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;

using test::ScopedEnv;

TEST(BaseDirectories, FollowTheXDGVariablesElseTheHomeFolder) {
    const ScopedEnv home("HOME", "/home/ada");
    // Unset, empty and relative values must give the same defaults below HOME. An absolute value
    // is taken as it stands: "/x" gives "/x" as the data home, not "/x/.local/share", and only the
    // "tovi" folder is added below it.
    const struct {
        const char* name;
        std::optional<std::string> value;  // the same for the three variables
        fs::path data, config, state;
    } cases[] = {
        {"unset", std::nullopt, "/home/ada/.local/share", "/home/ada/.config", "/home/ada/.local/state"},
        {"empty", "", "/home/ada/.local/share", "/home/ada/.config", "/home/ada/.local/state"},
        {"relative, which the rules ignore", "rel", "/home/ada/.local/share", "/home/ada/.config", "/home/ada/.local/state"},
        {"absolute", "/x", "/x", "/x", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that one case's settings end before the next case makes its
        // own.
        const ScopedEnv data("XDG_DATA_HOME", c.value), config("XDG_CONFIG_HOME", c.value),
            state("XDG_STATE_HOME", c.value);
        EXPECT_EQ(BaseDirectories::dataHome(), c.data);
        EXPECT_EQ(BaseDirectories::configHome(), c.config);
        EXPECT_EQ(BaseDirectories::stateHome(), c.state);
        EXPECT_EQ(BaseDirectories::toviData(), c.data / "tovi");
        EXPECT_EQ(BaseDirectories::toviLogs(), c.state / "tovi");
    }
}

TEST(BaseDirectories, DataFoldersAreTheDataHomeThenTheSharedOnes) {
    const ScopedEnv home("HOME", "/home/ada");
    const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    {
        const ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
        EXPECT_EQ(BaseDirectories::dataFolders(),
                  (std::vector<fs::path>{"/home/ada/.local/share", "/usr/local/share", "/usr/share"}));
    }
    // Splits into "/a", "rel", an empty entry and "/b". The relative and the empty entry are
    // dropped, the other two keep their order, and the data home still comes first.
    const ScopedEnv dirs("XDG_DATA_DIRS", "/a:rel::/b");
    EXPECT_EQ(BaseDirectories::dataFolders(), (std::vector<fs::path>{"/home/ada/.local/share", "/a", "/b"}));
}

TEST(BaseDirectories, HomeFallsBackToThePasswordDatabase) {
    // An empty HOME counts as none. The folder found now is the reference for the relative and the
    // unset HOME below, which must give the same one.
    const ScopedEnv home("HOME", "");
    const fs::path fallback = BaseDirectories::home();
    EXPECT_TRUE(fallback.is_absolute());
    {
        // A relative one, which would put every folder below the current one.
        const ScopedEnv relative("HOME", "relhome");
        const ScopedEnv data("XDG_DATA_HOME", std::nullopt), state("XDG_STATE_HOME", "rel");
        EXPECT_EQ(BaseDirectories::home(), fallback);
        EXPECT_EQ(BaseDirectories::toviData(), fallback / ".local/share/tovi");
        EXPECT_EQ(BaseDirectories::toviLogs(), fallback / ".local/state/tovi");
    }
    const ScopedEnv unset("HOME", std::nullopt);
    EXPECT_EQ(BaseDirectories::home(), fallback);
    // A named user's home comes from the password database. An unknown user, or a tilde that isn't
    // at the start, leaves the text unchanged.
    EXPECT_EQ(BaseDirectories::expandingTilde("~root/x"), "/root/x");
    EXPECT_EQ(BaseDirectories::expandingTilde("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_EQ(BaseDirectories::expandingTilde("a/~"), "a/~");
}

TEST(BaseDirectories, AbbreviatingHomeShowsPlacesInsideItWithATilde) {
    // The trailing slash must not change the result, not even for the home folder itself.
    const ScopedEnv home("HOME", "/home/ada/");
    EXPECT_EQ(BaseDirectories::abbreviatingHome("/home/ada/.local/share/tovi/stats"), "~/.local/share/tovi/stats");
    EXPECT_EQ(BaseDirectories::abbreviatingHome("/home/ada"), "~");
    // "/home/adam" begins with the same characters as "/home/ada", so the comparison must be by
    // whole path components.
    EXPECT_EQ(BaseDirectories::abbreviatingHome("/home/adam/x"), "/home/adam/x");
    EXPECT_EQ(BaseDirectories::abbreviatingHome("/srv/stats"), "/srv/stats");
    EXPECT_EQ(BaseDirectories::abbreviatingHome("relative/stats"), "relative/stats");
}
