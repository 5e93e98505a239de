/*
 * Tests how open judges an archive, mainly with archives put together entry by entry so that they
 * can be wrong in one chosen way. manifestListing gives a manifest matching a set of files, a test
 * may alter it, writeBackup packs it, and openingError opens the archive and closes it again,
 * turning a refusal into a value to compare. The situations in a table overwrite one archive in
 * turn, and no temporary items may be left afterwards. The last test calls the tree check
 * directly.
 */
#include "TOVICore/Maintenance/BackupManager.h"

#include "TOVICore/Support/SHA256.h"
#include "TOVICore/tests/Maintenance/BackupWorkspace.h"
#include "TOVICore/tests/ZipWriter.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;
using nlohmann::json;
using BackupError = BackupManager::BackupError;

namespace {

const std::vector<test::ZipEntry> folders{
    {"TOVI Backup/"},
    {"TOVI Backup/rime/"},
    {"TOVI Backup/rime/tovi/"},
    {"TOVI Backup/rime/tovi/generated/"},
    {"TOVI Backup/rime/tovi/imported/"},
    {"TOVI Backup/rime/tovi/subscriptions/"},
};

// The hashes are taken from the contents passed here, not from an archive. Passing other files to
// writeBackup therefore makes a changed or missing member without touching the manifest.
json manifestListing(const std::map<std::string, std::string>& files, int version = 2) {
    json hashes = json::object();
    for (const auto& [path, contents] : files) hashes[path] = SHA256::ofData(contents);
    return {{"format", "tovi-backup"},
            {"version", version},
            {"created", "2025-03-01T08:00:00Z"},
            {"includesStats", false},
            {"files", hashes},
            {"directories", BackupManager::replacementDirectories()}};
}

// A backup archive: the folders, the manifest and the files, plus any entries.
void writeBackup(const fs::path& archive, const json& manifest, const std::map<std::string, std::string>& files,
                 std::vector<test::ZipEntry> extra = {}) {
    std::vector<test::ZipEntry> entries = folders;
    entries.push_back({"TOVI Backup/manifest.json", manifest.dump()});
    for (const auto& [path, contents] : files) entries.push_back({"TOVI Backup/" + path, contents});
    // Extra entries aren't listed in the manifest. That alone doesn't get an archive refused, as
    // the member limit test shows with 19,993 of them.
    entries.insert(entries.end(), extra.begin(), extra.end());
    test::writeZip(archive, entries);
}

std::optional<BackupError> openingError(const BackupManager& manager, const fs::path& archive) {
    try {
        // An archive that opens is closed at once, so it leaves no staging folder behind. An
        // exception other than BackupError isn't caught and fails the test.
        BackupManager::close(manager.open(archive));
    } catch (const BackupError& error) {
        return error;
    }
    return std::nullopt;
}

class BackupOpeningTest : public ::testing::Test {
protected:
    // Members are initialised in the order declared, and manager and archive are both made from
    // workspace, so it has to come first.
    test::BackupWorkspace workspace;
    const BackupManager manager = workspace.manager();
    const fs::path archive = workspace.root() / "test.tovibackup";
    const std::map<std::string, std::string> phrase{{"rime/custom_phrase.txt", "你好\tnh\t1\n"}};
};

} // namespace

TEST_F(BackupOpeningTest, OpensAnArchiveAndCloseRemovesItsStaging) {
    workspace.manager().create(archive, true, std::nullopt, Date());
    const auto before = test::BackupWorkspace::snapshot(workspace.user());
    const auto opened = manager.open(archive);
    EXPECT_EQ(opened.manifest.statsCount(), 2);
    EXPECT_EQ(opened.content, opened.staging / "TOVI Backup");
    EXPECT_TRUE(opened.staging.filename().string().starts_with("tovi-restore-"));
    // The staging folder has to be exactly 0700, so that other users can't read the extracted
    // phrases.
    EXPECT_EQ(fs::status(opened.staging).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(test::readFile(opened.content / "rime/custom_phrase.txt"), "你好\tnh\t1\n");
    EXPECT_EQ(test::BackupWorkspace::snapshot(workspace.user()), before);
    BackupManager::close(opened);
    // The second call finds the staging already gone and has to accept that.
    BackupManager::close(opened);
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST_F(BackupOpeningTest, RefusesHostileOrDamagedArchivesWithoutLeavingAnything) {
    json version3 = manifestListing(phrase);
    version3["version"] = 3;
    std::vector<test::ZipEntry> many;
    // Six folders, the manifest and these 19,994 files make 20,001 members, one more than the
    // limit.
    for (int i = 0; i < 19'994; ++i) many.push_back({"TOVI Backup/rime/tovi/generated/f" + std::to_string(i) + ".yaml", ""});
    const fs::path absolute = workspace.root() / "absolute.txt";
    const struct {
        const char* situation;
        // The closures run inside the loop, since each overwrites the same archive just before it
        // is opened. The byte case is one more than 512 × 1024 × 1024 = 536,870,912. The changed
        // member keeps the manifest of the old contents, so its hash no longer fits.
        std::function<void()> write;
        BackupError error;
    } cases[] = {
        {"a climbing entry", [&] { writeBackup(archive, manifestListing(phrase), phrase, {{"TOVI Backup/../../x", "x"}}); },
         BackupError::unsafePath("TOVI Backup/../../x")},
        {"an absolute entry", [&] { writeBackup(archive, manifestListing(phrase), phrase, {{absolute.string(), "x"}}); },
         BackupError::unsafePath(absolute.string())},
        {"a link", [&] { writeBackup(archive, manifestListing(phrase), phrase, {{"TOVI Backup/rime/link", "", "/etc/passwd"}}); },
         BackupError::unsafePath("TOVI Backup/rime/link")},
        {"20,001 members", [&] { writeBackup(archive, manifestListing({}), {}, many); }, BackupError::resourceLimit()},
        {"536,870,913 bytes", [&] { writeBackup(archive, manifestListing({}), {}, {{"TOVI Backup/rime/zero", "", "", 536'870'913}}); },
         BackupError::resourceLimit()},
        {"a changed member", [&] { writeBackup(archive, manifestListing(phrase), {{"rime/custom_phrase.txt", "changed"}}); },
         BackupError::damaged("rime/custom_phrase.txt")},
        {"version 3", [&] { writeBackup(archive, version3, phrase); }, BackupError::notABackup()},
    };
    for (const auto& item : cases) {
        item.write();
        EXPECT_EQ(openingError(manager, archive), item.error) << item.situation;
        EXPECT_TRUE(workspace.temporaryItems().empty()) << item.situation;
    }
    EXPECT_FALSE(fs::exists(absolute));  // and "x" would have been in the (empty) temporary folder

    test::writeFile(archive, "not a zip");
    const auto notAZip = openingError(manager, archive);
    ASSERT_TRUE(notAZip);
    EXPECT_EQ(notAZip->kind(), BackupError::Kind::archiveFailed);
    EXPECT_TRUE(notAZip->description().starts_with("压缩或解压失败：")) << notAZip->description();
    EXPECT_GT(notAZip->payload().size(), 0u);
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST_F(BackupOpeningTest, ExactlyTheMemberLimitPasses) {
    std::vector<test::ZipEntry> filler;
    // 6 folders, the manifest and 19,993 files: 20,000 members.
    for (int i = 0; i < 19'993; ++i) filler.push_back({"TOVI Backup/rime/tovi/generated/f" + std::to_string(i) + ".yaml", ""});
    writeBackup(archive, manifestListing({}), {}, filler);
    EXPECT_EQ(openingError(manager, archive), std::nullopt);
}

TEST_F(BackupOpeningTest, JudgesTheManifest) {
    json v1 = manifestListing(phrase, 1);
    // Version 1 is accepted without the directories key, and the next case shows that a value
    // there isn't judged either. Version 2 has to name exactly the three folders, in whatever
    // order.
    v1.erase("directories");
    json v1Odd = manifestListing(phrase, 1);
    v1Odd["directories"] = {"x"};
    json reordered = manifestListing(phrase);
    reordered["directories"] = {"rime/tovi/subscriptions", "rime/tovi/generated", "rime/tovi/imported"};
    json fourth = manifestListing(phrase);
    fourth["directories"].push_back("rime/tovi/packages");
    json duplicate = manifestListing(phrase);
    // Three entries but two distinct folders, so counting them wouldn't be enough to notice that
    // subscriptions is absent.
    duplicate["directories"] = {"rime/tovi/generated", "rime/tovi/generated", "rime/tovi/imported"};
    json upper = manifestListing(phrase);
    // get_ref gives a reference into the JSON value, so the transform changes the manifest itself.
    // The hash means the same in upper case, yet it is compared as exact text and the member
    // counts as damaged.
    std::string& hash = upper["files"]["rime/custom_phrase.txt"].get_ref<std::string&>();
    std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::toupper(c); });
    // In this and the next three manifests the hash fits the contents, so it plays no part in the
    // refusal. A permitted key without a file in the archive gives unsafePath too, not damaged.
    json climbing = manifestListing({{"rime/../x", "x"}});
    json absolute = manifestListing({{"/rime/x", "x"}});
    json folder = manifestListing({{"rime/tovi/generated", ""}});
    json missing = manifestListing({{"rime/gone.schema.yaml", "x"}});
    json wrongFormat = manifestListing(phrase);
    wrongFormat["format"] = "other";
    json noFiles = manifestListing(phrase);
    noFiles.erase("files");

    const struct {
        const char* situation;
        json manifest;
        std::optional<BackupError> error;
    } cases[] = {
        {"version 1 without directories", v1, std::nullopt},
        {"version 1 with any directories", v1Odd, std::nullopt},
        {"directories in another order", reordered, std::nullopt},
        {"a fourth directory", fourth, BackupError::notABackup()},
        {"a duplicate directory", duplicate, BackupError::notABackup()},
        {"an upper-case hash", upper, BackupError::damaged("rime/custom_phrase.txt")},
        {"a climbing key", climbing, BackupError::unsafePath("rime/../x")},
        {"an absolute key", absolute, BackupError::unsafePath("/rime/x")},
        {"a key naming a folder", folder, BackupError::unsafePath("rime/tovi/generated")},
        {"a missing file", missing, BackupError::unsafePath("rime/gone.schema.yaml")},
        {"another format", wrongFormat, BackupError::notABackup()},
        {"no files", noFiles, BackupError::notABackup()},
    };
    for (const auto& item : cases) {
        writeBackup(archive, item.manifest, phrase);
        EXPECT_EQ(openingError(manager, archive), item.error) << item.situation;
    }

    test::writeZip(archive, {{"Other/"}, {"Other/manifest.json", manifestListing({}).dump()}});
    EXPECT_EQ(openingError(manager, archive), BackupError::notABackup());
    test::writeZip(archive, folders);
    EXPECT_EQ(openingError(manager, archive), BackupError::notABackup());
    json noGenerated = manifestListing({});
    // The manifest names the three folders but the archive has none of them, and a missing folder
    // is reported as an unsafe path.
    test::writeZip(archive, {{"TOVI Backup/"}, {"TOVI Backup/manifest.json", noGenerated.dump()}});
    EXPECT_EQ(openingError(manager, archive), BackupError::unsafePath("rime/tovi/generated"));
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST_F(BackupOpeningTest, OnlyAWholeFoldersArchiveMayHoldTheFolderRootFiles) {
    // Neither name passes the ordinary rule, which applies when the manifest has no contents key.
    // JSON objects are kept in key order, so rime/trash/x.txt comes before rime/user.yaml and is
    // the one reported.
    const std::map<std::string, std::string> files{{"rime/user.yaml", "var: {}\n"}, {"rime/trash/x.txt", "x\n"}};
    json whole = manifestListing(files);
    whole["contents"] = "wholeFolder";
    json other = manifestListing(files);
    // An unknown value doesn't fall back to the ordinary rule, which would have given unsafePath
    // for these files.
    other["contents"] = "everything";
    const struct {
        const char* situation;
        json manifest;
        std::map<std::string, std::string> files;
        std::optional<BackupError> error;
    } cases[] = {
        {"a whole folder's", whole, files, std::nullopt},
        {"the workspace's data", manifestListing(files), files, BackupError::unsafePath("rime/trash/x.txt")},
        {"unknown contents", other, files, BackupError::notABackup()},
        {"a whole folder's with a build file", [&] {
             // The closure is called on the spot to change one key within the table. File and hash
             // agree, so the refusal comes from the path rule, which keeps build folders out even
             // of a whole folder's backup.
             json manifest = manifestListing({{"rime/build/default.yaml", "x"}});
             manifest["contents"] = "wholeFolder";
             return manifest;
         }(), {{"rime/build/default.yaml", "x"}}, BackupError::unsafePath("rime/build/default.yaml")},
        {"a whole folder's with a live user dictionary", [&] {
             json manifest = manifestListing({{"rime/a.userdb/CURRENT", "x"}});
             manifest["contents"] = "wholeFolder";
             return manifest;
         }(), {{"rime/a.userdb/CURRENT", "x"}}, BackupError::unsafePath("rime/a.userdb/CURRENT")},
    };
    for (const auto& item : cases) {
        writeBackup(archive, item.manifest, item.files);
        EXPECT_EQ(openingError(manager, archive), item.error) << item.situation;
    }
    EXPECT_TRUE(workspace.temporaryItems().empty());
}

TEST(BackupValidation, CountsTheBytesOfSparseFilesAgainstTheLimit) {
    test::TempDir tree;
    // Resizing an empty file gives it a length without writing data, so large sizes are quick to
    // make. The length counts, not the disk space used.
    const auto sized = [&](const std::string& name, uintmax_t size) {
        test::writeFile(tree / name, "");
        fs::resize_file(tree / name, size);
    };
    sized("a", 268'435'456);
    // Twice 268,435,456 is 536,870,912, exactly the limit, and is accepted; one byte more is not.
    sized("sub/b", 268'435'456);
    EXPECT_NO_THROW(BackupManager::validateTree(tree.path(), 20'000, BackupManager::maximumBytes));
    sized("sub/b", 268'435'457);
    EXPECT_THROW(BackupManager::validateTree(tree.path(), 20'000, BackupManager::maximumBytes), BackupError);
    EXPECT_THROW(BackupManager::validateTree(tree.path(), 2, BackupManager::maximumBytes), BackupError);
    fs::create_symlink(tree / "a", tree / "sub/link");
    try {
        // The byte limit is raised to 2^40 so that the sizes left over from above can't be the
        // reason for the refusal.
        BackupManager::validateTree(tree.path(), 20'000, 1ull << 40);
        ADD_FAILURE() << "a link passed";
    } catch (const BackupError& error) {
        // Here the error carries the link's name alone, not its path sub/link.
        EXPECT_EQ(error, BackupError::unsafePath("link"));
    }
}
