#include "TOVICore/Support/FileIO.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(FileIO, AtomicWriteCreatesFoldersReplacesAndLeavesNoTemporary) {
    test::TempDir dir;
    const auto file = dir / "a/b/config.yaml";
    writeFileAtomically(file, "one\n");
    writeFileAtomically(file, "two\n");
    EXPECT_EQ(readFileIfPresent(file), "two\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(FileIO, MissingFileReadsAsNothingAndUnwritableFolderThrows) {
    test::TempDir dir;
    EXPECT_EQ(readFileIfPresent(dir / "missing"), std::nullopt);
    test::writeFile(dir / "plain", "x");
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
    const mode_t oldMask = ::umask(0);
    writeFileAtomically(file, "old");
    std::vector<mode_t> whileWriting;
    writeFileAtomically(
        file,
        [&](const FileWriter& write) {
            write("new");
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                if (entry.path() != file) whileWriting.push_back(mode(entry.path()));
        },
        0600);
    ::umask(oldMask);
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
    std::filesystem::permissions(dir / "old", std::filesystem::perms(0755));
    createDirectories(dir / "old/new/newer", 0700);
    createDirectories(dir / "old/new/newer", 0700);  // already there
    EXPECT_EQ(mode(dir / "old"), 0755u);
    EXPECT_EQ(mode(dir / "old/new"), 0700u);
    EXPECT_EQ(mode(dir / "old/new/newer"), 0700u);
    test::writeFile(dir / "plain", "x");
    EXPECT_THROW(createDirectories(dir / "plain/child", 0700), std::filesystem::filesystem_error);
}
