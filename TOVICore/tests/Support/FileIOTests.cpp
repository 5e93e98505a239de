/*
 * Checks the file helpers on temporary folders: atomic writing, reading what may be missing,
 * creating folders with given permissions, and keeping damaged files aside under unused names.
 * Besides the contents, the tests count directory entries to show that no temporary file or second
 * copy stays behind. Permissions are read back from the file system, in one test even while the
 * write is still going on.
 */
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(FileIO, AtomicWriteCreatesFoldersReplacesAndLeavesNoTemporary) {
    test::TempDir dir;
    const auto file = dir / "a/b/config.yaml";
    writeFileAtomically(file, "one\n");
    writeFileAtomically(file, "two\n");
    EXPECT_EQ(readFileIfPresent(file), "two\n");
    // Exactly one entry: the second write replaced the file, and neither write left its temporary
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(FileIO, MissingFileReadsAsNothingAndUnwritableFolderThrows) {
    test::TempDir dir;
    EXPECT_EQ(readFileIfPresent(dir / "missing"), std::nullopt);
    test::writeFile(dir / "plain", "x");
    // "plain" is a file, so nothing can be created below it.
    EXPECT_THROW(writeFileAtomically(dir / "plain/child", "y"), std::filesystem::filesystem_error);
}

TEST(FileIO, PrivateFileIsNeverWiderWhileWritten) {
    test::TempDir dir;
    const auto file = dir / "private.json";
    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    // With the default mask a file created too wide could still look narrow. A mask of 0 shows the
    // mode that was really asked for. The mask belongs to the whole process, so the old one is put
    // back after the write.
    const mode_t oldMask = ::umask(0);
    writeFileAtomically(file, "old");
    std::vector<mode_t> whileWriting;
    writeFileAtomically(
        file,
        [&](const FileWriter& write) {
            write("new");
            // Runs inside the write, when the new content is still under a temporary name.
            // Whatever lies in the folder besides the target is that temporary file.
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                if (entry.path() != file) whileWriting.push_back(mode(entry.path()));
        },
        0600);
    ::umask(oldMask);
    // One temporary file, at 0600 from the start. Narrowing it only after the content is written
    // would leave a moment when others could read it.
    EXPECT_EQ(whileWriting, std::vector<mode_t>{0600});
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(readFileIfPresent(file), "new");
}

TEST(FileIO, CreateDirectoriesGivesEveryNewFolderItsPermissionsAndKeepsExistingOnes) {
    test::TempDir dir;
    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    std::filesystem::create_directory(dir / "old");
    // Set explicitly because the mode given by create_directory depends on the process's mask.
    std::filesystem::permissions(dir / "old", std::filesystem::perms(0755));
    createDirectories(dir / "old/new/newer", 0700);
    // A second call on existing folders must succeed and change nothing.
    createDirectories(dir / "old/new/newer", 0700);  // already there
    EXPECT_EQ(mode(dir / "old"), 0755u);
    EXPECT_EQ(mode(dir / "old/new"), 0700u);
    EXPECT_EQ(mode(dir / "old/new/newer"), 0700u);
    test::writeFile(dir / "plain", "x");
    EXPECT_THROW(createDirectories(dir / "plain/child", 0700), std::filesystem::filesystem_error);
}

// Every damaged version of a file is kept under a name of its own, never over
// an earlier copy; the same bytes twice make one copy.
TEST(FileIO, EveryDamagedVersionIsKeptAsideUnderItsOwnName) {
    test::TempDir dir;
    const auto file = dir / "features.json";
    // Stands in for a real decoder: whatever begins with a brace counts as readable.
    const auto decodes = [](const std::string& bytes) { return bytes.starts_with("{"); };
    const struct {
        std::string bytes;
        std::optional<std::string> kept;
    } versions[] = {
        {"{\"fine\": 1}", std::nullopt},
        {"damaged once", "features.json.unreadable"},
        {"damaged twice", "features.json 2.unreadable"},
        {"damaged once", "features.json.unreadable"},
        {"damaged thrice", "features.json 3.unreadable"},
    };
    // Each version overwrites the same file. The readable one is not copied. The fourth has the
    // same bytes as the second, so it must yield the copy already kept, and the fifth therefore
    // gets number 3, not 4.
    for (const auto& version : versions) {
        test::writeFile(file, version.bytes);
        const auto kept = keepUndecodableBytes(file, decodes);
        EXPECT_EQ(kept ? std::optional(kept->filename().string()) : std::nullopt, version.kept) << version.bytes;
        if (kept) EXPECT_EQ(test::readFile(*kept), version.bytes);
    }
    // The file itself and three copies.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);

    // A claimed name is never given twice.
    EXPECT_EQ(claimUnusedName(dir.path(), "features.json", ".unreadable").filename(), "features.json 4.unreadable");
    // The backup folder doesn't exist yet and is created. Claiming takes the name up on disk,
    // which is why the same request next gives "old 2.yaml".
    EXPECT_EQ(claimUnusedName(dir / "backup", "old", ".yaml").filename(), "old.yaml");
    EXPECT_EQ(claimUnusedName(dir / "backup", "old", ".yaml").filename(), "old 2.yaml");
    EXPECT_EQ(std::filesystem::status(dir / "backup/old 2.yaml").permissions(), std::filesystem::perms(0600));
    // With an empty suffix the number goes after the whole name: "old.yaml 2", not "old 2.yaml". A
    // folder claim also has to avoid a name that a file holds.
    EXPECT_EQ(claimUnusedName(dir / "backup", "old.yaml", "", KeptItem::folder).filename(), "old.yaml 2");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "backup/old.yaml 2"));
}
