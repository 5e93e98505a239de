#include "TOVICore/Maintenance/WorkspaceAdoption.h"

#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

const Date march1 = *parseISO8601("2025-03-01T06:05:09Z");

// The frontends' RIME folders lie in the test's own data and configuration folders.
class WorkspaceAdoptionTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (dir / "config").string()};
    fs::path fcitx = dir / "data/fcitx5/rime";
    fs::path ibus = dir / "config/ibus/rime";
};

} // namespace

TEST_F(WorkspaceAdoptionTest, OnlyAFrontendsRimeFolderWithContentAndWithoutToviFolderIsForeign) {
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
        fs::remove_all(dir / "data");
        fs::remove_all(dir / "config");
        fs::remove_all(dir / "other");
        for (const std::string file : c.files) {
            if (file.empty() || file.ends_with("/")) fs::create_directories(c.folder / file);
            else test::writeFile(c.folder / file, "x\n");
        }
        EXPECT_EQ(WorkspaceAdoption::isForeign(TOVIPaths(c.folder)), c.foreign);
    }
}

TEST_F(WorkspaceAdoptionTest, BacksUpAForeignFolderOnceBeforeAnythingChanges) {
    const fs::path user = fcitx;
    const std::vector<std::pair<std::string, std::string>> files{
        {"cangjie5.custom.yaml", "patch:\n  menu/page_size: 9\n"},
        {"my.schema.yaml", "schema:\n  schema_id: my\n"},
        {"my.dict.yaml", "---\nname: my\n...\n"},
        {"custom_phrase.txt", "你好\tnh\t1\n"},
        {"installation.yaml", "installation_id: \"abc\"\n"},
        {"luna_pinyin.userdb/CURRENT", "live\n"},
        {"sync/abc/luna_pinyin.userdb.txt", "# snapshot\n"},
        {"build/default.yaml", "built\n"},
    };
    for (const auto& [name, text] : files) test::writeFile(user / name, text);
    const TOVIPaths paths(user);

    const auto archive = WorkspaceAdoption::backUpIfForeign(paths, march1);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->parent_path(), dir / "data/fcitx5/Backups");
    EXPECT_EQ(archive->filename().string(), "接管前自动备份 " + BackupManager::stamp(march1) + ".tovibackup");
    EXPECT_NE(WorkspaceAdoption::notice(paths, *archive).find(archive->string()), std::string::npos);

    // An ordinary backup: it opens, and holds what the backup takes of a workspace.
    const BackupManager backups(paths, dir / "stats");
    const auto opened = backups.open(*archive);
    for (const char* member : {"rime/my.schema.yaml", "rime/my.dict.yaml", "rime/custom_phrase.txt",
                               "rime/sync/abc/luna_pinyin.userdb.txt"})
        EXPECT_TRUE(opened.manifest.files.contains(member)) << member;
    BackupManager::close(opened);

    // Nothing of the user's changed; the "tovi" folder marks the folder as taken over.
    for (const auto& [name, text] : files) EXPECT_EQ(test::readFile(user / name), text) << name;
    EXPECT_TRUE(fs::is_directory(paths.toviDir()));
    EXPECT_EQ(WorkspaceAdoption::backUpIfForeign(paths, march1), std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data/fcitx5/Backups"), fs::directory_iterator()), 1);
}

TEST_F(WorkspaceAdoptionTest, AFailedBackupLeavesTheFolderForeign) {
    const fs::path user = ibus;
    test::writeFile(user / "installation.yaml", "installation_id: \"abc\"\n");
    // The backup folder can't be made: a file stands in its place.
    test::writeFile(dir / "config/ibus/Backups", "not a folder\n");

    EXPECT_ANY_THROW(WorkspaceAdoption::backUpIfForeign(TOVIPaths(user), march1));
    EXPECT_FALSE(fs::exists(user / "tovi"));
    EXPECT_TRUE(WorkspaceAdoption::isForeign(TOVIPaths(user)));
}
