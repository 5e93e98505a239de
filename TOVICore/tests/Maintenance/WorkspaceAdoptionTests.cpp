/*
 * Checks how a RIME folder that belongs to another frontend is taken over: it is recognised as
 * foreign, archived once, and can be put back from that archive. The state lies on disk: a "tovi"
 * folder inside marks the folder as taken over, and the archives go to TOVI's own data folder.
 * Most tests write a folder, call backUpIfForeign(), then open the archive with a BackupManager
 * and compare its members with the files written. The marker has to come after the archive, and
 * several tests depend on that order.
 */
#include "TOVICore/Maintenance/WorkspaceAdoption.h"

#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// A fixed time makes the stamp in the archive names predictable and lets two takeovers fall into
// the same second.
const Date march1 = *parseISO8601("2025-03-01T06:05:09Z");

// The frontends' RIME folders lie in the test's own data and configuration folders.
class WorkspaceAdoptionTest : public ::testing::Test {
protected:
    // Has to be declared first: the members below use it in their initialisers. They are also
    // destroyed before it, so the variables stop pointing into the folder before it goes.
    test::TempDir dir;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (dir / "config").string()};
    fs::path fcitx = dir / "data/fcitx5/rime";
    fs::path ibus = dir / "config/ibus/rime";
};

} // namespace

TEST_F(WorkspaceAdoptionTest, OnlyAFrontendsRimeFolderWithContentAndWithoutToviFolderIsForeign) {
    // An empty list means that the folder doesn't exist, and an empty name creates the folder
    // alone. A name that ends in "/" becomes a folder, the others become files.
    const struct {
        const char* name;
        fs::path folder;
        std::vector<const char*> files;
        bool foreign;
    } cases[] = {
        {"Fcitx 5's, missing", fcitx, {}, false},
        {"Fcitx 5's, empty", fcitx, {""}, false},
        {"Fcitx 5's, deployed", fcitx, {"installation.yaml", "user.yaml", "build/default.yaml"}, true},
        {"Fcitx 5's, hand-written patches only", fcitx, {"default.custom.yaml"}, true},
        {"IBus's", ibus, {"installation.yaml"}, true},
        {"Fcitx 5's, taken over", fcitx, {"installation.yaml", "tovi/.lock"}, false},
        {"Fcitx 5's, taken over, tovi/ empty", fcitx, {"installation.yaml", "tovi/"}, false},
        {"another folder", dir / "other", {"installation.yaml"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share these folders, so the marker or content of one would otherwise decide
        // the next.
        fs::remove_all(dir / "data");
        fs::remove_all(dir / "config");
        fs::remove_all(dir / "other");
        for (const std::string file : c.files) {
            if (file.empty() || file.ends_with("/")) fs::create_directories(c.folder / file);
            else test::writeFile(c.folder / file, "x\n");
        }
        // The last case has the same content as the IBus one and differs only in its place, so
        // content alone doesn't make a folder foreign. An empty "tovi/" is enough to end that
        // state; nothing needs to be in it.
        EXPECT_EQ(WorkspaceAdoption::isForeign(TOVIPaths(c.folder)), c.foreign);
    }
}

TEST_F(WorkspaceAdoptionTest, BacksUpAForeignFolderOnceBeforeAnythingChanges) {
    const fs::path user = fcitx;
    // Fifteen files, of which twelve belong in the archive. The sync snapshots and even
    // "trash/old.yaml" are among those twelve.
    const std::vector<std::pair<std::string, std::string>> files{
        {"cangjie5.custom.yaml", "patch:\n  menu/page_size: 9\n"},
        {"default.custom.yaml", "patch:\n  schema_list:\n    - schema: cangjie5\n"},
        {"my.schema.yaml", "schema:\n  schema_id: my\n"},
        {"my.dict.yaml", "---\nname: my\n...\n"},
        {"custom_phrase.txt", "你好\tnh\t1\n"},
        {"installation.yaml", "installation_id: \"abc\"\n"},
        {"user.yaml", "var:\n  previously_selected_schema: cangjie5\n"},
        {"notes.txt", "mine\n"},
        {"cn_dicts/base.dict.yaml", "---\nname: base\n...\n"},
        {"trash/old.yaml", "old\n"},
        {"luna_pinyin.userdb/CURRENT", "live\n"},
        {"sync/abc/luna_pinyin.userdb.txt", "# snapshot\n"},
        {"sync/abc/default.custom.yaml", "patch: {}\n"},
        {"build/default.yaml", "built\n"},
        {".git/config", "[core]\n"},
    };
    for (const auto& [name, text] : files) test::writeFile(user / name, text);
    const TOVIPaths paths(user);

    const auto archive = WorkspaceAdoption::backUpIfForeign(paths, march1);
    ASSERT_TRUE(archive);
    // Kept with TOVI's data, never inside the frontend's folder.
    EXPECT_EQ(archive->parent_path(), dir / "data/tovi/backups");
    EXPECT_FALSE(fs::exists(dir / "data/fcitx5/Backups"));
    // The name is a fixed prefix plus the stamp of the time passed in, not of the clock.
    EXPECT_EQ(archive->filename().string(), "接管前自动备份 " + BackupManager::stamp(march1) + ".tovibackup");
    // The notice has to give the full path, as the archive lies outside the folder it was made
    // from.
    EXPECT_NE(WorkspaceAdoption::notice(paths, *archive).find(archive->string()), std::string::npos);

    // It opens as a backup and holds every file a program may change, as it
    // was; not the build, the live user dictionary or the hidden folder.
    const BackupManager backups(paths, dir / "stats");
    // Opening gives a manifest with the member names and a content folder to read them from; the
    // members of the RIME folder stand under "rime/".
    const auto opened = backups.open(*archive);
    std::map<std::string, std::string> held;
    for (const auto& [member, hash] : opened.manifest.files) held[member] = test::readFile(opened.content / member);
    std::map<std::string, std::string> expected;
    for (const auto& [name, text] : files)
        if (!name.starts_with("build/") && !name.starts_with(".git/") && !name.starts_with("luna_pinyin.userdb/"))
            expected["rime/" + name] = text;
    // Comparing whole maps finds a member too many as well as one missing or altered.
    EXPECT_EQ(held, expected);
    EXPECT_EQ(opened.manifest.contents, BackupManager::Contents::wholeFolder);
    BackupManager::close(opened);

    // Nothing of the user's changed; the "tovi" folder marks the folder as taken over.
    for (const auto& [name, text] : files) EXPECT_EQ(test::readFile(user / name), text) << name;
    EXPECT_TRUE(fs::is_directory(paths.toviDir()));
    // The first call made the "tovi" folder, so the second finds nothing foreign and returns no
    // path. The count below shows that it left no archive behind either.
    EXPECT_EQ(WorkspaceAdoption::backUpIfForeign(paths, march1), std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data/tovi/backups"), fs::directory_iterator()), 1);
}

TEST_F(WorkspaceAdoptionTest, ASecondTakeoverInTheSameSecondKeepsTheFirstArchive) {
    const TOVIPaths paths(ibus);
    test::writeFile(ibus / "user.yaml", "first\n");
    const auto first = WorkspaceAdoption::backUpIfForeign(paths, march1);
    ASSERT_TRUE(first);
    // The bytes are kept for comparison, since a second archive written over the first would still
    // leave a file under that name.
    const std::string firstBytes = test::readFile(*first);
    // The folder is given back to the frontend alone, and taken over again.
    fs::remove_all(paths.toviDir());
    // The changed text tells the two archives apart when the second is opened.
    test::writeFile(ibus / "user.yaml", "second\n");

    const auto second = WorkspaceAdoption::backUpIfForeign(paths, march1);
    ASSERT_TRUE(second);
    // Both takeovers have the same stamp, so the second gets " 2" before the extension instead of
    // replacing the first.
    EXPECT_EQ(second->filename().string(), "接管前自动备份 " + BackupManager::stamp(march1) + " 2.tovibackup");
    EXPECT_EQ(test::readFile(*first), firstBytes);
    const BackupManager backups(paths, dir / "stats");
    const auto opened = backups.open(*second);
    EXPECT_EQ(test::readFile(opened.content / "rime/user.yaml"), "second\n");
    BackupManager::close(opened);
}

TEST_F(WorkspaceAdoptionTest, RestoringTheArchivePutsBackWhatTheTakeoverChanged) {
    const fs::path user = fcitx;
    const std::map<std::string, std::string> original{
        {"default.custom.yaml", "patch:\n  menu/page_size: 7\n"},
        {"user.yaml", "var:\n  previously_selected_schema: cangjie5\n"},
        {"installation.yaml", "installation_id: \"abc\"\n"},
        {"cn_dicts/base.dict.yaml", "---\nname: base\n...\n"},
        {"sync/abc/default.custom.yaml", "patch: {}\n"},
    };
    for (const auto& [name, text] : original) test::writeFile(user / name, text);
    // Stands apart from the map because the archive leaves the build out, so it can't be expected
    // back after the restore.
    test::writeFile(user / "build/default.yaml", "built by the frontend\n");
    const TOVIPaths paths(user);
    const auto archive = WorkspaceAdoption::backUpIfForeign(paths, march1);
    ASSERT_TRUE(archive);

    // What TOVI's first writes and deploys do to the folder.
    fs::create_directories(paths.importedDir());
    // Moves the user's patch away; the loop below then writes a new file under the old name. The
    // restore has to undo both the move and the new content.
    fs::rename(user / "default.custom.yaml", paths.importedDir() / "default.custom.yaml");
    for (const auto& [name, text] : original) test::writeFile(user / name, "# changed by TOVI\n");
    test::writeFile(user / "tovi/generated/default.yaml", "patch: {}\n");
    test::writeFile(user / "tovi.yaml", "added\n");
    test::writeFile(user / "build/default.yaml", "built by TOVI\n");

    const BackupManager backups(paths, dir / "stats");
    // restore() first archives the folder as it stands now and returns the path of that archive,
    // which is opened further down.
    const fs::path automatic = backups.restore(backups.open(*archive), march1);

    for (const auto& [name, text] : original) EXPECT_EQ(test::readFile(user / name), text) << name;
    // The archive has nothing for these two folders, so the restore empties them, unlike
    // "tovi.yaml" in the top folder, which stays. Were the patch left in the imported folder, it
    // would be there twice. The folders themselves must still exist, as is_empty() fails on a
    // missing one.
    EXPECT_TRUE(fs::is_empty(paths.generatedDir()));
    EXPECT_TRUE(fs::is_empty(paths.importedDir()));
    // What the archive doesn't hold stays: the build is the next deploy's.
    EXPECT_EQ(test::readFile(user / "build/default.yaml"), "built by TOVI\n");
    EXPECT_EQ(test::readFile(user / "tovi.yaml"), "added\n");

    // The automatic backup before the restore is a whole folder's too.
    const auto before = backups.open(automatic);
    EXPECT_EQ(before.manifest.contents, BackupManager::Contents::wholeFolder);
    EXPECT_EQ(test::readFile(before.content / "rime/user.yaml"), "# changed by TOVI\n");
    // Generated files are in it as well, so it records the state just before the restore in full.
    EXPECT_TRUE(before.manifest.files.contains("rime/tovi/generated/default.yaml"));
    BackupManager::close(before);
}

TEST_F(WorkspaceAdoptionTest, AFailedBackupLeavesTheFolderForeign) {
    const fs::path user = ibus;
    test::writeFile(user / "installation.yaml", "installation_id: \"abc\"\n");
    // The backup folder can't be made: a file stands in its place.
    test::writeFile(dir / "data/tovi/backups", "not a folder\n");

    // Which exception comes is left open; what matters is that the failure isn't swallowed.
    EXPECT_ANY_THROW(WorkspaceAdoption::backUpIfForeign(TOVIPaths(user), march1));
    // The marker may be made only once the archive exists. If it were made earlier, a failed
    // backup would leave the folder looking taken over, and the next attempt would return without
    // archiving anything.
    EXPECT_FALSE(fs::exists(user / "tovi"));
    EXPECT_TRUE(WorkspaceAdoption::isForeign(TOVIPaths(user)));
}

// The learned words live in the user dictionaries, which only librime reads:
// with no frontend running, the writer given brings their snapshots up to date
// before the archive is made, and the archive holds them. A folder without
// user dictionaries needs none.
TEST_F(WorkspaceAdoptionTest, TheUserDictionariesSnapshotsAreWrittenBeforeTheArchive) {
    // The address leads to no socket, so a frontend running in the session of whoever runs the
    // tests can't be found over the bus and change the outcome.
    const test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    for (const bool dictionary : {true, false}) {
        SCOPED_TRACE(dictionary ? "a user dictionary" : "none");
        // Removes the marker of the round before along with the folder; the next line removes its
        // archive. Both rounds therefore start from a foreign folder.
        fs::remove_all(fcitx);
        fs::remove_all(dir / "data/tovi");
        test::writeFile(fcitx / "installation.yaml", "installation_id: \"abc\"\n");
        test::writeFile(fcitx / "sync/abc/luna_pinyin.userdb.txt", "old\n");
        // The "luna_pinyin.userdb" folder is all that differs between the rounds, so it alone
        // decides whether the writer is called.
        if (dictionary) test::writeFile(fcitx / "luna_pinyin.userdb/CURRENT", "live\n");
        int calls = 0;
        const auto archive = WorkspaceAdoption::backUpIfForeign(TOVIPaths(fcitx), march1, [&](const TOVIPaths& paths) {
            ++calls;
            // While the writer runs the folder must not be marked yet, for the archive is still to
            // come.
            EXPECT_FALSE(fs::exists(paths.toviDir()));
            test::writeFile(paths.userDataDir / "sync/abc/luna_pinyin.userdb.txt", "fresh\n");
        });
        ASSERT_TRUE(archive);
        EXPECT_EQ(calls, dictionary ? 1 : 0);
        const BackupManager backups(TOVIPaths(fcitx), dir / "stats");
        const auto opened = backups.open(*archive);
        // "fresh" can be in the archive only if the writer ran before the files were packed.
        // Without a user dictionary the old snapshot goes in as it is.
        EXPECT_EQ(test::readFile(opened.content / "rime/sync/abc/luna_pinyin.userdb.txt"), dictionary ? "fresh\n" : "old\n");
        BackupManager::close(opened);
    }
}

// Snapshots in a sync folder the user keeps outside the frontend's folder hold
// the learned words as well: the archive takes this installation's, where
// they would lie in the folder's own sync folder.
TEST_F(WorkspaceAdoptionTest, ThisInstallationsSnapshotsInASyncFolderElsewhereAreTaken) {
    const fs::path elsewhere = dir / "cloud/rime-sync";
    // The two entries together lead to the snapshots: sync_dir gives the folder and
    // installation_id the subfolder, here "cloud/rime-sync/abc".
    const std::string record = "installation_id: \"abc\"\nsync_dir: \"" + elsewhere.string() + "\"\n";
    test::writeFile(fcitx / "installation.yaml", record);
    // Has the same name as a snapshot in the other folder. Both would land on one member, and the
    // one from the chosen sync folder must win.
    test::writeFile(fcitx / "sync/abc/luna_pinyin.userdb.txt", "stale\n");
    test::writeFile(elsewhere / "abc/luna_pinyin.userdb.txt", "current\n");
    test::writeFile(elsewhere / "abc/cangjie5.userdb.txt", "current too\n");
    // Lies beside the snapshots but isn't one, so it is left out, as is the file of the other
    // installation below.
    test::writeFile(elsewhere / "abc/default.custom.yaml", "patch: {}\n");
    test::writeFile(elsewhere / "other-machine/luna_pinyin.userdb.txt", "theirs\n");

    const auto archive = WorkspaceAdoption::backUpIfForeign(TOVIPaths(fcitx), march1);
    ASSERT_TRUE(archive);
    const BackupManager backups(TOVIPaths(fcitx), dir / "stats");
    const auto opened = backups.open(*archive);
    std::map<std::string, std::string> held;
    for (const auto& [member, hash] : opened.manifest.files) held[member] = test::readFile(opened.content / member);
    // A snapshot at "abc/cangjie5.userdb.txt" in the outside folder becomes
    // "rime/sync/abc/cangjie5.userdb.txt". The installation.yaml is archived unchanged and still
    // names the outside folder.
    EXPECT_EQ(held, (std::map<std::string, std::string>{
                        {"rime/installation.yaml", record},
                        {"rime/sync/abc/luna_pinyin.userdb.txt", "current\n"},
                        {"rime/sync/abc/cangjie5.userdb.txt", "current too\n"},
                    }));
    BackupManager::close(opened);
}
