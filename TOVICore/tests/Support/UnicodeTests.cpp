/*
 * Runs the text helpers over tables of small strings: counting and cutting by grapheme cluster,
 * UTF-16 length, transliteration, Han ranges, and the two checks for control and invisible
 * characters. Many rows hold malformed UTF-8 or sit right at a boundary, since that is where the
 * helpers differ from a plain count of bytes or code points.
 */
#include "TOVICore/Support/Unicode.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(Unicode, GraphemeClustersAreUserPerceivedCharacters) {
    struct Case { std::string text; size_t count; };
    // "a\xff" "b" is written in two pieces because a hex escape swallows every hex digit that
    // follows, and b is one.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"字字", 2},
        {"e\u0301", 1},                      // a letter with a combining accent
        {"\U0001F44D\U0001F3FD", 1},         // thumbs up with a skin tone
        {"\U0001F1E8\U0001F1F3", 1},         // a flag of two regional indicators
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // a family joined by ZWJ
        {"\r\n", 1},
        {"{\u0301", 1},
        {"a\xff" "b", 3},                    // a byte that is no UTF-8 counts alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(graphemeEnds(c.text).empty() ? 0 : graphemeEnds(c.text).back(), c.text.size()) << c.text;
    }
}

TEST(Unicode, PrefixOfGraphemesKeepsClustersWhole) {
    // Four clusters in seven bytes or more: a, the thumb with its tone, e with its accent, and 字.
    // Cutting by code point would part the second and third.
    const std::string text = "a\U0001F44D\U0001F3FDe\u0301字";
    EXPECT_EQ(prefixOfGraphemes(text, 0), "");
    EXPECT_EQ(prefixOfGraphemes(text, 1), "a");
    EXPECT_EQ(prefixOfGraphemes(text, 2), "a\U0001F44D\U0001F3FD");
    EXPECT_EQ(prefixOfGraphemes(text, 3), "a\U0001F44D\U0001F3FDe\u0301");
    EXPECT_EQ(prefixOfGraphemes(text, 4), text);
    // Asking for more clusters than there are gives the whole text.
    EXPECT_EQ(prefixOfGraphemes(text, 40), text);
}

TEST(Unicode, SuffixOfGraphemesKeepsClustersWhole) {
    const std::string text = "a\U0001F44D\U0001F3FDe\u0301字";
    EXPECT_EQ(suffixOfGraphemes(text, 0), "");
    EXPECT_EQ(suffixOfGraphemes(text, 1), "字");
    EXPECT_EQ(suffixOfGraphemes(text, 2), "e\u0301字");
    EXPECT_EQ(suffixOfGraphemes(text, 3), "\U0001F44D\U0001F3FDe\u0301字");
    EXPECT_EQ(suffixOfGraphemes(text, 4), text);
    EXPECT_EQ(suffixOfGraphemes(text, 40), text);
}

TEST(Unicode, UTF16LengthCountsAstralCharactersTwice) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("ab字"), 3u);
    // The emoji needs a surrogate pair, so the sum is 2 + 1 + 1, the accent counting by itself.
    EXPECT_EQ(utf16Length("\U0001F600e\u0301"), 4u);
    // The invalid byte counts as one unit.
    EXPECT_EQ(utf16Length("a\xff"), 2u);
}

TEST(Unicode, HanToLatinGivesPinyinWithTones) {
    EXPECT_EQ(hanToLatin("绿"), "lǜ");
    // Text without Han characters comes back unchanged, its accent included.
    EXPECT_EQ(hanToLatin("Café 4o"), "Café 4o");
}

TEST(Unicode, TransformsByNameAndNothingForAnUnknownOne) {
    EXPECT_EQ(transliterated("头发", "Hans-Hant"), "頭髮");
    EXPECT_EQ(transliterated("發展", "Hant-Hans"), "发展");
    // An unknown name gives no value, so a caller can tell it from a transform that changed
    // nothing.
    EXPECT_EQ(transliterated("x", "No-Such-Transform"), std::nullopt);
}

TEST(Unicode, HanIdeographsOfTypedText) {
    // The first and last code points of the three accepted ranges.
    for (const int32_t c : {0x3400, 0x4DBF, 0x4E00, 0x9FFF, 0x20000, 0x2EBEF}) EXPECT_TRUE(isHanIdeograph(c)) << c;
    // Mostly the neighbours just outside those ranges. 0xF900 and 0x30000 are refused as well, and
    // so is a negative value.
    for (const int32_t c : {0x61, 0x33FF, 0x4DC0, 0xF900, 0x1FFFF, 0x2EBF0, 0x30000, -1}) EXPECT_FALSE(isHanIdeograph(c)) << c;
}

TEST(Unicode, UnsafeControlsAreFoundAndLineBreaksPassOnlyWhenAllowed) {
    using namespace std::string_literals;
    struct Case { std::string text; bool unsafeOnOneLine; bool unsafeOnManyLines; };
    // The s suffix keeps the NUL and what follows it; as a plain literal the text would end after
    // a.
    const Case cases[] = {
        {"", false, false},
        {"〔新标题〕😀 e\u0301 \u200D \u00A0", false, false},  // ZWJ and no-break space are ordinary text
        {"\U0001F468\u200D\U0001F469", false, false},
        {"第一行\n第二行", true, false},
        {"甲\t乙", true, false},
        {"甲\r\n乙", true, true},
        {"甲\r乙", true, true},
        {"a\0b"s, true, true},
        {"新\u0001标题", true, true},
        {"\x1B[31m", true, true},
        {"\x7F", true, true},
        {"\u0085", true, true},                               // C1: next line
        {"\u009F", true, true},
        {"abc\u202Edcba", true, true},                        // right-to-left override
        {"\u061C", true, true},
        {"\u200E", true, true},
        {"\u200F", true, true},
        {"\u202A", true, true},
        {"\u2066\u2069", true, true},
        {"\u2069", true, true},
        {"\xff", true, true},                                 // no UTF-8
        {"\xC3", true, true},                                 // a cut sequence
        {"\xED\xA0\x80", true, true},                         // an encoded surrogate
        {"\xC0\x8A", true, true},                             // an overlong line feed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsUnsafeControl(c.text), c.unsafeOnOneLine) << escapingControlCharacters(c.text);
        // Passing true lets line feeds and tabs through, but a carriage return stays unsafe, even
        // as part of \r\n.
        EXPECT_EQ(containsUnsafeControl(c.text, true), c.unsafeOnManyLines) << escapingControlCharacters(c.text);
    }
}

TEST(Unicode, InvisibleFormatCharacters) {
    // Stricter than the control check, which accepts a joiner anywhere: here U+200D passes only
    // between emoji, and tag characters only after a flag, so the same code points between or
    // after Han characters are reported.
    const struct {
        std::string text;
        bool invisible;
    } cases[] = {
        {"托维 abc", false},
        {"\uFEFF托维", true},
        {"托\u200D维", true},
        {"托\u200B维", true},
        {"托\u200C维", true},
        {"托维\u00AD", true},
        {"\u2060", true},
        {"a\u202Eb", true},
        {"👨\u200D👩\u200D👧", false},     // one emoji
        {"👨\u200D", true},                 // a joiner with nothing to join
        {"\u200D👩", true},
        {"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", false},  // a flag's tags
        {"托\U000E0067", true},
        {"❤\uFE0F", false},                  // a variation selector is no format character
    };
    for (const auto& c : cases) EXPECT_EQ(containsInvisibleFormat(c.text), c.invisible) << escapingControlCharacters(c.text);
}
