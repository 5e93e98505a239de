// A frontend's RIME folder that TOVI has not written into yet is backed up
// whole by every command that writes into it, before its first write, and by
// no command that only reads it.

#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "tovi/tests/InProcessSession.h"
#include "tovi/tests/ToviProcess.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

const std::string userPatch = "patch:\n  menu/page_size: 9\n";

// A home whose data folder holds Fcitx 5's RIME folder as fcitx5-rime leaves
// it, with the user's own patch; no input method runs, so the tool's default
// workspace is that folder.
class ForeignFolder {
public:
    ForeignFolder() {
        test::writeFile(rime() / "default.custom.yaml", userPatch);
        test::writeFile(rime() / "user.yaml", "var:\n  previously_selected_schema: luna_pinyin\n");
        test::writeFile(rime() / "installation.yaml", "installation_id: \"abc\"\n");
        test::writeFile(rime() / "custom_phrase.txt", "托维\ttw\t1\n");
        test::writeFile(rime() / "build/default.yaml", "built\n");
        test::writeFile(squirrel() / "luna_pinyin.custom.yaml", "patch:\n  menu/page_size: 6\n");
        fs::create_directories(outside());
    }

    fs::path rime() const { return home_ / ".local/share/fcitx5/rime"; }
    fs::path backups() const { return home_ / ".local/share/tovi/backups"; }
    fs::path squirrel() const { return home_ / "squirrel"; }
    fs::path outside() const { return home_ / "outside"; }

    test::ToviOutcome run(const std::string& arguments) const {
        const std::string& home = home_.path().string();
        const std::string environment = "-u TOVI_USER_DIR HOME='" + home + "' XDG_DATA_HOME='" + home +
                                        "/.local/share' XDG_CONFIG_HOME='" + home +
                                        "/.config' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent";
        return test::runTovi(arguments + " --shared-dir " + test::quoted(test::sharedSupport()), environment);
    }

    // Every item below the folder: its path and contents ("" for a folder).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> items;
        for (const auto& entry : fs::recursive_directory_iterator(rime()))
            items[entry.path().lexically_relative(rime()).string()] =
                entry.is_regular_file() ? test::readFile(entry.path()) : "";
        return items;
    }

private:
    test::TempDir home_;
};

const std::string notice = " 前，已把其中原有的文件备份到 ";

// The tool's default workspace is Fcitx 5's folder when Fcitx 5 and its RIME
// engine are installed.
bool fcitx5IsInstalled() {
    const auto installed = RimeFrontend::installed();
    return installed && installed->kind == RimeFrontend::Kind::fcitx5;
}

} // namespace

TEST(ForeignFolderBackup, EveryWritingCommandBacksTheFolderUpBeforeItsFirstWrite) {
    if (!fcitx5IsInstalled()) GTEST_SKIP() << "needs fcitx5 and fcitx5-rime installed";
    const struct {
        std::string command;
        int status;
    } cases[] = {
        {"set menu.page_size 7", 0},
        {"set menu.page_size --reset", 0},
        {"subscribe update", 0},
        {"package uninstall rime-ice", 1},  // refused: nothing installed
        {"import-squirrel --no-deploy --from SQUIRREL", 0},
        {"sync", 0},
        {"deploy", 0},
    };
    for (const auto& [command, status] : cases) {
        SCOPED_TRACE(command);
        const ForeignFolder folder;
        const std::map<std::string, std::string> before = folder.snapshot();
        std::string arguments = command;
        if (const auto at = arguments.find("SQUIRREL"); at != std::string::npos)
            arguments.replace(at, 8, test::quoted(folder.squirrel()));

        const auto outcome = folder.run(arguments);
        EXPECT_EQ(outcome.status, status) << outcome.out << outcome.err;
        const std::string said = "首次写入 " + folder.rime().string() + notice;
        const size_t at = outcome.err.find(said);
        ASSERT_NE(at, std::string::npos) << outcome.err;
        const size_t from = at + said.size();
        const fs::path archive = outcome.err.substr(from, outcome.err.find('\n', from) - from);
        EXPECT_EQ(archive.parent_path(), folder.backups());

        // The archive holds the folder as it was before the command wrote.
        const BackupManager backups(TOVIPaths(folder.rime()), folder.outside());
        const auto opened = backups.open(archive);
        std::map<std::string, std::string> held;
        for (const auto& [member, hash] : opened.manifest.files) held[member] = test::readFile(opened.content / member);
        std::map<std::string, std::string> expected;
        for (const auto& [name, contents] : before)
            if (!contents.empty() && !name.starts_with("build")) expected["rime/" + name] = contents;
        EXPECT_EQ(held, expected);
        BackupManager::close(opened);

        // Once: the next writing command finds the folder taken over.
        const auto again = folder.run(arguments);
        EXPECT_EQ(again.err.find(notice), std::string::npos) << again.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.backups()), fs::directory_iterator()), 1);
    }
}

// A folder the tool can't write is not taken over: the commands that fail on
// it leave no archive each, and the first one that can write leaves one.
TEST(ForeignFolderBackup, AFolderThatCanNotBeWrittenGetsOneArchiveInTheEnd) {
    if (!fcitx5IsInstalled()) GTEST_SKIP() << "needs fcitx5 and fcitx5-rime installed";
    const ForeignFolder folder;
    const auto archives = [&] {
        std::error_code missing;
        return std::distance(fs::directory_iterator(folder.backups(), missing), fs::directory_iterator());
    };
    {
        const test::ReadOnlyFolder readOnly(folder.rime());
        ASSERT_TRUE(readOnly.done());
        for (const std::string command : {"set menu.page_size 7", "deploy", "set menu.page_size 7"}) {
            SCOPED_TRACE(command);
            const auto outcome = folder.run(command);
            EXPECT_NE(outcome.status, 0) << outcome.out;
            EXPECT_EQ(outcome.err.find(notice), std::string::npos) << outcome.err;
            EXPECT_EQ(archives(), 0);
        }
    }
    const auto outcome = folder.run("set menu.page_size 7");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(notice), std::string::npos) << outcome.err;
    EXPECT_EQ(archives(), 1);
}

TEST(ForeignFolderBackup, ReadingCommandsWriteNothing) {
    if (!fcitx5IsInstalled()) GTEST_SKIP() << "needs fcitx5 and fcitx5-rime installed";
    const std::vector<std::string> commands{
        "doctor",
        "get menu.page_size",
        "package list",
        "subscribe list",
        "deploy --dry-run",
        "import-squirrel --dry-run --from SQUIRREL",
        "diagnostics --output OUTSIDE",
        "set --help",
        "deploy --help",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ForeignFolder folder;
        const std::map<std::string, std::string> before = folder.snapshot();
        std::string arguments = command;
        if (const auto at = arguments.find("SQUIRREL"); at != std::string::npos)
            arguments.replace(at, 8, test::quoted(folder.squirrel()));
        if (const auto at = arguments.find("OUTSIDE"); at != std::string::npos)
            arguments.replace(at, 7, test::quoted(folder.outside() / "report.zip"));

        const auto outcome = folder.run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err.find(notice), std::string::npos) << outcome.err;
        EXPECT_EQ(folder.snapshot(), before);
        EXPECT_FALSE(fs::exists(folder.backups()));
    }
}

// A user dictionary librime can't read (damaged, or with a snapshot of
// another installation it can't merge) doesn't stop the takeover: the archive
// keeps the folder as it is on disk, the damaged dictionary beside the rest,
// the command goes on and says which dictionary and what to do; a sync names it
// too, in a sentence, without a usage text.
TEST(ForeignFolderBackup, AnUnreadableUserDictionaryIsKeptAsItIsAndNamed) {
    if (!fcitx5IsInstalled()) GTEST_SKIP() << "needs fcitx5 and fcitx5-rime installed";
    // A user dictionary librime wrote, with a learned word.
    test::TempDir donor;
    ASSERT_EQ(test::runTovi("deploy " + test::workspaceArguments(donor.path())).status, 0);
    {
        auto session = test::sessionOn(donor.path(), "luna_pinyin");
        test::type(*session, "zhongguo");
        session->commitComposition();
        RimeEngine::shared().finalize();
    }
    ASSERT_TRUE(fs::exists(donor / "luna_pinyin.userdb"));

    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        bool dictionaryNamed;
    } cases[] = {
        {"a damaged database", [](const fs::path& rime) { test::writeFile(rime / "luna_pinyin.userdb/CURRENT", "garbage\n"); }, true},
        {"a database without its files",
         [](const fs::path& rime) {
             for (const auto& entry : fs::directory_iterator(rime / "luna_pinyin.userdb"))
                 if (entry.path().filename() != "LOCK") fs::remove_all(entry.path());
             test::writeFile(rime / "luna_pinyin.userdb/000009.log", "x");
         },
         true},
        {"another installation's snapshot that is no file",
         [](const fs::path& rime) { fs::create_directories(rime / "sync/other/luna_pinyin.userdb.txt"); }, false},
    };
    for (const auto& [name, damage, dictionaryNamed] : cases) {
        SCOPED_TRACE(name);
        const ForeignFolder folder;
        fs::copy(donor / "luna_pinyin.userdb", folder.rime() / "luna_pinyin.userdb", fs::copy_options::recursive);
        damage(folder.rime());
        const std::map<std::string, std::string> before = folder.snapshot();

        const auto first = folder.run("set menu.page_size 7");
        EXPECT_EQ(first.status, 0) << first.err;
        const std::string said = "首次写入 " + folder.rime().string() + notice;
        const size_t at = first.err.find(said);
        ASSERT_NE(at, std::string::npos) << first.err;
        const size_t from = at + said.size();
        const fs::path archive = first.err.substr(from, first.err.find('\n', from) - from);
        EXPECT_NE(first.err.find("接管前的备份按磁盘上的原样保存了用户词典 luna_pinyin.userdb"), std::string::npos) << first.err;
        EXPECT_NE(first.err.find("同步没有完成：RIME 读不了"), std::string::npos) << first.err;
        EXPECT_EQ(first.out, "menu.page_size → 7\n");

        // Every file as it is on disk, the dictionary's (which librime may
        // have opened in the meantime) under a name no restore puts in its place.
        const BackupManager backups(TOVIPaths(folder.rime()), folder.outside());
        const auto opened = backups.open(archive);
        for (const auto& [item, contents] : before)
            if (!contents.empty() && !item.starts_with("build") && !item.starts_with("luna_pinyin.userdb/"))
                EXPECT_TRUE(opened.manifest.files.contains("rime/" + item)) << item;
        const auto dictionaryFiles = std::count_if(opened.manifest.files.begin(), opened.manifest.files.end(), [](const auto& file) {
            return file.first.starts_with("rime/luna_pinyin.userdb.unreadable/");
        });
        EXPECT_GT(dictionaryFiles, 0);
        BackupManager::close(opened);

        const auto synced = folder.run("sync");
        EXPECT_EQ(synced.status, 1);
        EXPECT_NE(synced.err.find("Error: 同步没有完成：RIME 读不了"), std::string::npos) << synced.err;
        EXPECT_EQ(synced.err.find("luna_pinyin.userdb，") != std::string::npos, dictionaryNamed) << synced.err;
        EXPECT_EQ(synced.err.find("--help"), std::string::npos) << synced.err;
    }
}
