#include "TOVICore/Maintenance/OldPlaces.h"

#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

const Date march1 = *parseISO8601("2025-03-01T06:05:09Z");

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Every file below the folder, by its path relative to the folder, with its text.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) files[it->path().lexically_relative(folder).string()] = test::readFile(it->path());
    return files;
}

// A fresh home folder with the XDG variables unset, so every place derives from it.
class OldPlacesTest : public ::testing::Test {
protected:
    test::TempDir home;
    test::ScopedEnv homeEnv{"HOME", home.path().string()};
    test::ScopedEnv dataHome{"XDG_DATA_HOME", std::nullopt};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnv stateHome{"XDG_STATE_HOME", std::nullopt};
    const fs::path data = home / ".local/share/tovi";
    const fs::path logs = home / ".local/state/tovi";
};

} // namespace

TEST_F(OldPlacesTest, OnAFreshHomeNothingIsMovedOrMade) {
    fs::create_directories(home / ".local/share/fcitx5/rime");
    EXPECT_TRUE(OldPlaces::moveAll().empty());
    EXPECT_EQ(filesBelow(home.path()), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(logs));
    EXPECT_FALSE(fs::exists(home / "Library"));
}

// Files in every old place, two of them clashing with files already in the new
// places: everything arrives, both files of a clash are kept, and the old
// folders (~/Library with them, and the frontends' "Backups") are gone.
TEST_F(OldPlacesTest, EveryOldPlaceMovesOnceAndAClashKeepsBothFiles) {
    const std::map<std::string, std::string> old{
        {"Library/Application Support/TOVI/credentials.json", "{\"openai-compatible\":\"sk-old\"}"},
        {"Library/Application Support/TOVI/Stats/2025-03-01.json", "{\"old\":1}"},
        {"Library/Application Support/TOVI/Stats/Activity/2025-03.json", "{}"},
        {"Library/TOVI/Rime/custom_phrase.txt", "你好\tnh\t1\n"},
        {"Library/TOVI/Rime/tovi/features.json", "{}"},
        {"Library/TOVI/Backups/恢复前自动备份 2025-01-01 10.00.00.tovibackup", "a"},
        {"Library/Logs/TOVI/rime.tovi.INFO", "log\n"},
        {".local/share/fcitx5/Backups/接管前自动备份 2025-02-01 10.00.00.tovibackup", "b"},
        {".local/share/fcitx5/Backups/.restore-1234/0", "set aside\n"},
        {".config/ibus/Backups/接管前自动备份 2025-02-02 10.00.00.tovibackup", "c"},
    };
    for (const auto& [path, text] : old) test::writeFile(home / path, text);
    fs::permissions(home / "Library/Application Support/TOVI/credentials.json", fs::perms::owner_read | fs::perms::owner_write);
    test::writeFile(home / ".local/share/fcitx5/rime/user.yaml", "var: {}\n");
    // Already in the new places under the same names.
    test::writeFile(data / "credentials.json", "{\"openai-compatible\":\"sk-new\"}");
    test::writeFile(data / "stats/2025-03-01.json", "{\"new\":1}");

    const std::vector<fs::path> keptAside = OldPlaces::moveAll();

    const fs::path aside = data / "old-places";
    EXPECT_EQ(keptAside, (std::vector<fs::path>{aside / "Library/Application Support/TOVI/Stats/2025-03-01.json",
                                                aside / "Library/Application Support/TOVI/credentials.json"}));
    EXPECT_EQ(filesBelow(data), (std::map<std::string, std::string>{
                                    {"credentials.json", "{\"openai-compatible\":\"sk-new\"}"},
                                    {"stats/2025-03-01.json", "{\"new\":1}"},
                                    {"stats/Activity/2025-03.json", "{}"},
                                    {"rime/custom_phrase.txt", "你好\tnh\t1\n"},
                                    {"rime/tovi/features.json", "{}"},
                                    {"backups/恢复前自动备份 2025-01-01 10.00.00.tovibackup", "a"},
                                    {"backups/接管前自动备份 2025-02-01 10.00.00.tovibackup", "b"},
                                    {"backups/.restore-1234/0", "set aside\n"},
                                    {"backups/接管前自动备份 2025-02-02 10.00.00.tovibackup", "c"},
                                    {"old-places/Library/Application Support/TOVI/credentials.json",
                                     "{\"openai-compatible\":\"sk-old\"}"},
                                    {"old-places/Library/Application Support/TOVI/Stats/2025-03-01.json", "{\"old\":1}"},
                                }));
    EXPECT_EQ(filesBelow(logs), (std::map<std::string, std::string>{{"rime.tovi.INFO", "log\n"}}));
    EXPECT_EQ(modeOf(aside / "Library/Application Support/TOVI/credentials.json"), 0600u);
    EXPECT_EQ(modeOf(aside), 0700u);
    EXPECT_FALSE(fs::exists(home / "Library"));
    EXPECT_FALSE(fs::exists(home / ".local/share/fcitx5/Backups"));
    EXPECT_FALSE(fs::exists(home / ".config/ibus/Backups"));
    EXPECT_TRUE(fs::exists(home / ".local/share/fcitx5/rime/user.yaml"));

    const auto notice = OldPlaces::notice(keptAside);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("其中 2 个在新位置已有同名文件，两份都保留了"), std::string::npos) << *notice;
    EXPECT_NE(notice->find(" ~/.local/share/tovi/old-places。"), std::string::npos) << *notice;

    // Told once: the next start finds nothing left to move.
    const auto before = filesBelow(home.path());
    EXPECT_TRUE(OldPlaces::moveAll().empty());
    EXPECT_EQ(OldPlaces::notice({}), std::nullopt);
    EXPECT_EQ(filesBelow(home.path()), before);
}

// ~/Library holds something that is not TOVI's (a RIME folder to import from):
// TOVI's folders go, the rest stays.
TEST_F(OldPlacesTest, WhatIsNotTOVIsStaysInLibrary) {
    test::writeFile(home / "Library/Rime/default.custom.yaml", "patch: {}\n");
    test::writeFile(home / "Library/Logs/other.log", "other\n");
    test::writeFile(home / "Library/Logs/TOVI/deploy.log", "log\n");
    EXPECT_TRUE(OldPlaces::moveAll().empty());
    EXPECT_EQ(filesBelow(home / "Library"), (std::map<std::string, std::string>{
                                                {"Rime/default.custom.yaml", "patch: {}\n"},
                                                {"Logs/other.log", "other\n"}}));
    EXPECT_EQ(test::readFile(logs / "deploy.log"), "log\n");
}

// The automatic backups of a frontend's folder, written beside it before, are
// where the sync pane's 自动备份 opens after the move, and they restore.
TEST_F(OldPlacesTest, ArchivesBesideAFrontendsFolderRestoreFromTheirNewPlace) {
    const fs::path rime = home / ".local/share/fcitx5/rime";
    test::writeFile(rime / "custom_phrase.txt", "托维\ttw\t1\n");
    const TOVIPaths paths(rime);
    const fs::path oldArchive = home / ".local/share/fcitx5/Backups/恢复前自动备份 2025-03-01 14.05.09.tovibackup";
    fs::create_directories(oldArchive.parent_path());
    BackupManager(paths, home / "stats", oldArchive.parent_path()).create(oldArchive, false, std::nullopt, march1);
    test::writeFile(rime / "custom_phrase.txt", "changed\n");

    EXPECT_TRUE(OldPlaces::moveAll().empty());

    const BackupManager manager(paths, home / "stats");
    const fs::path archive = manager.safetyDirectory / oldArchive.filename();
    ASSERT_TRUE(fs::is_regular_file(archive));
    EXPECT_EQ(manager.safetyDirectory, data / "backups");
    manager.restore(manager.open(archive), march1);
    EXPECT_EQ(test::readFile(rime / "custom_phrase.txt"), "托维\ttw\t1\n");
}

// A workspace the user names on an old place (TOVI_USER_DIR, or a command's
// --user-dir) is theirs where it is: none of its files leave it, nor the
// folders holding it; the rest of the old places still move.
TEST_F(OldPlacesTest, ANamedWorkspaceOnAnOldPlaceKeepsItsFiles) {
    const fs::path rime = home / "Library/TOVI/Rime";
    const std::map<std::string, std::string> own{{"default.custom.yaml", "patch:\n  menu/page_size: 7\n"},
                                                 {"tovi/features.json", "{}"}};
    for (const bool byVariable : {true, false}) {
        SCOPED_TRACE(byVariable ? "TOVI_USER_DIR" : "--user-dir");
        for (const auto& [name, text] : own) test::writeFile(rime / name, text);
        test::writeFile(home / "Library/TOVI/Backups/a.tovibackup", "a");
        const test::ScopedEnv named("TOVI_USER_DIR", byVariable ? std::optional(rime.string()) : std::nullopt);

        OldPlaces::moveAll(byVariable ? std::nullopt : std::optional(rime));

        EXPECT_EQ(filesBelow(rime), own);
        EXPECT_FALSE(fs::exists(data / "rime"));
        EXPECT_TRUE(fs::exists(data / "backups/a.tovibackup"));
        fs::remove_all(home / "Library");
        fs::remove_all(data);
    }
}

// Moves between file systems copy: one stopped half-way is done again at the
// next start, and never leaves a partial folder under the new name in front
// of the complete old one.
TEST_F(OldPlacesTest, AMoveAcrossFileSystemsStoppedHalfWayIsCompletedNextTime) {
    struct stat homeInfo {}, otherInfo {};
    const fs::path other = "/dev/shm";
    if (::stat(home.path().c_str(), &homeInfo) != 0 || ::stat(other.c_str(), &otherInfo) != 0 ||
        homeInfo.st_dev == otherInfo.st_dev || ::access(other.c_str(), W_OK) != 0)
        GTEST_SKIP() << "needs /dev/shm on another file system than " << home.path();
    const fs::path dataHome = other / ("tovi-test-" + std::to_string(::getpid()) + "-" + home.path().filename().string());
    const test::ScopedEnv data("XDG_DATA_HOME", dataHome.string());
    const std::map<std::string, std::string> words{{"custom_phrase.txt", "你好\tnh\t1\n"},
                                                   {"cn_dicts/base.dict.yaml", "dict\n"}};
    for (const auto& [name, text] : words) test::writeFile(home / "Library/TOVI/Rime" / name, text);
    // What a copy stopped half-way left beside the item's new place.
    test::writeFile(dataHome / "tovi/rime/.tovi-moving-cn_dicts/base.dict.yaml", "di");

    EXPECT_TRUE(OldPlaces::moveAll().empty());

    EXPECT_EQ(filesBelow(dataHome / "tovi/rime"), words);  // hidden files included
    EXPECT_FALSE(fs::exists(home / "Library"));

    // Stopped after the copy took its place but before the old one went: both
    // are complete, and the old one is kept aside rather than merged over.
    for (const auto& [name, text] : words) test::writeFile(home / "Library/TOVI/Rime" / name, text);
    const auto keptAside = OldPlaces::moveAll();
    EXPECT_EQ(filesBelow(dataHome / "tovi/rime"), words);
    EXPECT_EQ(keptAside.size(), words.size());
    EXPECT_FALSE(fs::exists(home / "Library"));
    fs::remove_all(dataHome);
}
