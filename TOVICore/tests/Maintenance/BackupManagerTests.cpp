/*
 * Tests what a backup takes in and how its archive is written. Two tables run single names through
 * the member rule, one for each kind of contents. The archive tests fill a temporary workspace,
 * call create with a fixed moment, and compare the returned manifest with the source files, the
 * zip entries or the reopened archive. The name lists are compared in order, so expected names
 * have to be sorted too. A refused create is judged by its error kind and by leaving no archive
 * and no temporary items.
 */
#include "TOVICore/Maintenance/BackupManager.h"

#include "TOVICore/Support/SHA256.h"
#include "TOVICore/tests/Maintenance/BackupWorkspace.h"
#include "TOVICore/tests/ZipWriter.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// A fixed moment lets names and manifest text be compared literally. The result is dereferenced
// unchecked, so the text must stay a parsable timestamp.
const Date march1 = *parseISO8601("2025-03-01T06:05:09Z");

// A std::map iterates in key order, so the list comes out sorted and matches just a list sorted
// the same way.
std::vector<std::string> keys(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    return names;
}

} // namespace

TEST(BackupManager, MemberRule) {
    // Near misses stand beside accepted names. Under rime/sync exactly one folder must lie
    // between: abc/a.userdb.txt passes, a.userdb.txt and a/b/c.userdb.txt don't. BUILD, x.LOCK and
    // a.UserDB are refused whatever their case, while rime/Tovi/x passes because the tovi folder
    // is matched by exact case.
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"stats/2025-03-01.json", true},       {"stats/Activity/a.json", true},
        {"stats", false},                      {"rime/tovi/features.json", true},
        {"rime/tovi/features.json/x", false},  {"rime/tovi/generated/a.yaml", true},
        {"rime/tovi/generated", false},        {"rime/tovi/packages/a/b.json", true},
        {"rime/tovi/packages.json", false},    {"rime/tovi/cache/x", false},
        {"rime/tovi", false},                  {"rime/sync/abc/a.userdb.txt", true},
        {"rime/sync/abc/a.txt", false},        {"rime/sync/a.userdb.txt", false},
        {"rime/sync/a/b/c.userdb.txt", false}, {"rime/build/default.yaml", false},
        {"rime/trash/x", false},               {"rime/cn_dicts/x.dict.yaml", true},
        {"rime/en_dicts/x", true},             {"rime/lua/build/x.lua", false},
        {"rime/logs/x", false},                {"rime/default.yaml", true},
        {"rime/symbols_v.yaml", true},         {"rime/installation.yaml", false},
        {"rime/user.yaml", false},             {"rime/en.gram", false},
        {"rime/lua/BUILD/x.lua", false},       {"rime/lock/x", false},
        {"rime/x.LOCK/y", false},              {"rime/a.UserDB/x", false},
        {"rime/.hidden/x", false},             {"rime/lua/.x", false},
        {"rime/luna.schema.yaml", true},       {"rime/a.dict.yaml", true},
        {"rime/rime.lua", true},               {"rime/custom_phrase.txt", true},
        {"rime/my_custom_phrase_2.txt", true}, {"rime/default.custom.yaml", true},
        {"rime/notes.txt", true},              {"rime/opencc/t2s.json", true},
        {"rime//x", false},                    {"/rime/x", false},
        {"rime/a\\b/c", false},                {"rime/../x", false},
        {"other/x", false},                    {"rime/Tovi/x", true},
    };
    for (const auto& item : cases) EXPECT_EQ(BackupManager::isAllowedFile(item.path), item.allowed) << item.path;
    // The length is given because a plain C string would end at the zero byte and the rule would
    // see just rime/a. The ten bytes are rime/ (5), a, the zero byte, b, / and c.
    EXPECT_FALSE(BackupManager::isAllowedFile(std::string("rime/a\0b/c", 10)));
}

TEST(BackupManager, MemberRuleOfAWholeFolder) {
    // Every other file below "rime/" too, and never a way out, into a build
    // folder, a live user dictionary, a hidden item or the "tovi" folder's
    // other entries.
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"rime/default.custom.yaml", true},    {"rime/user.yaml", true},
        {"rime/installation.yaml", true},      {"rime/notes.txt", true},
        {"rime/trash/x", true},                {"rime/cn_dicts/x.dict.yaml", true},
        {"rime/sync/abc/default.yaml", true},  {"rime/sync/a/b/c.txt", true},
        {"rime/luna.schema.yaml", true},       {"rime/tovi/generated/a.yaml", true},
        {"stats/2025-03-01.json", true},       {"rime/tovi/packages.json", false},
        {"rime/tovi", false},                  {"rime/build/default.yaml", false},
        {"rime/lua/Build/x.lua", false},       {"rime/a.userdb/CURRENT", false},
        {"rime/a.userdb", false},              {"rime/x.lock", false},
        {"rime/.git/config", false},           {"rime/.hidden", false},
        {"rime/../x", false},                  {"rime//x", false},
        {"/rime/x", false},                    {"rime", false},
        {"rime/a\\b", false},                {"other/x", false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(BackupManager::isAllowedFile(item.path, BackupManager::Contents::wholeFolder), item.allowed)
            << item.path;
}

TEST(BackupManager, AWholeFolderTakesEveryFileButTheBuildLiveDictionariesHiddenItemsAndLinks) {
    const test::BackupWorkspace workspace;
    const fs::path archive = workspace.root() / "whole.tovibackup";
    const auto manifest =
        workspace.manager().create(archive, false, std::nullopt, march1, BackupManager::Contents::wholeFolder);

    std::vector<std::string> expected;
    for (const std::string& member : test::BackupWorkspace::expectedMembers())
        if (!member.starts_with("stats/")) expected.push_back(member);
    // An ordinary backup leaves these eight out. None may already be in the shared list, since
    // manifest keys are unique and a repeat would break the comparison. The name rule accepts
    // rime/default.custom.yaml for either kind, so create chooses more narrowly than
    // isAllowedFile.
    for (const char* member : {"rime/default.custom.yaml", "rime/installation.yaml", "rime/logs/rime.tovi.INFO",
                               "rime/sync/abc/deep/x.userdb.txt", "rime/sync/abc/installation.yaml",
                               "rime/sync/top.userdb.txt", "rime/trash/old.txt", "rime/user.yaml"})
        expected.push_back(member);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys(manifest.files), expected);
    EXPECT_EQ(manifest.contents, BackupManager::Contents::wholeFolder);

    // The manifest says so, and an ordinary backup's doesn't.
    const auto opened = workspace.manager().open(archive);
    EXPECT_EQ(opened.manifest, manifest);
    // Comparing Manifest objects says nothing about the key's spelling on disk, so the raw JSON is
    // read as well. This has to come before close, which removes the extracted files.
    const auto written = nlohmann::json::parse(test::readFile(opened.content / "manifest.json"));
    EXPECT_EQ(written.value("contents", ""), "wholeFolder");
    BackupManager::close(opened);
    EXPECT_FALSE(workspace.manager().create(archive, false, std::nullopt, march1).toJSON().contains("contents"));
}

TEST(BackupManager, NamesCarryTheLocalTime) {
    {
        test::ScopedEnv zone("TZ", "Asia/Shanghai");
        // The C library may keep the old zone until told to read TZ again. Shanghai is eight hours
        // ahead of UTC, so 06:05:09Z becomes 14.05.09, with dots in place of colons.
        tzset();
        EXPECT_EQ(BackupManager::stamp(march1), "2025-03-01 14.05.09");
        EXPECT_EQ(BackupManager::suggestedName(march1), "托维输入法备份 2025-03-01 14.05.09.tovibackup");
    }
    // Called after the inner scope, once zone has given TZ its former value back, so that later
    // tests in this process don't go on in Shanghai time.
    tzset();
}

TEST(BackupManager, TakesExactlyTheAllowedMembersWithTheirHashes) {
    test::BackupWorkspace workspace;
    const fs::path archive = workspace.root() / "backup.tovibackup";
    const auto manifest = workspace.manager().create(archive, true, "1.4.0", march1);

    EXPECT_EQ(keys(manifest.files), test::BackupWorkspace::expectedMembers());
    for (const auto& [member, hash] : manifest.files) {
        // The prefix is cut by length to get from member to source: stats/ has six characters and
        // rime/ five, so rime/rime.lua is hashed from rime.lua in the user folder.
        const fs::path source = member.starts_with("stats/") ? workspace.stats() / member.substr(6)
                                                             : workspace.user() / member.substr(5);
        EXPECT_EQ(hash, SHA256::ofFile(source)) << member;
    }
    EXPECT_EQ(manifest.settingsCount(), 8);
    EXPECT_EQ(manifest.phraseCount(), 2);
    EXPECT_EQ(manifest.frequencyCount(), 1);
    EXPECT_EQ(manifest.statsCount(), 2);
    EXPECT_EQ(manifest.appVersion, "1.4.0");
    EXPECT_EQ(manifest.directories, BackupManager::replacementDirectories());

    std::vector<std::string> folders;
    std::map<std::string, std::string> files;
    for (const auto& [name, contents] : test::zipEntries(archive)) {
        if (name.ends_with("/")) folders.push_back(name);
        else files[name] = contents;
    }
    // The manifest doesn't list itself, so it is added to the expectation by hand.
    std::vector<std::string> expectedFiles{"TOVI Backup/manifest.json"};
    for (const std::string& member : test::BackupWorkspace::expectedMembers()) expectedFiles.push_back("TOVI Backup/" + member);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(keys(files), expectedFiles);
    for (const std::string folder : {"TOVI Backup/", "TOVI Backup/rime/tovi/generated/", "TOVI Backup/rime/tovi/imported/",
                                     "TOVI Backup/rime/tovi/subscriptions/"})
        EXPECT_TRUE(test::contains(folders, folder)) << folder;
    EXPECT_EQ(BackupManager::Manifest::fromJSON(nlohmann::json::parse(files["TOVI Backup/manifest.json"])), manifest);
    // Parsing would hide the layout, so the raw text is searched: slashes are written with a
    // backslash before them, and a colon has a space on both sides.
    EXPECT_NE(files["TOVI Backup/manifest.json"].find("\"rime\\/custom_phrase.txt\""), std::string::npos);
    EXPECT_NE(files["TOVI Backup/manifest.json"].find("\"created\" : \"2025-03-01T06:05:09Z\""), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST(BackupManager, AnEmptyWorkspaceGivesTheManifestAndTheThreeFolders) {
    test::BackupWorkspace workspace;
    test::TempDir empty;
    const fs::path archive = workspace.root() / "empty.tovibackup";
    const auto manifest = BackupManager(TOVIPaths(empty.path()), workspace.stats()).create(archive, false, std::nullopt, march1);
    EXPECT_TRUE(manifest.files.empty());
    EXPECT_FALSE(manifest.includesStats);
    EXPECT_EQ(manifest.settingsCount() + manifest.phraseCount() + manifest.frequencyCount() + manifest.statsCount(), 0);
    std::vector<std::string> names;
    for (const auto& entry : test::zipEntries(archive)) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    // The three replacement folders are entries even when nothing is in them, together with their
    // parents: six folders and the manifest. They can't be dropped as empty, because open refuses
    // an archive without rime/tovi/generated.
    EXPECT_EQ(names, (std::vector<std::string>{"TOVI Backup/", "TOVI Backup/manifest.json", "TOVI Backup/rime/",
                                               "TOVI Backup/rime/tovi/", "TOVI Backup/rime/tovi/generated/",
                                               "TOVI Backup/rime/tovi/imported/", "TOVI Backup/rime/tovi/subscriptions/"}));
}

TEST(BackupManager, ALinkedToviFolderContributesNothing) {
    test::BackupWorkspace workspace;
    // The moved files stay readable through the link, so a walk that followed it would list them.
    fs::rename(workspace.user() / "tovi", workspace.root() / "elsewhere");
    fs::create_symlink(workspace.root() / "elsewhere", workspace.user() / "tovi");
    for (const auto& [member, source] : workspace.manager().plan(false)) EXPECT_FALSE(member.starts_with("rime/tovi/")) << member;
}

TEST(BackupManager, AutomaticBackupsGoToTOVIsDataFolderWhicheverTheWorkspace) {
    const test::ScopedEnv home("HOME", "/home/me");
    // With XDG_DATA_HOME unset the data folder falls back to .local/share below HOME, so both
    // variables are pinned to make the answer independent of the machine.
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    for (const char* workspace : {"/home/me/.local/share/fcitx5/rime", "/home/me/.config/ibus/rime/", "/w/Rime"})
        EXPECT_EQ(BackupManager(TOVIPaths(workspace), "/s").safetyDirectory, "/home/me/.local/share/tovi/backups");
    EXPECT_EQ(BackupManager(TOVIPaths("/w/Rime"), "/s", "/elsewhere").safetyDirectory, "/elsewhere");
}

TEST(BackupManager, ABackupItsOpeningWouldRefuseIsNotMade) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> fill;
    } cases[] = {
        // One byte past the limit in a sparse file: nothing of it is written.
        {"bytes",
         [](const fs::path& user) {
             test::writeFile(user / "big.dict.yaml", "");
             fs::resize_file(user / "big.dict.yaml", BackupManager::maximumBytes + 1);
         }},
        {"members",
         [](const fs::path& user) {
             // The bound is inclusive, so one file more than the limit is written: with 20000,
             // indices 0 to 20000 make 20001.
             for (size_t index = 0; index <= BackupManager::maximumMembers; ++index)
                 test::writeFile(user / "cn_dicts" / (std::to_string(index) + ".dict.yaml"), "");
         }},
    };
    for (const auto& [name, fill] : cases) {
        SCOPED_TRACE(name);
        test::BackupWorkspace workspace;
        fill(workspace.user());
        // big.dict.yaml and the names in cn_dicts are accepted by either member rule, so it is the
        // limit that refuses the backup in both rounds.
        for (const auto contents : {BackupManager::Contents::workspaceData, BackupManager::Contents::wholeFolder}) {
            const fs::path archive = workspace.root() / "too-large.tovibackup";
            try {
                workspace.manager().create(archive, false, std::nullopt, march1, contents);
                ADD_FAILURE() << "made";
            } catch (const BackupManager::BackupError& error) {
                EXPECT_EQ(error.kind(), BackupManager::BackupError::Kind::resourceLimit);
                EXPECT_EQ(error.description(), "备份超过限制（最多 20000 个成员、展开后最多 512 MB）");
            }
            EXPECT_FALSE(fs::exists(archive));
            EXPECT_TRUE(workspace.temporaryItems().empty());
        }
    }
}
