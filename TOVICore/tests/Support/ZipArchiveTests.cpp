/*
 * Round-trips folder trees through ZipArchive::write and ZipArchive::extract, and feeds extract
 * hand-made archives it must refuse. Each test works in its own temporary directory, and listings
 * come from the test helpers rather than from ZipArchive itself. Refusals are told apart by the
 * kind and subject of the ZipError. The last test depends on the process locale and switches it
 * for one step only.
 */
#include "TOVICore/Support/ZipArchive.h"

#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/ZipWriter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <clocale>
#include <locale.h>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;

TEST(ZipArchive, WritesTheTreeWithOrWithoutItsFolderAndReadsItBack) {
    test::TempDir dir;
    test::writeFile(dir / "report/b.txt", "b");
    test::writeFile(dir / "report/a/c.json", "{\"x\":1}");
    fs::create_directories(dir / "report/empty");
    // The link must show up in neither listing below: write leaves symbolic links out.
    fs::create_symlink(dir / "report/b.txt", dir / "report/link");

    ZipArchive::write(dir / "report", dir / "flat.zip", false);
    ZipArchive::write(dir / "report", dir / "kept.zip", true);
    std::vector<std::string> flat, kept;
    for (const auto& entry : test::zipEntries(dir / "flat.zip")) flat.push_back(entry.first);
    for (const auto& entry : test::zipEntries(dir / "kept.zip")) kept.push_back(entry.first);
    // Folders have entries of their own, ending in a slash, which is how the empty folder survives
    // the round trip.
    EXPECT_EQ(flat, (std::vector<std::string>{"a/", "a/c.json", "b.txt", "empty/"}));
    EXPECT_EQ(kept, (std::vector<std::string>{"report/", "report/a/", "report/a/c.json", "report/b.txt", "report/empty/"}));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "flat.zip").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    fs::create_directories(dir / "out");
    // The first two limits are the number of entries and the total unpacked bytes. This archive
    // has 5 entries and 8 bytes, well within both.
    ZipArchive::extract(dir / "kept.zip", dir / "out", {10, 100, true});
    EXPECT_EQ(test::readFile(dir / "out/report/a/c.json"), "{\"x\":1}");
    EXPECT_TRUE(fs::is_directory(dir / "out/report/empty"));
}

TEST(ZipArchive, AFailedWriteLeavesTheEarlierFileAndNoTemporaryFile) {
    test::TempDir dir;
    test::writeFile(dir / "archive.zip", "earlier");
    EXPECT_THROW(ZipArchive::write(dir / "missing", dir / "archive.zip", true), fs::filesystem_error);
    EXPECT_EQ(test::readFile(dir / "archive.zip"), "earlier");
    // One directory entry means that only the earlier archive is left, with no partial output
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ZipArchive, RefusesEntriesThatLeaveTheFolderAndCountsWhileUnpacking) {
    test::TempDir dir;
    // With limits of 3 entries and 10 bytes, four members are too many. The last case has 6 + 5 =
    // 11 bytes, so the sizes must be added up, as each member alone would fit. Only the unsafe
    // entries name a subject.
    const struct {
        std::vector<test::ZipEntry> entries;
        ZipError::Kind kind;
        std::string subject;
    } cases[] = {
        {{{"a/../../x", "x"}}, ZipError::Kind::unsafeEntry, "a/../../x"},
        {{{(dir / "absolute").string(), "x"}}, ZipError::Kind::unsafeEntry, (dir / "absolute").string()},
        {{{"link", "", "/etc"}}, ZipError::Kind::unsafeEntry, "link"},
        {{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}, ZipError::Kind::tooManyEntries, ""},
        {{{"a", "123456"}, {"b", "12345"}}, ZipError::Kind::tooLarge, ""},
    };
    for (const auto& item : cases) {
        // Starts each case with an empty folder, since a refused archive may have unpacked some
        // members before the error.
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        test::writeZip(dir / "test.zip", item.entries);
        try {
            ZipArchive::extract(dir / "test.zip", out, {3, 10, true});
            ADD_FAILURE() << item.subject << " was unpacked";
        } catch (const ZipError& error) {
            EXPECT_EQ(error.kind(), item.kind) << error.description();
            EXPECT_EQ(error.subject(), item.subject);
        }
    }
    // These are the places the refused names point to: "a/../../x" under "out" resolves to "x"
    // beside it.
    EXPECT_FALSE(fs::exists(dir / "absolute"));
    EXPECT_FALSE(fs::exists(dir / "x"));

    test::TempDir out;
    test::writeFile(dir / "not.zip", "plain text");
    try {
        ZipArchive::extract(dir / "not.zip", out.path(), {3, 10, true});
        ADD_FAILURE() << "a text file was unpacked";
    } catch (const ZipError& error) {
        EXPECT_EQ(error.kind(), ZipError::Kind::unreadable);
        EXPECT_FALSE(error.subject().empty());
    }
}

namespace {

// Whether every member whose name isn't ASCII carries the zip's UTF-8 flag
// (bit 11 of its local header's general purpose flags).
bool namesFlaggedAsUTF8(const std::string& zip) {
    size_t members = 0;
    // The fixed part of a local header is 30 bytes, so the size check keeps every read of word()
    // inside the string. The search resumes after the 4-byte signature.
    for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos && at + 30 <= zip.size(); at = zip.find("PK\x03\x04", at + 4)) {
        // Reads a little-endian 16-bit field: bytes 00 08 give 0x0800. Going through unsigned char
        // keeps bytes above 0x7f from being sign-extended.
        const auto word = [&](size_t offset) {
            return static_cast<unsigned>(static_cast<unsigned char>(zip[at + offset])) |
                   static_cast<unsigned>(static_cast<unsigned char>(zip[at + offset + 1])) << 8;
        };
        const std::string name = zip.substr(at + 30, word(26));
        if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) continue;
        ++members;
        if (!(word(6) & 0x0800)) return false;
    }
    // A zip with ASCII names only gives false, so the check can't pass without having seen a name
    // that matters.
    return members > 0;
}

} // namespace

TEST(ZipArchive, MemberNamesAreReadAndWrittenAsUTF8InTheCLocale) {
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    test::TempDir dir;
    {
        // As the settings application writes a backup: in a UTF-8 locale, names flagged as UTF-8.
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        ASSERT_TRUE(utf8);
        // uselocale changes the calling thread only. The earlier locale has to be back in place
        // before the new one is freed.
        const locale_t previous = ::uselocale(utf8);
        test::writeZip(dir / "app.zip", {{"词库/中文.txt", "你好"}});
        ::uselocale(previous);
        ::freelocale(utf8);
    }
    ASSERT_TRUE(namesFlaggedAsUTF8(test::readFile(dir / "app.zip")));
    fs::create_directories(dir / "out");
    ZipArchive::extract(dir / "app.zip", dir / "out", {10, 100, true});
    EXPECT_EQ(test::readFile(dir / "out/词库/中文.txt"), "你好");

    ZipArchive::write(dir / "out", dir / "ours.zip", false);
    EXPECT_TRUE(namesFlaggedAsUTF8(test::readFile(dir / "ours.zip")));
    fs::create_directories(dir / "again");
    ZipArchive::extract(dir / "ours.zip", dir / "again", {10, 100, true});
    EXPECT_EQ(test::readFile(dir / "again/词库/中文.txt"), "你好");
}
