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
