/*
 * Exercises the phrase tables of SettingsStore against real files in a temporary user folder. The
 * tests write built schemas, tables and import sources, call the store, then read the folder back,
 * so a result is judged by the bytes left on disk as well as by the return value. Listing joins
 * the tables named by the pending schemas with matching files in the user folder. Importing reads
 * the source, saves the old table to tovi/backup if rows will be added, and then writes the merged
 * table; the failure tests depend on that order.
 */
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Packages/PhraseFileError.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

class PhraseTablesTest : public testing::Test {
protected:
    // Must stay above store: members are initialised in declaration order, and store is built from
    // this folder's path.
    test::TempDir user;
    SettingsStore store{TOVIPaths(user.path()), SettingCatalog::bundled()};

    std::vector<fs::path> backups() const {
        std::vector<fs::path> files;
        // With an error code, a missing backup folder gives an empty list instead of an exception,
        // which is the state before the first backup.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(user / "tovi/backup", error)) files.push_back(entry.path());
        // Directory iteration has no defined order, so the paths are sorted to make results
        // repeatable.
        std::sort(files.begin(), files.end());
        return files;
    }
};

} // namespace

TEST_F(PhraseTablesTest, ListsTablesOfPendingSchemasAndUserFiles) {
    // The default table is listed even when no schema uses it and its file doesn't exist.
    EXPECT_EQ(store.phraseTables(), (std::vector<PhraseTable>{{"custom_phrase", {}}}));

    test::writeFile(user / "build/default.yaml",
                    "schema_list:\n  - schema: luna\n  - schema: wubi\n  - schema: flypy\n  - schema: evil\n"
                    "  - schema: dots\n  - schema: broken\n");
    test::writeFile(user / "build/wubi.schema.yaml", "custom_phrase:\n  user_dict: wubi_phrase\n");
    test::writeFile(user / "build/flypy.schema.yaml", "custom_phrase:\n  user_dict: custom_phrase\n");
    // A name that would lead out of the user folder is not taken; the schema counts as a user of
    // custom_phrase. The empty name and the unparsable file below end the same way, as does luna,
    // which has no built file.
    test::writeFile(user / "build/evil.schema.yaml", "custom_phrase:\n  user_dict: ../../outside\n");
    test::writeFile(user / "build/dots.schema.yaml", "custom_phrase:\n  user_dict: \"\"\n");
    test::writeFile(user / "build/broken.schema.yaml", "custom_phrase: [\n");
    // Listed for its name alone, with no schema using it. The next two files are left out: one
    // doesn't end in .txt, the other doesn't start with custom_phrase.
    test::writeFile(user / "custom_phrase_extra.txt", "a\tb\n");
    test::writeFile(user / "custom_phrase.txt.bak", "");
    test::writeFile(user / "other.txt", "");
    EXPECT_EQ(store.phraseTables(),
              (std::vector<PhraseTable>{{"custom_phrase", {"luna", "flypy", "evil", "dots", "broken"}},
                                        {"custom_phrase_extra", {}},
                                        {"wubi_phrase", {"wubi"}}}));
    // The path comes from the table's name; the empty schema list makes no difference.
    EXPECT_EQ(store.phraseTableURL({"wubi_phrase", {}}), user / "wubi_phrase.txt");
}

TEST_F(PhraseTablesTest, ImportMergesWithABackupOfTheOldTable) {
    const PhraseTable table{"custom_phrase", {}};
    test::writeFile(user / "rows.txt", "# other header\n你好\tnh\t5\n再见\tzj\n");
    test::writeFile(user / "empty.txt", "# only a header\n");

    // A source without rows, or no source at all, must not create a table holding just a header.
    EXPECT_EQ(store.importPhrases(user / "empty.txt", table), (PhraseMergeResult{0, 0}));
    EXPECT_EQ(store.importPhrases(user / "missing.txt", table), (PhraseMergeResult{0, 0}));
    EXPECT_FALSE(fs::exists(user / "custom_phrase.txt"));

    // A new table gets the default header and needs no backup.
    EXPECT_EQ(store.importPhrases(user / "rows.txt", table), (PhraseMergeResult{2, 0}));
    const std::string first = test::readFile(user / "custom_phrase.txt");
    EXPECT_EQ(CustomPhrases::parsing(first).header, CustomPhrases::defaultHeader());
    EXPECT_TRUE(backups().empty());

    // Both rows are already there, so the result counts 0 added and 2 present, and without a
    // change no backup is made.
    EXPECT_EQ(store.importPhrases(user / "rows.txt", table), (PhraseMergeResult{0, 2}));
    EXPECT_TRUE(backups().empty());

    // Two imports within one second keep both earlier versions.
    test::writeFile(user / "more.txt", "早\tz\n");
    test::writeFile(user / "evenmore.txt", "晚\tw\n");
    EXPECT_EQ(store.importPhrases(user / "more.txt", table), (PhraseMergeResult{1, 0}));
    EXPECT_EQ(store.importPhrases(user / "evenmore.txt", table), (PhraseMergeResult{1, 0}));
    const auto saved = backups();
    ASSERT_EQ(saved.size(), 2u);
    std::vector<std::string> contents{test::readFile(saved[0]), test::readFile(saved[1])};
    // Told apart by size: the older version has two rows and the newer three, so the shorter one
    // is first. The file names aren't relied on for the order.
    std::sort(contents.begin(), contents.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(contents[0], first);
    EXPECT_EQ(CustomPhrases::parsing(contents[1]).phrases.size(), 3u);
    for (const auto& file : saved) {
        const std::string name = file.filename().string();
        EXPECT_TRUE(name.starts_with("phrases-") && name.ends_with("-custom_phrase.txt")) << name;
    }
    EXPECT_EQ(CustomPhrases::load(user / "custom_phrase.txt").phrases.size(), 4u);
}

TEST_F(PhraseTablesTest, FailedBackupLeavesTheTableAsItWas) {
    const PhraseTable table{"custom_phrase", {}};
    test::writeFile(user / "custom_phrase.txt", "旧\tj\n");
    // A plain file at this path makes it impossible to create the folder or put a backup in it.
    test::writeFile(user / "tovi/backup", "a file where the backup folder should be");
    test::writeFile(user / "rows.txt", "新\tx\n");
    EXPECT_THROW(store.importPhrases(user / "rows.txt", table), fs::filesystem_error);
    EXPECT_EQ(test::readFile(user / "custom_phrase.txt"), "旧\tj\n");
}

TEST_F(PhraseTablesTest, ImportingATableInAnotherEncodingFailsNamingIt) {
    const PhraseTable table{"custom_phrase", {}};
    test::writeFile(user / "custom_phrase.txt", "旧\tj\n");
    // 你好 and 世界 in GBK
    test::writeFile(user / "gbk.txt", "# Rime table\n\xc4\xe3\xba\xc3\tnh\n\xca\xc0\xbd\xe7\tsj\n");
    try {
        store.importPhrases(user / "gbk.txt", table);
        ADD_FAILURE() << "imported";
    } catch (const PhraseFileError& error) {
        EXPECT_EQ(error.kind(), PhraseFileError::Kind::notUTF8);
        EXPECT_NE(error.description().find("gbk.txt 不是 UTF-8 编码"), std::string::npos) << error.description();
    }
    // The source is refused before the table is touched, so there is nothing to back up either.
    EXPECT_EQ(test::readFile(user / "custom_phrase.txt"), "旧\tj\n");
    EXPECT_TRUE(backups().empty());
}

TEST_F(PhraseTablesTest, ImportIntoATableInAnotherEncodingKeepsItsBytes) {
    const PhraseTable table{"custom_phrase", {}};
    const std::string gbk = "\xc4\xe3\xba\xc3\tnh\n\xca\xc0\xbd\xe7\tsj\n";
    test::writeFile(user / "custom_phrase.txt", gbk);
    test::writeFile(user / "rows.txt", "新\tx\n");
    // Here the old table is the undecodable one. The import still goes through and counts the new
    // row alone, while the old bytes are kept twice, beside the table and in the backup folder.
    EXPECT_EQ(store.importPhrases(user / "rows.txt", table), (PhraseMergeResult{1, 0}));
    EXPECT_EQ(test::readFile(user / "custom_phrase.txt.unreadable"), gbk);
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(test::readFile(backups()[0]), gbk);
}
