/*
 * Checks how vocabulary text becomes entries of word, pinyin code and weight. A table of small
 * inputs covers both layouts, a header that names the columns and the free mode without one, and
 * is run through VocabularyParser::parse in a single loop. Separate tests cover the word length
 * limit, the derivation of pinyin that parse falls back on when a line has no code, and hashing.
 * The last one parses the technical vocabulary from the source tree and checks its codes against
 * the double pinyin layouts.
 */
#include "TOVICore/Vocabulary/VocabularyParser.h"

#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/tests/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tovi;

namespace tovi {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// VocabularyEntry and not in the unnamed one below. It makes a failed comparison show readable
// entries.
void PrintTo(const VocabularyEntry& entry, std::ostream* out) {
    *out << "{" << entry.text << " | " << entry.pinyin << " | " << entry.weight << "}";
}
} // namespace tovi

namespace {

using Entries = std::vector<VocabularyEntry>;

// One input with its full result in order. An empty list means that parse drops everything without
// throwing.
struct ParseCase {
    const char* name;
    std::string text;
    Entries expected;
};

// An open header: a case adds its own columns and the terminator line "...", or breaks one of
// them.
const std::string header = "---\nname: words\nversion: \"1\"\n";

// Header rules in the table: the columns must be one list of non-empty strings that names text
// exactly once, or the whole text yields nothing. The same goes for invalid YAML, a header above
// the size limit, and one that starts with "---" or "name:" but never ends. A proper header
// without columns switches to free mode. In column mode a weight that is no integer, such as "10%"
// or "1.5", becomes 50.
std::vector<ParseCase> parseCases() {
    // In free mode the last field is the weight if it is an integer in range; "词 ci x 7", split by
    // tabs, gives code ci and weight 7. A number too large for the weight is taken as a code
    // instead. Repeats merge after runs of spaces in the code are collapsed: weights 3, 9 and 1
    // leave one entry with 9 at the first position. The cases with a NUL pass an explicit byte
    // count, 44 and 36, because the string would otherwise end at the NUL; recount when editing
    // them.
    return {
        {"empty text", "", {}},
        {"blank and comment lines only", "\n  \n# note\n\t# indented note\n", {}},
        {"bare words get weight 50 and derived pinyin", "你好\n数据库\n", {{"你好", "ni hao", 50}, {"数据库", "shu ju ku", 50}}},
        {"byte-order mark and CR LF change nothing", "\xEF\xBB\xBF你好\r\n女\r\n", {{"你好", "ni hao", 50}, {"女", "nv", 50}}},
        {"other Unicode line ends", "你好\u2028女\u0085好\u2029", {{"你好", "ni hao", 50}, {"女", "nv", 50}, {"好", "hao", 50}}},
        {"indented comment is skipped", "  # 你好\n女\n", {{"女", "nv", 50}}},
        {"surrounding spaces and ideographic spaces are trimmed", "\u3000 你好 \t\n", {{"你好", "ni hao", 50}}},
        {"word without letters or digits and no code is skipped", "？！\n——\n", {}},
        {"latin word keeps its letters and digits", "Hello World\nC++17\n", {{"Hello World", "helloworld", 50}, {"C++17", "c17", 50}}},

        {"column mode with text, code and weight",
         header + "columns:\n  - text\n  - code\n  - weight\n...\n"
                  "服务器\tFu  Wu Qi\t12\n重载\tchong zai\t10%\n银行\tyin hang\t1.5\n编译器\t\t7\n",
         {{"服务器", "fu wu qi", 12}, {"重载", "chong zai", 50}, {"银行", "yin hang", 50}, {"编译器", "bian yi qi", 7}}},
        {"columns in another order", header + "columns: [code, text]\n...\nni hao\t你好\n", {{"你好", "ni hao", 50}}},
        {"column mode without weight column reads no weight",
         header + "columns: [text, code, stem]\n...\n你好\tni hao\t9\n", {{"你好", "ni hao", 50}}},
        {"column mode line shorter than the weight column",
         header + "columns: [text, code, weight]\n...\n你好\n", {{"你好", "ni hao", 50}}},
        {"header without columns reads its body in free mode",
         "# Rime dictionary\nname: words\n...\n你好\t5\n", {{"你好", "ni hao", 5}}},
        {"header lines after the terminator are words of a free-mode body",
         "...\nname: x\n你好\n", {{"name: x", "namex", 50}, {"你好", "ni hao", 50}}},
        {"a leading terminator line is no word", "...\n你好\n", {{"你好", "ni hao", 50}}},

        {"columns naming text twice", header + "columns: [text, text]\n...\n你好\n", {}},
        {"columns without text", header + "columns: [code, weight]\n...\n你好\n", {}},
        {"columns as an empty list", header + "columns: []\n...\n你好\n", {}},
        {"columns holding an empty string", header + "columns: [text, \"\"]\n...\n你好\n", {}},
        {"columns holding a number", header + "columns: [text, 1]\n...\n你好\n", {}},
        {"columns as a scalar", header + "columns: text\n...\n你好\n", {}},
        {"two columns keys", header + "columns: [text]\ncolumns: [text]\n...\n你好\n", {}},
        {"header that is not valid YAML", header + "columns: [text\n...\n你好\n", {}},
        {"header that is a plain scalar", "---\njust words\n...\n你好\n", {}},
        {"header above 65536 bytes", header + "# " + std::string(65536, 'x') + "\n...\n你好\n", {}},
        {"unterminated header starting with ---", "# list\n\n---\nname: x\n你好\n", {}},
        {"unterminated header starting with name:", "  name: x\n你好\n", {}},

        {"free mode: word TAB weight", "你好\t5\n", {{"你好", "ni hao", 5}}},
        {"free mode: word TAB code TAB junk TAB weight", "词\tci\tx\t7\n", {{"词", "ci", 7}}},
        {"free mode: integer code is a weight slot, not a code", "你好\t12\tx\n", {{"你好", "ni hao", 50}}},
        {"free mode: negative and signed weights", "你好\t-3\n女\t+4\n", {{"你好", "ni hao", -3}, {"女", "nv", 4}}},
        {"free mode: not integers", "你好\t1 0\n女\t+-4\n好\t99999999999999999999\n",
         {{"你好", "1 0", 50}, {"女", "+-4", 50}, {"好", "99999999999999999999", 50}}},
        {"free mode: empty code field takes derived pinyin", "你好\t\t8\n", {{"你好", "ni hao", 8}}},

        {"same word and code merge to the larger weight at the first position",
         "你好\tni hao\t3\n女\n你好\tni  hao\t9\n你好\tni hao\t1\n", {{"你好", "ni hao", 9}, {"女", "nv", 50}}},
        {"same word with different codes stays apart", "你好\tni hao\n你好\tnihao\n",
         {{"你好", "ni hao", 50}, {"你好", "nihao", 50}}},

        // librime would end the word at a NUL; no word holds a control character.
        {"control characters in a word", std::string("你好\0世界\n好\x01\n女\x7f\n词\xc2\x86x\tci\n字\xc2\x9f\n云\n", 44),
         {{"云", "yun", 50}}},
        {"control characters in a code", std::string("你好\tni\0hao\n世界\tshi\x1bjie\n女\tnv\n", 36),
         {{"女", "nv", 50}}},
        // A bidirectional control would show the candidate in another order than it is typed.
        {"bidirectional controls in a word",
         "你\u202E好\n\u2066世界\u2069\n女\u200F\n词\u061C\tci\n云\n", {{"云", "yun", 50}}},
        {"bidirectional controls in a code", "你好\tni\u200Ehao\n世界\t\u202Ashi jie\n女\tnv\n", {{"女", "nv", 50}}},
        {"joiners and zero-width space are no controls", "👨\u200D💻\tcoder\n零\u200B宽\tling kuan\n",
         {{"👨\u200D💻", "coder", 50}, {"零\u200B宽", "ling kuan", 50}}},
    };
}

} // namespace

TEST(VocabularyParser, ParsesTheAcceptedShapesAndSkipsWhatItCantUse) {
    for (const auto& item : parseCases()) {
        // A failed case doesn't stop the loop, and its name tells which one it was.
        EXPECT_EQ(VocabularyParser::parse(item.text), item.expected) << item.name;
    }
}

TEST(VocabularyParser, WordLengthIsCountedInGraphemeClusters) {
    std::string accepted, rejected;
    // Each round adds one letter plus a combining accent, so counting bytes or code points would
    // refuse this word.
    for (int i = 0; i < 32; ++i) accepted += "e\u0301";  // 64 code points, 32 clusters
    // One cluster more makes 33, just over the limit of 32.
    rejected = accepted + "字";
    const auto entries = VocabularyParser::parse(accepted + "\tcode\n" + rejected + "\tcode\n");
    // A single entry shows that the longer word is skipped, not cut to fit. The assertion also
    // guards the index below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, accepted);

    // The same limit for Han characters, this time without a code, so the pinyin has to be derived
    // as well.
    const std::string han32 = [] { std::string s; for (int i = 0; i < 32; ++i) s += "字"; return s; }();
    EXPECT_EQ(VocabularyParser::parse(han32 + "\n").size(), 1u);
    EXPECT_TRUE(VocabularyParser::parse(han32 + "字\n").empty());
}

TEST(VocabularyParser, DerivesPinyin) {
    // Each Han character gives one syllable, set apart by spaces. A run of Latin letters and
    // digits is lowercased and joined, dropping spaces and punctuation inside it: "MySQL 8.0"
    // gives mysql80. The letter ü is written v, in Chinese syllables and in Latin words alike.
    // Text with nothing to spell, such as bare punctuation or Greek, gives nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"你好", "ni hao"},
        {"女", "nv"},
        {"绿色", "lv se"},
        {"旅游", "lv you"},
        {"数据库", "shu ju ku"},
        {"Hello World", "helloworld"},
        {"MySQL 8.0", "mysql80"},
        {"Java开发", "java kai fa"},
        {"3D打印", "3d da yin"},
        {"Müller的车", "mvller de che"},
        {"你好，世界！", "ni hao shi jie"},
        {"？！", std::nullopt},
        {"", std::nullopt},
        {"Ελλάδα", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(VocabularyParser::pinyin(text), expected) << text;
}

TEST(VocabularyParser, EntriesHashOverAllFields) {
    const std::hash<VocabularyEntry> hash;
    const VocabularyEntry entry{"你好", "ni hao", 5};
    EXPECT_EQ(hash(entry), hash(VocabularyEntry{"你好", "ni hao", 5}));
    // Only the weight differs, so equal hashes here would mean that it is left out of the hash.
    EXPECT_NE(hash(entry), hash(VocabularyEntry{"你好", "ni hao", 6}));
}

TEST(VocabularyParser, ShippedTechnicalVocabularyReadsWithACodeForEveryLayout) {
    const auto text = test::readFile(test::sourceDir() / "SharedSupport/tovi/tovi_tech.tsv");
    const auto entries = VocabularyParser::parse(text);
    EXPECT_GE(entries.size(), 400u);
    for (const auto& entry : entries) {
        // 50 is also the weight that parse gives a line without one.
        EXPECT_EQ(entry.weight, 50) << entry.text;
        for (const auto layout : DoublePinyin::allCases()) {
            // A pinyin that some layout can't convert would leave the word untypable there, so
            // each entry is tried with all of them.
            EXPECT_TRUE(layout.codeForPinyin(entry.pinyin)) << entry.text << " " << entry.pinyin;
        }
    }
    // Gives an empty string for a word that isn't in the list, so a lost entry shows up as a plain
    // mismatch.
    auto pinyinOf = [&](std::string_view word) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.text == word; });
        return found == entries.end() ? std::string() : found->pinyin;
    };
    // Characters with several readings need the right one for the word: 重 is chong here and not
    // zhong, 行 is hang and not xing, 调 is tiao and not diao.
    EXPECT_EQ(pinyinOf("重载"), "chong zai");
    EXPECT_EQ(pinyinOf("命令行"), "ming ling hang");
    EXPECT_EQ(pinyinOf("调试"), "tiao shi");
    EXPECT_EQ(pinyinOf("数据库"), "shu ju ku");
}
