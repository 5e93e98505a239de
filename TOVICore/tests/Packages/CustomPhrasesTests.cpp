/*
 * Checks the custom phrase table from text to file and back. Parsing splits a text into header
 * lines, rows and kept lines, and serialising puts the kept lines back by the number of rows above
 * them, so hand-written comments and unreadable lines survive edits. On top of that come adding,
 * removing, merging and replaying edits on a newer reading, where a row is identified by its text
 * and code, not by its weight. The last tests load and save real files, including ones that aren't
 * UTF-8. Reading back what was written must give the same table, and many of the checks rest on
 * that.
 */
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Packages/PhraseFileError.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tovi;
using Phrase = CustomPhrases::Phrase;

namespace {

using Kept = std::vector<std::pair<std::string, size_t>>;

// Turns the kept lines into plain pairs that can be written as literals in the tables of cases and
// compared in one go.
Kept keptOf(const CustomPhrases& table) {
    Kept kept;
    for (const auto& line : table.keptLines) kept.emplace_back(line.text, line.rowsAbove);
    return kept;
}

// Ends each header line with a line feed, the last one too, as serialized() does, so the rows of a
// file can be appended directly.
std::string defaultHeaderText() {
    std::string text;
    for (const auto& line : CustomPhrases::defaultHeader()) text += line + "\n";
    return text;
}

} // namespace

TEST(CustomPhrases, ParsesHandEditedTables) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> header;
        std::vector<Phrase> phrases;
        // The number beside a line counts the rows above it: in "a\tb", "lonely", "c\td" the
        // middle line gets 1. Lines with the same number keep their order.
        Kept kept;
    };
    // Expected headers end with "# no comment" even where the text has no such line. Below that
    // marker a line starting with "#" can be a row, so a header without one gets it added.
    const std::vector<std::string> mine{"# mine", "#@/db_name\tx.txt", "# no comment"};
    const std::vector<std::string> h{"# h", "# no comment"};
    std::vector<std::string> defaultWithoutMarker = CustomPhrases::defaultHeader();
    // Drops the marker and the line that explains it, 10 lines becoming 8. When comments stand
    // below the first row, the marker has to follow the last of them, and one in the header would
    // turn those comments into possible rows.
    defaultWithoutMarker.resize(defaultWithoutMarker.size() - 2);
    // A row needs text and a code that isn't blank. The weight may be absent or empty and may have
    // a sign and spaces around it: " -2 " gives -2. If it isn't a whole number in range, as with
    // "x", "1.5", "+-1" or twenty nines, the line is kept as written instead of losing its weight.
    // A trailing tab is allowed, but a fourth column with content makes the line a kept one.
    const Case cases[] = {
        {"no header", "你好\tnh\n", CustomPhrases::defaultHeader(), {Phrase("你好", "nh")}, {}},
        {"own header, blank lines", "# mine\n#@/db_name\tx.txt\n\n  \t \n你好\tnh\n",
         {"# mine", "#@/db_name\tx.txt", "# no comment", "", "  \t "}, {Phrase("你好", "nh")}, {}},
        {"weights", "# mine\n#@/db_name\tx.txt\na\tb\t3\nc\td\t+7\ne\tf\t -2 \ng\th\t\ni\tj\t1\t\n", mine,
         {Phrase("a", "b", 3), Phrase("c", "d", 7), Phrase("e", "f", -2), Phrase("g", "h"), Phrase("i", "j", 1)}, {}},
        {"no rows but kept", "# h\n词\t \t3\n词\tci\t1\textra\nx\t\u3000\n", h, {},
         {{"词\t \t3", 0}, {"词\tci\t1\textra", 0}, {"x\t\u3000", 0}}},
        {"bad weights", "# h\na\tb\t  \nc\td\tx\ne\tf\t1.5\ng\th\t99999999999999999999\ni\tj\t+-1\n", h, {},
         {{"a\tb\t  ", 0}, {"c\td\tx", 0}, {"e\tf\t1.5", 0}, {"g\th\t99999999999999999999", 0}, {"i\tj\t+-1", 0}}},
        {"lines that are no rows kept where they stand", "# h\na\tb\nlonely\n\tcode\ntext\t\nc\td\n", h,
         {Phrase("a", "b"), Phrase("c", "d")}, {{"lonely", 1}, {"\tcode", 1}, {"text\t", 1}}},
        // Without a marker the last comment gets it, so that the comments stay comments.
        {"comments between rows", "# h\na\tb\n# later\n\n #spaced\nc\td\n", {"# h"}, {Phrase("a", "b"), Phrase("c", "d")},
         {{"# later", 1}, {"# no comment", 1}, {"", 1}, {" #spaced", 1}}},
        {"a comment after a line that is no row", "# h\nlonely\n# later\n", {"# h"}, {},
         {{"lonely", 0}, {"# later", 0}, {"# no comment", 0}}},
        {"comments only below the rows", "a\tb\n# c\nd\te\n", defaultWithoutMarker, {Phrase("a", "b"), Phrase("d", "e")},
         {{"# c", 1}, {"# no comment", 1}}},
        {"below the marker a # line is no comment", "# h\n# no comment\na\tb\n# note\n", h, {Phrase("a", "b")},
         {{"# note", 1}}},
        {"unicode newlines", "# h\r\na\tb\r\nc\td\u2028e\tf\u0085g\th\u2029i\tj\x0bk\tl\x0cm\tn\ro\tp", h,
         {Phrase("a", "b"), Phrase("c", "d"), Phrase("e", "f"), Phrase("g", "h"), Phrase("i", "j"), Phrase("k", "l"),
          Phrase("m", "n"), Phrase("o", "p")}, {}},
        {"CR LF ends one line", "# h\r\n\r\na\tb\r\n\r\n# c\r\n", {"# h", ""}, {Phrase("a", "b")},
         {{"", 1}, {"# c", 1}, {"# no comment", 1}}},
        {"spaces are part of values", "# h\n  词 \t code \n", h, {Phrase("  词 ", " code ")}, {}},
        {"rows below the marker may start with #", "# h\n# no comment\n#话题\thuati\n#\tjh\t2\n", h,
         {Phrase("#话题", "huati"), Phrase("#", "jh", 2)}, {}},
        {"a # line that is no row stays above the rows", "# h\n# no comment \n# note\na\tb\n#bad\n",
         {"# h", "# no comment ", "# note"}, {Phrase("a", "b")}, {{"#bad", 1}}},
        {"written before the marker", "# Rime table\n# 此行之后不能写注释\n#话题\thuati\na\tb\n",
         {"# Rime table", "# 此行之后不能写注释", "# no comment"}, {Phrase("#话题", "huati"), Phrase("a", "b")}, {}},
        {"control characters leave a row as written", "# h\na\u202Eb\tc\nd\te\x01\n", h, {},
         {{"a\u202Eb\tc", 0}, {"d\te\x01", 0}}},
        {"so do invisible format characters", "# h\n\uFEFFa\tb\nc\u200Dd\te\n👨\u200D👩\tjt\n", h,
         {Phrase("👨\u200D👩", "jt")}, {{"\uFEFFa\tb", 0}, {"c\u200Dd\te", 0}}},
    };
    for (const Case& c : cases) {
        const auto table = CustomPhrases::parsing(c.text);
        EXPECT_EQ(table.header, c.header) << c.name;
        EXPECT_EQ(table.phrases, c.phrases) << c.name;
        EXPECT_EQ(keptOf(table), c.kept) << c.name;
        // What is written reads back as the same table.
        EXPECT_EQ(CustomPhrases::parsing(table.serialized()), table) << c.name;
    }
}

TEST(CustomPhrases, WritesEveryLineWhereItStood) {
    // Only "c" is a row here. The first line has a fourth column, "lonely" has no tab and the code
    // of "e" is blank, so these are kept. On writing, line ends become line feeds, the trailing
    // tab after 5 goes, and the marker lands below "# kept", the last comment.
    auto table = CustomPhrases::parsing("# h\r\na\tb\t5\t9\nlonely\n# kept\nc\td\t5\t\n\ne\t   \n");
    EXPECT_EQ(table.phrases, std::vector<Phrase>{Phrase("c", "d", 5)});
    const std::string written = "# h\na\tb\t5\t9\nlonely\n# kept\n# no comment\nc\td\t5\n\ne\t   \n";
    EXPECT_EQ(table.serialized(), written);
    table.phrases.emplace_back("f", " ");  // a row with a blank code is kept in memory...
    EXPECT_FALSE(table.phrases.back().isValid());
    EXPECT_EQ(table.serialized(), written);  // ...but not written
    // The invalid row isn't written, so with it left in, the table read back below could not equal
    // this one.
    table.phrases.pop_back();

    // A text with rows but no comments gets the whole default header.
    const auto fresh = CustomPhrases::parsing("你好\tnihao\n");
    EXPECT_EQ(fresh.serialized(), defaultHeaderText() + "你好\tnihao\n");
    // The header is spelled out here because it becomes part of each new file. The parsing test
    // also relies on its last two lines being the explanation and the marker.
    EXPECT_EQ(CustomPhrases::defaultHeader().size(), 10u);
    EXPECT_EQ(CustomPhrases::defaultHeader()[5], "# 自定义短语 \u2014 managed by TOVI Settings; hand edits are kept.");
    EXPECT_EQ(defaultHeaderText(),
              "# Rime table\n# coding: utf-8\n#@/db_name\tcustom_phrase.txt\n#@/db_type\ttabledb\n#\n"
              "# 自定义短语 \u2014 managed by TOVI Settings; hand edits are kept.\n"
              "# 格式：词条<Tab>编码<Tab>权重（可选）\n#\n# 此行之后不能写注释\n# no comment\n");

    const auto again = CustomPhrases::parsing(table.serialized());
    EXPECT_EQ(again, table);
    EXPECT_EQ(again.serialized(), table.serialized());
}

// A hand-written table keeps its comments, blank lines and other lines in
// their places through edits: a removed row takes none of them along, a row
// changed in place stays in place, added rows go below everything the file had.
TEST(CustomPhrases, EditsKeepTheLinesAroundTheRows) {
    // Has no marker, so it is expected below "# 完", the last comment, in each result. Rows added
    // later go below it.
    const std::string handWritten =
        "# Rime table\n# 我的短语\n#\n\n# 邮箱\nmail\tyx\n# 电话\n手机\tsj\t3\n\n# 签名\n签名\tqm\n# 完\n";
    struct Case {
        const char* name;
        std::function<void(CustomPhrases&)> edit;
        std::string written;
    };
    const Case cases[] = {
        {"nothing changed",
         [](CustomPhrases&) {},
         "# Rime table\n# 我的短语\n#\n\n# 邮箱\nmail\tyx\n# 电话\n手机\tsj\t3\n\n# 签名\n签名\tqm\n# 完\n# no comment\n"},
        {"a row beside a comment removed",
         [](CustomPhrases& table) { table.remove("手机", "sj"); },
         "# Rime table\n# 我的短语\n#\n\n# 邮箱\nmail\tyx\n# 电话\n\n# 签名\n签名\tqm\n# 完\n# no comment\n"},
        {"the first and the last rows removed",
         [](CustomPhrases& table) {
             // Removing the outermost rows leaves comments with no row before or after them, and
             // they must still come out in order.
             table.remove("mail", "yx");
             table.remove("签名", "qm");
         },
         "# Rime table\n# 我的短语\n#\n\n# 邮箱\n# 电话\n手机\tsj\t3\n\n# 签名\n# 完\n# no comment\n"},
        {"a row changed in place",
         [](CustomPhrases& table) {
             // The rows count from 0, so this is the 手机 one. Its number doesn't change, so the
             // kept lines around it stay where they are, and without a weight the third column
             // disappears.
             table.phrases[1].code = "dh";
             table.phrases[1].weight = std::nullopt;
         },
         "# Rime table\n# 我的短语\n#\n\n# 邮箱\nmail\tyx\n# 电话\n手机\tdh\n\n# 签名\n签名\tqm\n# 完\n# no comment\n"},
        {"a row edited by removing and adding",
         [](CustomPhrases& table) {
             // Removing and adding moves the row to the end, unlike the change in place above.
             table.remove("mail", "yx");
             table.add(Phrase("me@example.org", "yx"));
             // This row starts with "#" and is read back as a row only because it is written below
             // the marker.
             table.add(Phrase("#话题", "ht"));
         },
         "# Rime table\n# 我的短语\n#\n\n# 邮箱\n# 电话\n手机\tsj\t3\n\n# 签名\n签名\tqm\n# 完\n# no comment\n"
         "me@example.org\tyx\n#话题\tht\n"},
        {"every row removed",
         [](CustomPhrases& table) { table.phrases.clear(); },
         "# Rime table\n# 我的短语\n#\n\n# 邮箱\n# 电话\n\n# 签名\n# 完\n# no comment\n"},
    };
    for (const Case& c : cases) {
        for (const char* lineEnd : {"\n", "\r\n"}) {
            std::string text = handWritten;
            // Steps over the whole replacement before searching on. With "\r\n" put in at position
            // 6, the search goes on at 8; starting at 7 would find the line feed just inserted and
            // never end.
            for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += std::strlen(lineEnd))
                text.replace(at, 1, lineEnd);
            CustomPhrases table = CustomPhrases::parsing(text);
            // Some edits use add() and remove(), others change phrases directly, as clear() does.
            // Kept lines must be written in both cases, even if fewer rows are left than once
            // stood above them.
            c.edit(table);
            // The expected text has line feeds only, whatever the input used. The second character
            // of lineEnd is the terminating zero for "\n", which picks the label.
            EXPECT_EQ(table.serialized(), c.written) << c.name << (lineEnd[1] ? " (CR LF)" : "");
            // Saved and read again, the rows the programs added are rows, the comments comments.
            const auto reread = CustomPhrases::parsing(table.serialized());
            EXPECT_EQ(reread.phrases, table.phrases) << c.name;
            EXPECT_EQ(reread.serialized(), table.serialized()) << c.name;
        }
    }
}

// A row's key is its text and code, compared so that composed and decomposed spellings are equal.
// add() refuses a key already present and a row that couldn't be written as one line and read
// back.
TEST(CustomPhrases, AddAndRemoveFollowCanonicalEquivalence) {
    CustomPhrases table(CustomPhrases::defaultHeader(), {});
    EXPECT_TRUE(table.add(Phrase("caf\u00e9", "kf", 1)));
    EXPECT_FALSE(table.add(Phrase("cafe\u0301", "kf", 2)));  // same text, written decomposed
    EXPECT_FALSE(table.add(Phrase("", "kf")));
    EXPECT_FALSE(table.add(Phrase("x", " \t ")));
    // A tab or line break inside a value would split the row into other columns or lines when the
    // file is read again.
    EXPECT_FALSE(table.add(Phrase("a\tb", "c")));
    EXPECT_FALSE(table.add(Phrase("a", "b\nc")));
    // Direction marks, invisible characters and control codes are refused in the text and in the
    // code alike. The first string is given its length because a plain literal would end at the
    // zero byte.
    for (const Phrase& unsafe : {Phrase(std::string("a\0b", 3), "c"), Phrase("a\u202Eb", "c"), Phrase("a\u2067", "c"),
                                 Phrase("a\u200F", "c"), Phrase("a", "b\rc"),
                                 Phrase("\uFEFFa", "c"), Phrase("a\u200Db", "c"), Phrase("a", "b\u200B"), Phrase("a", "b\x7f"), Phrase("a", "\u0085")})
        EXPECT_FALSE(table.add(unsafe)) << unsafe.text << " " << unsafe.code;
    EXPECT_TRUE(table.add(Phrase("   ", "space")));  // text of spaces is a row
    // The same text under another code is a different key, so it is added and later survives the
    // removal of "kf".
    EXPECT_TRUE(table.add(Phrase("caf\u00e9", "kfe")));
    // Going round add() puts a second row with an equal key into the table. remove() has to take
    // both: of four rows two are left, and a second call finds nothing.
    table.phrases.emplace_back("cafe\u0301", "kf", 9);
    EXPECT_TRUE(table.remove("cafe\u0301", "kf"));
    EXPECT_FALSE(table.remove("cafe\u0301", "kf"));
    ASSERT_EQ(table.phrases.size(), 2u);
    EXPECT_EQ(table.phrases[0], Phrase("   ", "space"));
    EXPECT_EQ(Phrase("e\u0301", "c"), Phrase("\u00e9", "c"));
    // Equal values must have equal hashes, or a hash table would miss a row spelled the other way.
    EXPECT_EQ(std::hash<Phrase>()(Phrase("e\u0301", "c")), std::hash<Phrase>()(Phrase("\u00e9", "c")));
    // The id differs for each new row and plays no part in equality, as the comparisons above
    // show.
    EXPECT_NE(Phrase("a", "b").id, Phrase("a", "b").id);
}

TEST(CustomPhrases, MergeResults) {
    struct Case {
        const char* name;
        std::string mine;
        std::string theirs;
        // The first number counts the rows added, the second the rows skipped.
        PhraseMergeResult result;
        std::vector<Phrase> phrases;
    };
    // In the second case "c" is added once, while "a" and the repeated "c" are skipped, which
    // gives 1 and 2. The line "e\t " is no row and isn't counted. The row that was there first
    // keeps its weight, so "a" stays at 1 and "c" stays without one.
    const Case cases[] = {
        {"into empty", "", "a\tb\t3\nc\td\n", {2, 0}, {Phrase("a", "b", 3), Phrase("c", "d")}},
        {"existing and duplicate", "a\tb\t1\n", "c\td\na\tb\t7\nc\td\t2\ne\t \n", {1, 2},
         {Phrase("a", "b", 1), Phrase("c", "d")}},
        {"canonical duplicate", "caf\u00e9\tkf\n", "cafe\u0301\tkf\n", {0, 1}, {Phrase("caf\u00e9", "kf")}},
    };
    for (const Case& c : cases) {
        // Both sides get a comment and an unreadable line of their own. Only rows cross over; the
        // header and the kept lines of the receiving table stay as they are.
        auto mine = CustomPhrases::parsing("# keep\n" + c.mine + "mine unparsed\n");
        const auto theirs = CustomPhrases::parsing("# other\n" + c.theirs + "their unparsed\n");
        EXPECT_EQ(mine.merge(theirs), c.result) << c.name;
        EXPECT_EQ(mine.phrases, c.phrases) << c.name;
        EXPECT_EQ(mine.header, (std::vector<std::string>{"# keep", "# no comment"})) << c.name;
        ASSERT_EQ(mine.keptLines.size(), 1u) << c.name;
        EXPECT_EQ(mine.keptLines[0].text, "mine unparsed") << c.name;
    }
    // Rows made in memory may be invalid: such a row here blocks its key, one incoming is skipped.
    CustomPhrases withInvalid(CustomPhrases::defaultHeader(), {Phrase("x", " ")});
    // The row with the blank code and the one without text are skipped and "y" is added, hence 1
    // and 2.
    EXPECT_EQ(withInvalid.merge(CustomPhrases({}, {Phrase("x", " "), Phrase("y", "z"), Phrase("", "w")})),
              (PhraseMergeResult{1, 2}));
    EXPECT_EQ(withInvalid.phrases, (std::vector<Phrase>{Phrase("x", " "), Phrase("y", "z")}));

    auto table = CustomPhrases::parsing("a\tb\nc\td\n");
    const auto copy = table;
    // A table merged with its own copy finds each key present and adds nothing.
    EXPECT_EQ(table.merge(copy), (PhraseMergeResult{0, 2}));
    EXPECT_NE(table.phrases[0].id, CustomPhrases::parsing("a\tb\n").phrases[0].id);
}

// Edits made on an old reading of a file land on its new reading: what
// changed in the file meanwhile stays.
TEST(CustomPhrases, EditsOfAnOldReadingLandOnTheNewOne) {
    const auto before = CustomPhrases::parsing("# h\n甲\ta\n# 乙组\n乙\tb\n丙\tc\n");
    // Compared with the first reading, the edits are one removal, 乙, and two additions, 丁 and 戊.
    CustomPhrases edited = before;
    edited.remove("乙", "b");
    edited.add(Phrase("丁", "d"));
    edited.add(Phrase("戊", "e"));
    // In the meantime the file has gained a weight for 甲, the rows 外 and 戊 and some comments, and
    // has lost 丙.
    const auto now =
        CustomPhrases::parsing("# h2\n# 甲组\n甲\ta\t5\n# 乙组\n乙\tb\n\n外\two\n戊\te\t2\nlonely\n# 完\n");

    const auto rebased = CustomPhrases::rebasing(before, edited, now);
    // 甲 keeps the weight 5, as no edit touched it, and 乙 goes because the edit removed it. 戊 is
    // already there, so the file's row with weight 2 stays and isn't added twice. Only 丁 is
    // appended.
    EXPECT_EQ(rebased.phrases,
              (std::vector<Phrase>{Phrase("甲", "a", 5), Phrase("外", "wo"), Phrase("戊", "e", 2), Phrase("丁", "d")}));
    EXPECT_EQ(rebased.header, now.header);
    // The comments of the new reading, the one added outside too, stay in their places.
    EXPECT_EQ(rebased.serialized(),
              "# h2\n# 甲组\n甲\ta\t5\n# 乙组\n\n外\two\n戊\te\t2\nlonely\n# 完\n# no comment\n丁\td\n");
    // 丙 was removed outside and stays removed; without edits the new reading is taken as it is.
    EXPECT_EQ(CustomPhrases::rebasing(before, before, now), now);
}

// The merge of two texts gives, for every shape of table, what parsing both,
// merging and serialising gives, and the same counts.
TEST(CustomPhrases, AMergeOfTextsWritesWhatAMergeOfTablesWrites) {
    const std::string header = "# Rime table\n# mine\n";
    const struct {
        const char* name;
        std::string existing;
        std::string incoming;
    } cases[] = {
        {"into an empty text", "", "你好\tnh\t1\n世界\tsj\n"},
        {"rows only", "你好\tnh\n", "你好\tnh\t9\n再见\tzj\t+5\n"},
        {"header, rows and other lines", header + "你好\tnh\n# between\nno tab here\n\n早\tz\t 3\n",
         "# theirs\n早\tz\n晚\twan\t2\n晚\twan\t7\nbad\t\t\textra\n"},
        {"canonically equal rows", "e\u0301\tx\n", "\u00e9\tx\n\u00e9\ty\n"},
        {"line ends of every kind", header + "甲\ta\r\n乙\tb\u2028", "丙\tc\r丁\td\u0085甲\ta\n"},
        {"nothing new", "甲\ta\n", "甲\ta\n"},
        {"comments after blank lines stay in the header", "\n# late\n甲\ta\n", "乙\tb"},
        {"comments and blank lines between rows", "# h\n甲\ta\n\n# 乙\n乙\tb\n# 完\n", "丙\tc\n#话题\tht\n"},
        {"comments only below the rows", "甲\ta\n# 乙\n乙\tb\n", "丙\tc\n"},
        {"lines below the marker", "# h\n# no comment\n甲\ta\n# note\n\n", "丙\tc\n"},
    };
    for (const auto& c : cases) {
        CustomPhrases table = CustomPhrases::parsing(c.existing);
        // The merge of parsed tables serves as the reference, and the cases state no expected
        // output of their own.
        const PhraseMergeResult expected = table.merge(CustomPhrases::parsing(c.incoming));
        // Works on the two texts directly; the counts can be asked for before anything is written.
        const CustomPhrases::TextMerge merge(c.existing, c.incoming);
        EXPECT_EQ(merge.result(), expected) << c.name;
        std::string written;
        // The output arrives in pieces, and only their concatenation has to match. Where one piece
        // ends and the next begins is not laid down.
        merge.write([&](std::string_view chunk) { written.append(chunk); });
        EXPECT_EQ(written, table.serialized()) << c.name;
    }

    // Many rows, most of them repeated, some keys sharing their first bytes.
    std::string existing, incoming;
    // The texts recur every 7000 rows, but the number in the code differs for each, so all 20000
    // keys are distinct.
    for (int i = 0; i < 20000; ++i) existing += "词" + std::to_string(i % 7000) + "\tc" + std::to_string(i) + "\n";
    // Up to i = 6999 both remainders equal i and the row meets one already there. At 7000 the
    // existing row has 词0 and the incoming one 词7000 under the same code, so a comparison of codes
    // alone would go wrong.
    for (int i = 0; i < 30000; ++i) incoming += "词" + std::to_string(i % 9000) + "\tc" + std::to_string(i % 25000) + "\n";
    CustomPhrases table = CustomPhrases::parsing(existing);
    const PhraseMergeResult expected = table.merge(CustomPhrases::parsing(incoming));
    const CustomPhrases::TextMerge merge(existing, incoming);
    EXPECT_EQ(merge.result(), expected);
    std::string written;
    merge.write([&](std::string_view chunk) { written.append(chunk); });
    EXPECT_EQ(written, table.serialized());
}

TEST(CustomPhrases, LoadSaveAndRecogniseFiles) {
    test::TempDir dir;
    // A missing file isn't an error: it loads as a table without rows and with the default header,
    // ready to be saved.
    EXPECT_EQ(CustomPhrases::load(dir / "missing.txt"), CustomPhrases(CustomPhrases::defaultHeader(), {}));
    test::writeFile(dir / "latin1.txt", "caf\xe9\tkf\n");
    // A byte that isn't UTF-8 makes the whole file load as an empty table, not just the line it is
    // in.
    EXPECT_EQ(CustomPhrases::load(dir / "latin1.txt"), CustomPhrases(CustomPhrases::defaultHeader(), {}));

    auto table = CustomPhrases::load(dir / "custom_phrase.txt");
    ASSERT_TRUE(table.add(Phrase("你好", "nh", 10)));
    table.save(dir / "custom_phrase.txt");
    EXPECT_EQ(test::readFile(dir / "custom_phrase.txt"), defaultHeaderText() + "你好\tnh\t10\n");
    EXPECT_TRUE(CustomPhrases::looksLikeTable(dir / "custom_phrase.txt"));
    EXPECT_EQ(CustomPhrases::load(dir / "custom_phrase.txt"), table);

    // Has no "# Rime table" line; the db_type entry is enough.
    test::writeFile(dir / "meta.txt", "---\nname: x\ndb_type\ttabledb\n");
    // The heading comes only after 512 bytes of filler and is not recognised there.
    test::writeFile(dir / "late.txt", std::string(512, 'x') + "# Rime table\n");
    // The extension must be ".txt" in small letters; the right content doesn't make up for another
    // one.
    test::writeFile(dir / "upper.TXT", "# Rime table\n");
    test::writeFile(dir / "table.yaml", "# Rime table\n");
    EXPECT_TRUE(CustomPhrases::looksLikeTable(dir / "meta.txt"));
    EXPECT_FALSE(CustomPhrases::looksLikeTable(dir / "late.txt"));
    EXPECT_FALSE(CustomPhrases::looksLikeTable(dir / "upper.TXT"));
    EXPECT_FALSE(CustomPhrases::looksLikeTable(dir / "table.yaml"));
    EXPECT_FALSE(CustomPhrases::looksLikeTable(dir / "absent.txt"));
    // A folder with a fitting name must give false, not an error.
    std::filesystem::create_directory(dir / "folder.txt");
    EXPECT_FALSE(CustomPhrases::looksLikeTable(dir / "folder.txt"));
}

// Since such a file loads without rows, a save would wipe out what it held. The first save
// therefore puts the old bytes into a file next to it before writing the new table.
TEST(CustomPhrases, ATableInAnotherEncodingKeepsItsBytesBesideTheFirstSave) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // 你好, 世界 and 早上好 in GBK
        {"gbk", "# Rime table\n\xc4\xe3\xba\xc3\tnh\n\xca\xc0\xbd\xe7\tsj\t3\n\xd4\xe7\xc9\xcf\xba\xc3\tzsh\n"},
        {"one bad byte", "# Rime table\n你好\tnh\ncaf\xe9\tkf\n"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto file = dir / "custom_phrase.txt";
        const auto kept = dir / "custom_phrase.txt.unreadable";
        test::writeFile(file, c.bytes);
        // The reason why a file can't be read is asked for separately, because load() itself
        // reports nothing.
        const auto problem = phraseFileProblem(file);
        ASSERT_TRUE(problem) << c.name;
        EXPECT_EQ(problem->kind(), PhraseFileError::Kind::notUTF8);
        EXPECT_NE(problem->description().find("UTF-8"), std::string::npos) << problem->description();

        auto table = CustomPhrases::load(file);
        // In the second case the line 你好 is valid but isn't loaded either, so the copy is the only
        // place where it survives.
        EXPECT_TRUE(table.phrases.empty()) << c.name;
        ASSERT_TRUE(table.add(Phrase("新词", "xc")));
        table.save(file);
        EXPECT_EQ(test::readFile(kept), c.bytes) << c.name;
        // The copy may be read and written by its owner only, whatever the mode of the original.
        EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(CustomPhrases::load(file), table);
        // After the save the file is UTF-8 again and the problem is gone.
        EXPECT_FALSE(phraseFileProblem(file));

        // Later saves replace the now readable table and leave the kept bytes alone.
        ASSERT_TRUE(table.add(Phrase("再见", "zj")));
        table.save(file);
        EXPECT_EQ(test::readFile(kept), c.bytes) << c.name;
        // The two rows are the ones added here; nothing from the kept bytes has found its way back
        // into the table.
        EXPECT_EQ(CustomPhrases::load(file).phrases.size(), 2u);
    }
    test::TempDir dir;
    EXPECT_FALSE(phraseFileProblem(dir / "missing.txt"));
    // With no earlier file there are no bytes to keep, so a first save must not leave an
    // ".unreadable" file behind.
    CustomPhrases(CustomPhrases::defaultHeader(), {}).save(dir / "missing.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt.unreadable"));
}
