/*
 * Checks which folders of other RIME frontends are offered for import into a workspace, and which
 * of them is picked first. candidates() lists places by convention, and first() goes through them
 * for one with data a user made. Both depend on HOME and the XDG variables, so the fixture points
 * HOME at a temporary folder and unsets the others before each test.
 */
#include "TOVICore/Maintenance/ImportSource.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

class ImportSourceTest : public ::testing::Test {
protected:
    // Declared first, since the variable below and each path are built from it. None of the
    // folders is created here.
    test::TempDir home;
    test::ScopedEnv homeEnv{"HOME", home.path().string()};
    test::ScopedEnv dataHome{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", std::nullopt};
    const fs::path fcitx5 = home / ".local/share/fcitx5/rime";
    const fs::path ibus = home / ".config/ibus/rime";
    const fs::path fcitx4 = home / ".config/fcitx/rime";
    const fs::path squirrel = home / "Library/Rime";
    const fs::path own = home / ".local/share/tovi/rime";
};

// What a frontend leaves after its first start: nothing a user made.
void writeUntouched(const fs::path& folder) {
    // These files are what first() has to look past: identity, state, build output and a live
    // dictionary exist without the user having written anything.
    test::writeFile(folder / "installation.yaml", "installation_id: \"abc\"\n");
    test::writeFile(folder / "user.yaml", "var: {}\n");
    test::writeFile(folder / "build/default.yaml", "built\n");
    test::writeFile(folder / "luna_pinyin.userdb/CURRENT", "live\n");
}

} // namespace

TEST_F(ImportSourceTest, CandidatesAreTheOtherFrontendsFoldersThenASquirrelFolderWhenOneExists) {
    using Sources = std::vector<ImportSource>;
    // The three Linux frontends are listed although none of their folders exists. The Squirrel
    // folder joins once it has been created.
    EXPECT_EQ(ImportSource::candidates(TOVIPaths(own)),
              (Sources{{fcitx5, "Fcitx 5"}, {ibus, "IBus"}, {fcitx4, "Fcitx 4"}}));
    fs::create_directories(squirrel);
    EXPECT_EQ(ImportSource::candidates(TOVIPaths(fcitx5)),
              (Sources{{ibus, "IBus"}, {fcitx4, "Fcitx 4"}, {squirrel, "鼠须管"}}));
    // The workspace is recognised with a trailing slash too, which a plain comparison of paths
    // would treat as different.
    EXPECT_EQ(ImportSource::candidates(TOVIPaths(ibus.string() + "/")),
              (Sources{{fcitx5, "Fcitx 5"}, {fcitx4, "Fcitx 4"}, {squirrel, "鼠须管"}}));
    // The variable is read at the time of the call, so setting it here moves IBus away from
    // ~/.config. Index 1 is IBus, behind Fcitx 5.
    const test::ScopedEnv config("XDG_CONFIG_HOME", (home / "conf").string());
    EXPECT_EQ(ImportSource::candidates(TOVIPaths(own))[1], (ImportSource{home / "conf/ibus/rime", "IBus"}));
}

TEST_F(ImportSourceTest, TheFirstIsTheFirstCandidateHoldingRimeData) {
    const struct {
        const char* name;
        fs::path workspace;
        std::vector<fs::path> withData;   // a hand-written patch each
        std::vector<fs::path> untouched;  // only what a frontend writes itself
        std::optional<fs::path> expected;
    } cases[] = {
        {"none present", own, {}, {}, std::nullopt},
        {"only the workspace's own frontend", fcitx5, {fcitx5}, {}, std::nullopt},
        {"Fcitx 5's and IBus's", own, {fcitx5, ibus}, {}, fcitx5},
        {"IBus's beside the Fcitx 5 workspace", fcitx5, {fcitx5, ibus}, {}, ibus},
        {"Fcitx 5's untouched, IBus's with data", own, {ibus}, {fcitx5}, ibus},
        {"both untouched", own, {}, {fcitx5, ibus}, std::nullopt},
        {"Fcitx 4's", ibus, {fcitx4}, {fcitx5}, fcitx4},
        {"a Squirrel folder last", fcitx5, {squirrel}, {ibus}, squirrel},
    };
    // For example, the last case has its workspace at Fcitx 5's folder, so that one is left out;
    // IBus's holds only untouched files, Fcitx 4's is absent, and the Squirrel folder is the first
    // with data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so folders of the previous case must go. Library is removed as
        // a whole, because a Squirrel folder becomes a candidate by existing.
        for (const fs::path& folder : {fcitx5, ibus, fcitx4, home / "Library"}) fs::remove_all(folder);
        for (const fs::path& folder : c.withData) test::writeFile(folder / "default.custom.yaml", "patch: {}\n");
        for (const fs::path& folder : c.untouched) writeUntouched(folder);
        const auto first = ImportSource::first(TOVIPaths(c.workspace));
        EXPECT_EQ(first ? std::optional(first->folder) : std::nullopt, c.expected);
    }
}
