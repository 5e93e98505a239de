/*
 * Tests putting a backup back, with its undo, its refusals and the file modes, and ends with
 * creation on a full disk. The fixture saves a fresh workspace; a test then changes the workspace
 * and passes the opened archive to restore. restore checks the targets, saves the present state as
 * an automatic backup, then replaces files, and it removes the opened archive's staging whether or
 * not it succeeds. A failure while replacing has to bring back the state from just before the
 * call.
 */
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Support/DiskFullError.h"

#include "TOVICore/tests/Maintenance/BackupWorkspace.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace tovi;
namespace fs = std::filesystem;
using BackupError = BackupManager::BackupError;

namespace {

const Date march1 = *parseISO8601("2025-03-01T06:05:09Z");

// Directory iteration has no fixed order, so the names are sorted before being compared.
// Subfolders are named but not entered.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BackupRestoreTest : public ::testing::Test {
protected:
    // Runs after the members are made and before the test body, so the archive holds the workspace
    // without the body's changes.
    void SetUp() override { manager.create(archive, true, std::nullopt, march1); }

    test::BackupWorkspace workspace;
    const BackupManager manager = workspace.manager();
    const fs::path archive = workspace.root() / "saved.tovibackup";
};

} // namespace

TEST_F(BackupRestoreTest, BringsTheListedFilesBackAndReplacesTheThreeFoldersWhole) {
    const fs::path user = workspace.user();
    test::writeFile(user / "custom_phrase.txt", "changed\n");
    fs::remove(user / "rime.lua");
    // Two added files fare differently: this one lies outside the three replaced folders and
    // stays, while extra.custom.yaml disappears because tovi/imported is replaced whole.
    test::writeFile(user / "added.schema.yaml", "schema:\n  schema_id: added\n");
    test::writeFile(user / "tovi/imported/extra.custom.yaml", "patch: {}\n");
    fs::remove(user / "tovi/generated/default.yaml");
    test::writeFile(workspace.stats() / "2025-03-01.json", "{}");
    // This day isn't in the archive. The statistics folder isn't replaced whole, so the file has
    // to survive.
    test::writeFile(workspace.stats() / "2025-03-02.json", "{}");

    const fs::path automatic = manager.restore(manager.open(archive), march1);

    EXPECT_EQ(test::readFile(user / "custom_phrase.txt"), "你好\tnh\t1\n");
    EXPECT_EQ(test::readFile(user / "rime.lua"), "-- lua\n");
    EXPECT_EQ(test::readFile(user / "added.schema.yaml"), "schema:\n  schema_id: added\n");
    EXPECT_EQ(namesIn(user / "tovi/imported"), std::vector<std::string>{"default.custom.yaml"});
    EXPECT_EQ(namesIn(user / "tovi/generated"), std::vector<std::string>{"default.yaml"});
    EXPECT_EQ(namesIn(user / "tovi/subscriptions"), std::vector<std::string>{"words.txt"});  // no fingerprint
    EXPECT_EQ(test::readFile(workspace.stats() / "2025-03-01.json"), "{\"words\":{}}");
    EXPECT_TRUE(fs::exists(workspace.stats() / "2025-03-02.json"));

    EXPECT_EQ(automatic, workspace.safety() / ("恢复前自动备份 " + BackupManager::stamp(march1) + ".tovibackup"));
    EXPECT_EQ(namesIn(workspace.safety()), std::vector<std::string>{automatic.filename().string()});
    EXPECT_TRUE(workspace.temporaryItems().empty());

    // The automatic backup holds the state before the restore.
    const auto before = manager.open(automatic);
    EXPECT_EQ(test::readFile(before.content / "rime/custom_phrase.txt"), "changed\n");
    EXPECT_TRUE(before.manifest.files.contains("rime/tovi/imported/extra.custom.yaml"));
    BackupManager::close(before);
}

TEST_F(BackupRestoreTest, TwoRestoresInOneSecondKeepTwoAutomaticBackups) {
    const fs::path first = manager.restore(manager.open(archive), march1);
    // The same moment gives the same stamp, so the second name gets the suffix 2 instead of
    // overwriting the first backup.
    const fs::path second = manager.restore(manager.open(archive), march1);
    const std::string stamp = BackupManager::stamp(march1);
    EXPECT_EQ(first.filename(), "恢复前自动备份 " + stamp + ".tovibackup");
    EXPECT_EQ(second.filename(), "恢复前自动备份 " + stamp + " 2.tovibackup");
    EXPECT_EQ(namesIn(workspace.safety()).size(), 2u);
}

TEST_F(BackupRestoreTest, AFailurePartWayIsUndoneCompletely) {
    const fs::path user = workspace.user();
    test::writeFile(user / "custom_phrase.txt", "changed\n");
    test::writeFile(user / "tovi/imported/extra.custom.yaml", "patch: {}\n");
    fs::remove_all(user / "opencc");
    // A plain file where opencc has to be a folder makes writing its members fail. It isn't a
    // link, so the target check lets it through and the failure comes after the automatic backup
    // was made.
    test::writeFile(user / "opencc", "a file where the backup has a folder");
    // Taken after the changes above: undoing means returning to this state, not to the archive's.
    const auto userBefore = test::BackupWorkspace::snapshot(user);
    const auto statsBefore = test::BackupWorkspace::snapshot(workspace.stats());

    try {
        manager.restore(manager.open(archive), march1);
        ADD_FAILURE() << "the restore went through";
    } catch (const BackupError& error) {
        ADD_FAILURE() << error.description();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::not_a_directory)) << error.what();
    }
    EXPECT_EQ(test::BackupWorkspace::snapshot(user), userBefore);
    EXPECT_EQ(test::BackupWorkspace::snapshot(workspace.stats()), statsBefore);
    EXPECT_EQ(namesIn(workspace.safety()).size(), 1u);  // the automatic backup, no set-aside folder
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST_F(BackupRestoreTest, RefusesTargetsBehindLinksBeforeChangingAnything) {
    const fs::path user = workspace.user();
    // Writing through the link would change phrases.txt outside the user folder, so restore has to
    // refuse it rather than follow it.
    fs::rename(user / "custom_phrase.txt", workspace.root() / "phrases.txt");
    fs::create_symlink(workspace.root() / "phrases.txt", user / "custom_phrase.txt");
    const auto before = test::BackupWorkspace::snapshot(user);
    try {
        manager.restore(manager.open(archive), march1);
        ADD_FAILURE() << "restored through a link";
    } catch (const BackupError& error) {
        EXPECT_EQ(error, BackupError::unsafePath((user / "custom_phrase.txt").string()));
    }
    EXPECT_EQ(test::BackupWorkspace::snapshot(user), before);
    // No safety folder means the targets were checked before an automatic backup was started.
    EXPECT_FALSE(fs::exists(workspace.safety()));
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST(BackupTarget, StaysInsideItsRootWithoutLinks) {
    test::TempDir dir;
    fs::create_directories(dir / "user/tovi");
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside", dir / "user/linked");
    fs::create_symlink(dir / "user", dir / "alias");
    const struct {
        fs::path target;
        // Links matter below the root, not at it: alias is itself a link and is accepted as a
        // root, while user/linked is refused both as the target and as a parent. A target that
        // doesn't exist yet passes, but the root itself is refused.
        fs::path root;
        bool safe;
    } cases[] = {
        {dir / "user/tovi/generated", dir / "user", true},
        {dir / "user/new/deep/file", dir / "user", true},
        {dir / "user/linked/file", dir / "user", false},
        {dir / "user/linked", dir / "user", false},
        {dir / "user/../outside/file", dir / "user", false},
        {dir / "user", dir / "user", false},
        {dir / "alias/tovi/x", dir / "alias", true},
    };
    for (const auto& item : cases) {
        bool safe = true;
        try {
            BackupManager::validateTarget(item.target, item.root);
        } catch (const BackupError& error) {
            safe = false;
            EXPECT_EQ(error, BackupError::unsafePath(item.target.string()));
        }
        EXPECT_EQ(safe, item.safe) << item.target;
    }
}

// Each file comes back with the mode it had in the archive; the files the
// programs write private stay private, whatever the archive says.
TEST(BackupRestore, RestoredFilesKeepTheirModesAndPrivateFilesStayPrivate) {
    test::BackupWorkspace workspace;
    const BackupManager manager = workspace.manager();
    const struct {
        fs::path file;
        fs::perms saved;
        // This differs from saved for snippets.json and the statistics file: 0644 in the archive
        // comes back as 0600. rime.lua keeps its 0644, so the tightening depends on the file.
        fs::perms restored;
    } cases[] = {
        {workspace.user() / "custom_phrase.txt", fs::perms(0640), fs::perms(0640)},
        {workspace.user() / "rime.lua", fs::perms(0644), fs::perms(0644)},
        {workspace.user() / "tovi/generated/default.yaml", fs::perms(0600), fs::perms(0600)},
        {workspace.user() / "tovi/features.json", fs::perms(0600), fs::perms(0600)},
        {workspace.user() / "tovi/snippets.json", fs::perms(0644), fs::perms(0600)},
        {workspace.stats() / "2025-03-01.json", fs::perms(0644), fs::perms(0600)},
    };
    for (const auto& item : cases) fs::permissions(item.file, item.saved);
    const fs::path archive = workspace.root() / "saved.tovibackup";
    manager.create(archive, true, std::nullopt, march1);
    // 0666 matches none of the expected modes, so a file whose mode restore left alone would be
    // noticed.
    for (const auto& item : cases) fs::permissions(item.file, fs::perms(0666));

    manager.restore(manager.open(archive), march1);
    for (const auto& item : cases)
        EXPECT_EQ(fs::status(item.file).permissions() & fs::perms::all, item.restored) << item.file;
}

// A backup written to a full disk says so and names the folder, rather than
// passing on the archiver's "Write error".
TEST(BackupCreation, AFullDiskIsNamedAsSuch) {
    test::BackupWorkspace workspace;
    const fs::path full = workspace.root() / "full";
    fs::create_directories(full);
    // A file system of its own, one megabyte large, can be filled without filling the machine's
    // disk.
    if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    // dd is given no count and so writes until space runs out, which makes a nonzero exit the
    // expected result.
    const std::string fill = "dd if=/dev/zero of='" + (full / "filler").string() + "' bs=4k 2>/dev/null";
    EXPECT_NE(std::system(fill.c_str()), 0);  // dd stops at the full disk
    // Exceptions are caught here so that control reaches the unmount at the end; the workspace
    // would otherwise still hold a mounted file system.
    try {
        workspace.manager().create(full / "saved.tovibackup", true, std::nullopt, march1);
        ADD_FAILURE() << "no error";
    } catch (const DiskFullError& error) {
        EXPECT_EQ(error.description(),
                  "磁盘空间不足：" + full.string() + "。请删除这个磁盘上不需要的文件，腾出一些空间，然后再试一次。");
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    ::umount2(full.c_str(), MNT_DETACH);
}
