// The tool on a new user's home: every command, then a look at what it made there.

#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"
#include "TOVICore/tests/VocabularyHost.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

using namespace tovi;
using namespace tovi::test;
namespace fs = std::filesystem;

namespace {

// The folders below `home` that hold anything, to show what a failure left where.
std::string foldersIn(const fs::path& home) {
    std::string list;
    std::error_code error;
    for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error))
        if (it.depth() < 4 && it->is_directory()) list += it->path().lexically_relative(home).string() + "\n";
    return list;
}

} // namespace

// Each command at least once, with harmless arguments, on the default
// workspace (Fcitx 5 installed, as on this machine, not running, its folder
// holding what its engine wrote) and on
// one named by --user-dir or TOVI_USER_DIR: TOVI keeps its own files in the
// XDG base directories, none in ~/Library and none beside the frontend's folder.
TEST(FreshHome, NoCommandMakesALibraryFolder) {
    DesktopSession session;
    const ScopedEnv stats("TOVI_STATS_DIR", std::nullopt);
    const ScopedEnv credentials("TOVI_CREDENTIALS_FILE", std::nullopt);
    const ScopedEnv shared("TOVI_SHARED_DIR", std::nullopt);
    const fs::path home = session.home();
    VocabularyHost host;
    host.put("/words.txt", {.body = "# 订阅词库\n鲸码云\n幂等性\n"});
    host.start();
    // Fcitx 5's folder as its engine left it, and a setup to import from in
    // IBus's, IBus not being the workspace.
    writeFile(home / ".local/share/fcitx5/rime/installation.yaml", "installation_id: \"abc\"\n");
    writeFile(home / ".local/share/fcitx5/rime/custom_phrase.txt", "你好\tnh\t1\n");
    writeFile(home / ".config/ibus/rime/default.custom.yaml", "patch:\n  menu/page_size: 6\n");
    const fs::path other = home / "Workspace";

    struct Run {
        std::string arguments;
        int status;
    };
    const Run runs[] = {
        {"--version", 0},
        {"--help", 0},
        {"doctor", 0},
        {"register", 0},
        {"register --enable", 0},
        {"get", 0},
        {"get menu.page_size", 0},
        {"set menu.page_size 7", 0},
        {"deploy", 0},
        {"deploy --dry-run", 0},
        {"set menu.page_size --reset --deploy", 0},
        {"bench --keys nihao --iterations 3 --no-deploy", 0},
        {"sync", 0},
        {"package list", 0},
        {"package install quick5", 0},
        {"package uninstall quick5", 0},
        {"subscribe add " + host.url("/words.txt") + " --name 词库", 0},
        {"subscribe list", 0},
        {"subscribe update --force", 0},
        {"subscribe remove words", 0},
        {"import-squirrel --dry-run", 0},
        {"import-squirrel --no-deploy", 0},
        {"import-squirrel --from " + quoted(home / "nowhere"), 1},
        {"diagnostics --output " + quoted(home / "diagnostics.zip"), 0},
        {"deploy --user-dir " + quoted(other), 0},
        {"--user-dir " + quoted(other) + " doctor", 0},
        {"sync --user-dir " + quoted(other), 0},
    };
    for (const Run& run : runs) {
        const auto outcome = runTovi(run.arguments);
        EXPECT_EQ(outcome.status, run.status) << run.arguments << "\n" << outcome.out << outcome.err;
    }
    const auto viaEnvironment = runTovi("get menu.page_size", "TOVI_USER_DIR=" + quoted(other));
    EXPECT_EQ(viaEnvironment.status, 0) << viaEnvironment.err;

    EXPECT_FALSE(fs::exists(home / "Library")) << foldersIn(home);
    EXPECT_FALSE(fs::exists(home / ".local/share/fcitx5/Backups")) << foldersIn(home);
    // What they did keep is in TOVI's places: librime's logs, and the archive
    // of the frontend's folder made before its first change.
    EXPECT_TRUE(fs::is_directory(home / ".local/state/tovi")) << foldersIn(home);
    EXPECT_TRUE(fs::is_directory(home / ".local/share/tovi/backups")) << foldersIn(home);
}
