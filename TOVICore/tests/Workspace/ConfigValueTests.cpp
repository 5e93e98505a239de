/*
 * Pins down how configuration values are read from YAML and JSON, looked up and changed by path,
 * compared, and written back. Most tests build the expected value with mapOf or take a failure's
 * message through yamlError, then compare it with what ConfigValue returns, often over a table of
 * cases. Error messages and emitted YAML are largely compared character by character, so a change
 * of wording or quoting shows up here. A few checks go one layer down, to the node tree of
 * parseYAML and emitYAML. The tests share no state; the last one reads the rime data installed on
 * the machine.
 */
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/YAMLNode.h"
#include "TOVICore/tests/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_set>

using namespace tovi;
using Kind = ConfigValue::Kind;

namespace {

// Appends the entries as given, without merging repeated keys. Several tests depend on this to
// build maps with two entries of one name, such as z, a, z.
ConfigValue mapOf(std::initializer_list<std::pair<const char*, ConfigValue>> entries) {
    ConfigValue::Map map;
    for (const auto& [key, value] : entries) map.emplace_back(key, value);
    return ConfigValue::map(std::move(map));
}

// Returns the message of the parse error. A text that parses gives "(no error)", so a wrongly
// accepted input shows as a plain text mismatch; an exception of another type passes through and
// fails the test.
std::string yamlError(std::string_view yaml) {
    try {
        ConfigValue::parse(yaml);
    } catch (const YAMLError& error) {
        return error.description();
    }
    return "(no error)";
}

} // namespace

// Text gets double quotes where plain writing would change its type, as with "12", "~" or "False",
// and also around characters such as # or @. The words yes, 1e3 and .5 stay plain because the
// parser reads them as text anyway, while '- x' needs its quotes so as not to become a list.
TEST(ConfigValue, WritesByteExactYAML) {
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles always show a decimal point, since 2 would read back as an integer and 1e3 as text:
    // 2.0, 1.0e-05. Exponents begin below 0.0001 and at 2^53, so 9007199254740991.0 is written out
    // and the next whole number becomes 9.007199254740992e+15.
    const struct {
        ConfigValue value;
        std::string yaml;
    } cases[] = {
        {mapOf({{"a", true}}), "a: true\n"},
        {mapOf({{"a", ""}}), "a: \"\"\n"},
        {mapOf({{"a", "true"}}), "a: \"true\"\n"},
        {mapOf({{"a", "False"}}), "a: \"False\"\n"},
        {mapOf({{"a", "~"}}), "a: \"~\"\n"},
        {mapOf({{"a", "null"}}), "a: \"null\"\n"},
        {mapOf({{"a", "12"}}), "a: \"12\"\n"},
        {mapOf({{"a", "-3"}}), "a: \"-3\"\n"},
        {mapOf({{"a", "007"}}), "a: \"007\"\n"},
        {mapOf({{"a", "1.5"}}), "a: \"1.5\"\n"},
        {mapOf({{"a", "x: y"}}), "a: \"x: y\"\n"},
        {mapOf({{"a", "a#b"}}), "a: \"a#b\"\n"},
        {mapOf({{"a", "@home"}}), "a: \"@home\"\n"},
        {mapOf({{"a", "it's"}}), "a: \"it's\"\n"},
        {mapOf({{"a", "{x}"}}), "a: \"{x}\"\n"},
        {mapOf({{"a", " lead"}}), "a: \" lead\"\n"},
        {mapOf({{"a", "trail\t"}}), "a: \"trail\\t\"\n"},
        {mapOf({{"a", "\u3000全角"}}), "a: \"\u3000全角\"\n"},
        {mapOf({{"a", "nb\u00a0"}}), "a: \"nb\u00a0\"\n"},
        {mapOf({{"a", "-x"}}), "a: -x\n"},
        {mapOf({{"a", "yes"}}), "a: yes\n"},
        {mapOf({{"a", "1e3"}}), "a: 1e3\n"},
        {mapOf({{"a", ".5"}}), "a: .5\n"},
        {mapOf({{"a", "- x"}}), "a: '- x'\n"},
        {mapOf({{"a", "line\nbreak"}}), "a: 'line\n\n  break'\n"},
        {mapOf({{"a", "Control+space"}}), "a: Control+space\n"},
        {mapOf({{"k", nullptr}}), "k: ~\n"},
        {ConfigValue::map(), "{}\n"},
        {mapOf({{"a", ConfigValue::List{}}}), "a: []\n"},
        {mapOf({{"a", ConfigValue::map()}}), "a: {}\n"},
        {mapOf({{"a", ConfigValue::List{1, 2}}}), "a:\n- 1\n- 2\n"},
        {mapOf({{"a", mapOf({{"b", 1}})}}), "a:\n  b: 1\n"},
        {mapOf({{"a", ConfigValue::List{mapOf({{"b", 1}, {"c", "x"}})}}}), "a:\n- b: 1\n  c: x\n"},
        {mapOf({{"名字", "明月拼音"}}), "名字: 明月拼音\n"},
        {mapOf({{"1", 1}, {"", "e"}, {"x: y", 2}}), "1: 1\n'': e\n'x: y': 2\n"},
        {mapOf({{"z", 1}, {"a", 2}, {"z", 3}}), "a: 2\nz: 3\n"},
        {mapOf({{"d", 1000000.0}}), "d: 1000000.0\n"},
        {mapOf({{"d", 2.0}}), "d: 2.0\n"},
        {mapOf({{"d", 0.5}}), "d: 0.5\n"},
        {mapOf({{"d", -2.25}}), "d: -2.25\n"},
        {mapOf({{"d", 0.1 + 0.2}}), "d: 0.30000000000000004\n"},
        {mapOf({{"d", 0.0001}}), "d: 0.0001\n"},
        {mapOf({{"d", 0.00001}}), "d: 1.0e-05\n"},
        {mapOf({{"d", 1.5e-7}}), "d: 1.5e-07\n"},
        {mapOf({{"d", 1e20}}), "d: 1.0e+20\n"},
        {mapOf({{"d", 9007199254740991.0}}), "d: 9007199254740991.0\n"},
        {mapOf({{"d", 9007199254740992.0}}), "d: 9.007199254740992e+15\n"},
        {mapOf({{"d", inf}}), "d: inf\n"},
        {mapOf({{"d", -inf}}), "d: -inf\n"},
        {mapOf({{"d", std::nan("")}}), "d: nan\n"},
        {mapOf({{"d", -0.0}}), "d: -0.0\n"},
        {mapOf({{"i", -42}, {"big", 9223372036854775807LL}}), "i: -42\nbig: 9223372036854775807\n"},
        {ConfigValue(nullptr), "~\n"},
        {ConfigValue("text"), "text\n"},
        {ConfigValue::List{"a", 1}, "- a\n- 1\n"},
    };
    // The row with z: 1, a: 2, z: 3 expects a: 2, z: 3. Of repeated keys only the last entry is
    // written, and at its own place.
    for (const auto& [value, yaml] : cases) {
        EXPECT_EQ(value.yamlString(), yaml);
    }
}

// Equality tells kinds apart, so 2.0 coming back as the integer 2 would fail. NaN can't take part,
// because it does not equal itself.
TEST(ConfigValue, WrittenValuesReadBackAsThemselves) {
    // Written plain, many of these texts would turn into something else: "12" into a number, "- x"
    // into a list, "a #b" into a text cut off at the comment.
    const ConfigValue value = mapOf({
        {"texts", ConfigValue::List{"", "true", "x: y", " a", "b ", "12", "1.5", "- x", "? y", "a #b",
                                    "多\n行", "'", "\"", "\x01", "yes", "名字"}},
        {"numbers", ConfigValue::List{0, -1, 9223372036854775807LL, 2.0, -0.25, 1e15, 0.0001, 123.456}},
        {"flags", ConfigValue::List{true, false, nullptr}},
        {"", mapOf({{"@0", "x"}, {"1", 1}})},
    });
    EXPECT_EQ(ConfigValue::parse(value.yamlString()), value);

    // Doubles in exponent notation, one significant digit included.
    const ConfigValue small = ConfigValue::List{0.00001, -1e-300, 5e-324, 1.5e-7, 1e20, 1e16,
                                                1.7976931348623157e308, 9007199254740992.0};
    // The list includes the smallest positive double, 5e-324, and the largest, so the digits
    // written must be enough to restore the exact value at both ends of the range.
    const ConfigValue reread = ConfigValue::parse(small.yamlString());
    EXPECT_EQ(reread, small) << small.yamlString();
    for (const auto& item : *reread.listValue()) EXPECT_EQ(item.kind(), Kind::Double);
}

TEST(ConfigValue, WrittenMapsWithRepeatedKeysReadBack) {
    // Keys that differ only in their type are two entries with one text.
    for (const char* yaml : {"\"1\": one\n1: int\n", "!!str 1: tagged\n1: plain\n"}) {
        const auto value = ConfigValue::parse(yaml);
        // Stops the test here if the count is wrong, because the lines below take the last entry.
        ASSERT_EQ(value.entries()->size(), 2u) << yaml;
        const auto reread = ConfigValue::parse(value.yamlString());
        // The earlier entry is one that no lookup sees; the last one is written.
        EXPECT_EQ(reread, ConfigValue::map({value.entries()->back()})) << yaml;
    }
    // Canonically equivalent keys are the same key, here as in the parser.
    const ConfigValue accents = mapOf({{"caf\u00e9", 1}, {"x", 2}, {"cafe\u0301", 3}});
    // The two spellings of é, one code point or e with a combining accent, count as one key, so
    // the entry with value 1 is dropped. Writing both would give a text that the parser refuses
    // for a repeated key.
    EXPECT_EQ(ConfigValue::parse(accents.yamlString()), mapOf({{"x", 2}, {"cafe\u0301", 3}}));
}

// A text with no document in it, empty or only comments, is an empty map. A document that is there
// but has no content, as after "---", is null.
TEST(ConfigValue, ParsesDocumentsAndResolvesScalars) {
    EXPECT_EQ(ConfigValue::parse(""), ConfigValue::map());
    EXPECT_EQ(ConfigValue::parse("# only a comment\n  \n"), ConfigValue::map());
    EXPECT_EQ(ConfigValue::parse("~"), ConfigValue());
    EXPECT_EQ(ConfigValue::parse("---\n"), ConfigValue());
    EXPECT_EQ(ConfigValue::parse("a:"), mapOf({{"a", nullptr}}));
    EXPECT_EQ(ConfigValue::parse("a: ''"), mapOf({{"a", ""}}));
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the a would become part of \xBF.
    EXPECT_EQ(ConfigValue::parse("\xEF\xBB\xBF" "a: 1\n"), mapOf({{"a", 1}}));

    // Only a narrow set of plain words is resolved. Leading-dot, exponent-only and hex numbers
    // such as .5, 1e3 and 0x10 stay text, and so does yes.
    const auto list = ConfigValue::parse("[1, '1', 1.0, .5, 1e3, 0x10, TRUE, yes, ~, null]");
    const ConfigValue expected = ConfigValue::List{1, "1", 1.0, ".5", "1e3", "0x10", true, "yes", nullptr, nullptr};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(list.listValue()->at(2).kind(), Kind::Double);

    // Numbers that don't fit stay text instead of being rounded: 9223372036854775808 is one more
    // than the largest 64-bit integer, and 1.5e999 and 1.0e-400 are beyond a double's range.
    // 0x1.8p1 is a hex float, 1.5 times 2, hence 3.0.
    const struct {
        const char* text;
        ConfigValue value;
    } scalars[] = {
        {"Null", nullptr}, {"NULL", nullptr}, {"True", true}, {"FALSE", false}, {"tRUE", "tRUE"},
        {"on", "on"}, {"007", 7}, {"-0", 0}, {"+5", 5}, {"+", "+"},
        {"9223372036854775807", 9223372036854775807LL}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", "9223372036854775808"}, {"1_000", "1_000"},
        {"1.5", 1.5}, {"-0.25", -0.25}, {"-.5", -0.5}, {"+3.", 3.0}, {"1.5e3", 1500.0}, {"0x1.8p1", 3.0},
        {"1.2.3", "1.2.3"}, {"1.5e999", "1.5e999"}, {"1.0e-400", "1.0e-400"}, {".inf", ".inf"}, {".nan", ".nan"},
        {"'1.5 '", "1.5 "}, {"\"true\"", "true"}, {"|\n  12\n", "12\n"}, {">\n  ~\n", "~\n"},
        {"!!str 12", 12}, {"!!int '12'", "12"},
    };
    // The style of a scalar decides, not its tag: !!str 12 is still the integer 12, while !!int
    // '12' stays text because of its quotes. Each case is placed under a key, which also gives the
    // block scalars a parent to be indented under.
    for (const auto& [text, value] : scalars) {
        const auto parsed = ConfigValue::parse(std::string("v: ") + text);
        EXPECT_EQ(*parsed["v"], value) << text;
        EXPECT_EQ(parsed["v"]->kind(), value.kind()) << text;
    }

    // Keys are never resolved; merge keys are ordinary keys.
    const auto keys = ConfigValue::parse("1: a\ntrue: b\n~: c\n<<: d\n");
    std::vector<std::string> names;
    for (const auto& entry : *keys.entries()) names.push_back(entry.key);
    EXPECT_THAT(names, testing::ElementsAre("1", "true", "~", "<<"));
    EXPECT_EQ(keys.valueAt("1")->stringValue(), "a");
    // The keys true and ~ are written without quotes, although the same texts as values would need
    // them; a key can't turn into another type on reading.
    EXPECT_EQ(keys.yamlString(), "1: a\ntrue: b\n~: c\n<<: d\n");
}

// An alias yields the same value as the node it names, for maps, lists and scalars alike. What a
// scalar becomes depends on where the alias stands: the anchored 007 is the text "007" as a key
// and the integer 7 as a value.
TEST(ConfigValue, ResolvesAnchorsAsCopies) {
    const auto value = ConfigValue::parse("base: &b {x: 1, y: [2]}\nuse: *b\nlist: [&s t, *s]\n");
    EXPECT_EQ(*value["use"], *value["base"]);
    EXPECT_EQ(*value["list"], (ConfigValue::List{"t", "t"}));
    // An anchored key keeps its text when an alias of it is a value, and back.
    EXPECT_EQ(ConfigValue::parse("&k 007: a\nx: *k\ny: &v 1.50\n*v : b\n"),
              mapOf({{"007", "a"}, {"x", 7}, {"y", 1.5}, {"1.50", "b"}}));
    // The check for repeated keys sees through aliases: *k stands for x, so the third line repeats
    // the key of the second.
    EXPECT_THAT(yamlError("a: &k x\n*k : y\nx: z\n"), testing::HasSubstr("key(s): 'x'.\nContext:"));
    // A key that is a list or a map (which librime can't read) is refused
    // where it stands, also when it comes through an alias; the node tree keeps it.
    const std::string refused = "error: composer: found a list or a map as a key, where only a text can be one:\n";
    EXPECT_EQ(yamlError("? [a]\n: b\n"), "1:3: " + refused + "? [a]\n  ^");
    // Positions count from one. In "extra: {? [a, b] : 1}" ten characters come before the inner
    // bracket, hence column 11, and the caret line has ten spaces.
    EXPECT_EQ(yamlError("x: 1\nextra: {? [a, b] : 1}\n"), "2:11: " + refused + "extra: {? [a, b] : 1}\n          ^");
    EXPECT_EQ(yamlError("a: &m {b: 1}\nc:\n  *m : 2\n"), "3:3: " + refused + "  *m : 2\n  ^");
    EXPECT_EQ(yamlError("? {a: 1}\n: b\n"), "1:3: " + refused + "? {a: 1}\n  ^");
    EXPECT_EQ(parseYAML("? [a]\n: b\n")->pairs.at(0).first.items.at(0).text, "a");
}

TEST(ConfigValue, ReportsParseErrorsWithPosition) {
    // The position belongs to the repeat, not to the first occurrence. A short text like this one
    // is quoted whole as context.
    EXPECT_EQ(yamlError("a: 1\na: 2\n"),
              "Parser: expected all keys to be unique but found the following duplicated key(s): 'a'.\n"
              "Context:\na: 1\na: 2\n in line 2, column 1\n");
    EXPECT_EQ(yamlError("x:\n  b: 1\n  a: 1\n  b: 2\n  a: 3\n  b: 4\n"),
              "Parser: expected all keys to be unique but found the following duplicated key(s): 'a', 'b'.\n"
              "Context:\nx:\n  b: 1\n  a: 1\n  b: 2\n  a: 3\n  b: 4\n in line 4, column 3\n");
    // Canonically equivalent keys are the same key.
    EXPECT_THAT(yamlError("caf\u00e9: 1\ncafe\u0301: 2\n"), testing::HasSubstr("key(s): 'caf\u00e9'."));
    // Keys are the same only when they resolve to the same type.
    const auto mixed = ConfigValue::parse("1: a\n'1': b\n");
    EXPECT_EQ(mixed.entries()->size(), 2u);
    // Both entries have the text "1", and a lookup finds the last of them.
    EXPECT_EQ(mixed["1"]->stringValue(), "b");
    // Equal value is not enough to make two keys the same: 1 and 01 would both be the integer 1 as
    // values, but their texts differ. !!str 1 shares its text with the first key and differs in
    // type.
    EXPECT_EQ(ConfigValue::parse("{1: a, 01: b, 0x1: c, !!str 1: d}").entries()->size(), 4u);
    EXPECT_THAT(yamlError("{true: a, true: b}"), testing::HasSubstr("key(s): 'true'."));

    // Only one document is allowed, and the error points at the marker that opens the second.
    EXPECT_EQ(yamlError("a: 1\n---\nb: 2\n"),
              "2:1: error: composer: expected a single document in the stream in line 1, column 1\n"
              "but found another document:\n---\n^");
    EXPECT_EQ(yamlError("a: 1\nb: *nope\n"), "2:4: error: composer: found undefined alias:\nb: *nope\n   ^");
    EXPECT_EQ(yamlError("a: [1, 2\n"),
              "2:1: error: parser: while parsing a flow sequence in line 1, column 4\n"
              "did not find expected ',' or ']':\n\n^");
    EXPECT_EQ(yamlError("a: \"x\n"),
              "2:1: error: scanner: while scanning a quoted scalar in line 1, column 4\n"
              "found unexpected end of stream:\n\n^");
    // The bad byte is the sixth of its line, after two spaces, c, the colon and a space. It is
    // quoted as it came, so a message can itself hold invalid UTF-8.
    EXPECT_EQ(yamlError("a: b\n  c: \xff\n"),
              "2:6: error: reader: invalid leading UTF-8 octet:\n  c: \xff\n     ^");
}

// Each level lists the one before it ten times. a0 has ten entries, so a9 would unfold to 10^10 of
// them from less than a kilobyte of text; the copies must be bounded while composing, not after.
TEST(ConfigValue, RejectsAliasBombsAndDeepNesting) {
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 10; ++level) {
        const auto previous = "*a" + std::to_string(level - 1);
        bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i) bomb += (i ? ", " : "") + previous;
        bomb += "]\n";
    }
    EXPECT_THAT(yamlError(bomb), testing::HasSubstr("composer: found too many nodes copied through aliases"));
    // The brackets are never closed, but the depth bound has to strike before the end of the text
    // is reached, so the message speaks of nesting and not of a missing bracket.
    EXPECT_THAT(yamlError(std::string(100'000, '[')), testing::HasSubstr("composer: found too deeply nested"));
}

// The question is only whether an alias occurs, not whether the text is valid or the alias can be
// resolved: a map that names itself counts, and so does an alias in a list that is never closed.
TEST(ConfigValue, TellsTextsThatHoldAliases) {
    struct Case {
        std::string yaml;
        bool holds;
    };
    for (const Case& c : std::vector<Case>{
             {"extra: &p {k: 1, self: *p}\n", true},
             {"a: &x 1\nb: [*x]\n", true},
             {"a: &x 1\nb: \"*x\"\nc: '*'\nd: a*b\n", false},  // anchors and stars in text are no aliases
             {"# *x\na: 1\n", false},
             {"a: [\n*x", true},        // scanned up to the alias
             {"a: \"\\q\" *x\n", true},  // libyaml stops at the bad escape; a star follows
             {"a: \"\\q\"\n", false},
             {"t: [lua_translator@*date, x.*$]\n", false},  // a star inside a word
             {"*x\n", true},
             {"", false},
         })
        EXPECT_EQ(ConfigValue::holdsAliases(c.yaml), c.holds) << c.yaml;
}

TEST(ConfigValue, BoundsTheTextCopiedThroughAliases) {
    // Few nodes, but each copy repeats one long anchored scalar: 2,000 copies of 32 KB.
    const std::string ten = "[*x, *x, *x, *x, *x, *x, *x, *x, *x, *x]";
    // y holds ten copies of the scalar, z holds ten of y, and d holds twenty of z, which makes 10
    // x 10 x 20 = 2,000. At 32,768 bytes each, d alone would take about 65 million bytes, from a
    // text of some 33 KB.
    std::string copies = "a: &x " + std::string(32 * 1024, 'x') + "\nb: &y " + ten + "\nc: &z [";
    for (int i = 0; i < 10; ++i) copies += std::string(i ? ", " : "") + "*y";
    copies += "]\nd: [";
    for (int i = 0; i < 20; ++i) copies += std::string(i ? ", " : "") + "*z";
    copies += "]\n";
    EXPECT_THAT(yamlError(copies), testing::HasSubstr("composer: found too much text copied through aliases"));

    // Anchors alone are copies too, but no alias is to blame.
    std::string anchors = "[";
    // Every node has an anchor name of its own, and no alias appears. The comma left before the
    // closing bracket is allowed in a flow list and adds no entry.
    for (int i = 0; i < 100'001; ++i) anchors += "&a" + std::to_string(i) + " x,";
    anchors += "]";
    EXPECT_THAT(yamlError(anchors), testing::HasSubstr("composer: found too many anchored nodes"));
}

// A tag handle stands for its whole prefix in each node that uses it, so 2,000 uses of 60,000
// characters would come to 120 million.
TEST(ConfigValue, BoundsTheTextCopiedThroughTagDirectives) {
    // 73 KB: one 60 KB tag prefix, named by 2,000 nodes.
    std::string tagged = "%TAG !a! tag:example.com," + std::string(60'000, 'x') + "\n--- [";
    for (int i = 0; i < 2'000; ++i) tagged += "!a!y 1, ";
    tagged += "]\n";
    EXPECT_THAT(yamlError(tagged), testing::HasSubstr("composer: found too much text copied through tag directives"));
    // The node tree is refused as well, so the bound does not depend on converting to ConfigValue.
    EXPECT_THROW(parseYAML(tagged), YAMLError);

    // Tags as written, the core schema's and short prefixes are no copies worth counting.
    const auto value = ConfigValue::parse("%TAG !e! tag:example.com,2024:\n--- {a: !!str 1, b: !e!n 2, c: !local [x]}\n");
    EXPECT_EQ(value["a"]->stringValue(), "1");
    EXPECT_EQ(value["c"]->listValue()->size(), 1u);
}

TEST(ConfigValue, QuotesAReadableStretchOfALongLine) {
    // The problem sits at column 1,000,006 of one line: the message shows the
    // characters around it, with the caret under the problem.
    const std::string line = "a: [" + std::string(1'000'000, 'x') + ", *nope]";
    // Four characters, a million x and ", " come before the star, 1,000,006 in all; the message
    // counts from one and so gives column 1,000,007.
    const std::string message = yamlError(line);
    EXPECT_LT(message.size(), 400u);
    EXPECT_THAT(message, testing::StartsWith("1:1000007: error: composer: found undefined alias:\n…"));
    std::vector<std::string> lines;
    std::istringstream stream(message);
    for (std::string part; std::getline(stream, part);) lines.push_back(part);
    // The heading, the quoted stretch and the caret line. The checks below index into them, so a
    // different count has to stop the test.
    ASSERT_EQ(lines.size(), 3u);
    const size_t caret = lines[2].size() - 1;
    EXPECT_EQ(lines[2].back(), '^');
    // "…" is three bytes but one column wide.
    EXPECT_EQ(lines[1].substr(caret + 2, 5), "*nope");

    // The repeated-key message of a long text quotes the line of the first repeat.
    const std::string repeated = "k: 1\n" + std::string(1'000'000, '#') + "\nk: 2\n";
    const std::string context = yamlError(repeated);
    EXPECT_LT(context.size(), 400u);
    EXPECT_THAT(context, testing::EndsWith("'k'.\nContext:\nk: 2 in line 3, column 1\n"));
}

// A part like @1 picks a list item, counted from zero, only where the value reached is a list; in
// a map, "@0" is an ordinary key. A list is not indexed by a bare number, so l/0 finds nothing. A
// path that leads nowhere gives null instead of throwing.
TEST(ConfigValue, ReadsKeyPaths) {
    const auto value = ConfigValue::parse("l: [a, b, c]\n'@0': key\na: {b: 1}\nm: {'1': one}\n");
    EXPECT_EQ(value.valueAt("l/@0")->stringValue(), "a");
    EXPECT_EQ(value.valueAt("l/@+0")->stringValue(), "a");
    EXPECT_EQ(value.valueAt("l/@last")->stringValue(), "c");
    for (const char* missing : {"l/@3", "l/@-1", "l/@", "l/@x", "l/0", "l/@0/x", "a/c", "x", "a/b/c"}) {
        EXPECT_EQ(value.valueAt(missing), nullptr) << missing;
    }
    EXPECT_EQ(value.valueAt("@0")->stringValue(), "key");
    // Empty parts are skipped, so doubled, leading and trailing slashes make no difference, and a
    // path with no parts at all yields the value itself, by address.
    EXPECT_EQ(value.valueAt("a//b")->intValue(), 1);
    EXPECT_EQ(value.valueAt("/a/b/")->intValue(), 1);
    EXPECT_EQ(value.valueAt("m/1")->stringValue(), "one");
    EXPECT_EQ(value.valueAt(""), &value);
    EXPECT_EQ(value.valueAt("/"), &value);
    EXPECT_EQ(ConfigValue::parse("l: []").valueAt("l/@last"), nullptr);
    EXPECT_EQ(value["l"]->operator[]("x"), nullptr);
    // Canonically equivalent keys find each other.
    EXPECT_EQ(ConfigValue::parse("caf\u00e9: 1").valueAt("cafe\u0301")->intValue(), 1);
    // U+212A is the Kelvin sign, which Unicode treats as canonically equal to the letter K.
    EXPECT_EQ(ConfigValue::parse("\u212a: 1").valueAt("K")->intValue(), 1);
}

// Setting a value creates the maps it needs along the way, and setting nullopt removes the entry.
// Of repeated keys only the last is changed.
TEST(ConfigValue, WritesKeyPaths) {
    auto value = mapOf({{"a", 1}, {"a", 2}, {"l", ConfigValue::List{"x"}}, {"s", "text"}});
    EXPECT_EQ(value["a"]->intValue(), 2);
    value.set(3, "a");
    EXPECT_EQ(value, mapOf({{"a", 1}, {"a", 3}, {"l", ConfigValue::List{"x"}}, {"s", "text"}}));
    // Only the last a is removed, so the earlier entry, hidden until now, becomes the one that
    // lookups find.
    value.set(std::nullopt, "a");
    EXPECT_EQ(value["a"]->intValue(), 1);
    // Writing does not index lists as reading does: the list at l is replaced by a map whose key
    // is the text "@0", and the old item x is lost.
    value.set("y", "l/@0");
    EXPECT_EQ(*value["l"], mapOf({{"@0", "y"}}));
    // Even a removal turns the values on its way into maps: the text at s gives way to an empty
    // map, and the next removal creates new, though there was nothing to remove.
    value.set(std::nullopt, "s/x");
    EXPECT_EQ(*value["s"], ConfigValue::map());
    value.set(std::nullopt, "new/deep");
    EXPECT_EQ(*value["new"], ConfigValue::map());
    value.set(ConfigValue::List{1}, "n/m");
    EXPECT_EQ(value.yamlString(), "a: 1\nl:\n  '@0': y\ns: {}\nnew: {}\nn:\n  m:\n  - 1\n");

    auto whole = ConfigValue(5);
    whole.set(ConfigValue("x"), "");
    EXPECT_EQ(whole, ConfigValue("x"));
    // The root can't be removed, so clearing it leaves null. The write after that turns the null
    // into nested maps.
    whole.set(std::nullopt, "/");
    EXPECT_TRUE(whole.isNull());
    whole.set(true, "a/b");
    EXPECT_EQ(whole, mapOf({{"a", mapOf({{"b", true}})}}));
    // The last of repeated keys is the one written through.
    auto repeated = mapOf({{"k", mapOf({{"x", 1}})}, {"k", mapOf({{"y", 2}})}});
    repeated.set(3, "k/z");
    EXPECT_EQ(repeated, mapOf({{"k", mapOf({{"x", 1}})}, {"k", mapOf({{"y", 2}, {"z", 3}})}}));
}

// A double counts as an integer only if it is whole and fits into 64 bits. Texts and flags are not
// converted to numbers, nor numbers to flags, but numbers and flags do have a text form; lists and
// null have none.
TEST(ConfigValue, ScalarAccessors) {
    EXPECT_EQ(ConfigValue(3.0).intValue(), 3);
    EXPECT_EQ(ConfigValue(3.5).intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(1e300).intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(-9223372036854775808.0).intValue(), INT64_MIN);
    // This is 2^63, one past the largest 64-bit integer. That integer itself rounds up to 2^63 as
    // a double, so a range check with "at most" would let this value through; the negative bound
    // -2^63 is exact and accepted.
    EXPECT_EQ(ConfigValue(9223372036854775808.0).intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(std::numeric_limits<double>::infinity()).intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(std::nan("")).intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue("3").intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(3).doubleValue(), 3.0);
    EXPECT_EQ(ConfigValue(true).intValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(1).boolValue(), std::nullopt);
    EXPECT_EQ(ConfigValue(true).stringValue(), "true");
    EXPECT_EQ(ConfigValue(-12).stringValue(), "-12");
    EXPECT_EQ(ConfigValue(1e6).stringValue(), "1000000.0");
    EXPECT_EQ(ConfigValue(ConfigValue::List{}).stringValue(), std::nullopt);
    EXPECT_EQ(ConfigValue().stringValue(), std::nullopt);
}

// Equality compares kind, entry order and canonically equivalent text.
TEST(ConfigValue, EqualityAndHash) {
    EXPECT_NE(ConfigValue(1), ConfigValue(1.0));
    EXPECT_NE(ConfigValue("1"), ConfigValue(1));
    EXPECT_NE(ConfigValue("true"), ConfigValue(true));
    EXPECT_EQ(ConfigValue(0.0), ConfigValue(-0.0));
    // The two zeros are written differently, 0.0 and -0.0, but compare equal, so they must share a
    // hash or a hash set could hold both.
    EXPECT_EQ(ConfigValue(0.0).hash(), ConfigValue(-0.0).hash());
    EXPECT_NE(ConfigValue(std::nan("")), ConfigValue(std::nan("")));
    EXPECT_NE(mapOf({{"a", 1}, {"b", 2}}), mapOf({{"b", 2}, {"a", 1}}));
    EXPECT_NE(mapOf({{"a", 1}}), ConfigValue::List{1});
    EXPECT_NE(ConfigValue(), ConfigValue::map());

    const ConfigValue composed = mapOf({{"caf\u00e9", "\u00c5"}});
    const ConfigValue decomposed = mapOf({{"cafe\u0301", "A\u030a"}});
    EXPECT_EQ(composed, decomposed);
    // Equal values need equal hashes, so the hash has to treat both spellings alike, in keys as
    // well as in texts.
    EXPECT_EQ(composed.hash(), decomposed.hash());
    EXPECT_EQ(ConfigValue("\u212a"), ConfigValue("K"));
    // The composed and the decomposed map collapse into one element, which with the integer makes
    // two.
    EXPECT_EQ(std::unordered_set<ConfigValue>({composed, decomposed, ConfigValue(1)}).size(), 2u);
}

TEST(ConfigValue, JSONForm) {
    // nlohmann's default object sorts its keys, so b, a arrives as a, b. The original order can't
    // be recovered from JSON.
    const auto value = ConfigValue::fromJSON(nlohmann::json::parse(R"({"b": 1, "a": [1, 1.5, "x", null, true]})"));
    EXPECT_EQ(value, mapOf({{"a", ConfigValue::List{1, 1.5, "x", nullptr, true}}, {"b", 1}}));
    EXPECT_EQ(value.valueAt("a/@1")->kind(), Kind::Double);
    EXPECT_EQ(nlohmann::json::parse("{}").get<ConfigValue>(), ConfigValue::map());
    // This is 2^64 - 1, too large for a signed 64-bit integer. JSON numbers of that size become
    // doubles, whereas YAML keeps them as text.
    EXPECT_EQ(nlohmann::json::parse("18446744073709551615").get<ConfigValue>().kind(), Kind::Double);
    EXPECT_EQ(nlohmann::json::parse("2.0").get<ConfigValue>().kind(), Kind::Double);

    const auto repeated = mapOf({{"z", 1}, {"a", "x"}, {"z", 2}, {"n", mapOf({{"k", nullptr}})}, {"l", ConfigValue::List{false, 0.5}}});
    // A JSON object holds each key once, so of the two z entries the last one, with value 2,
    // survives.
    const nlohmann::json json = repeated;
    EXPECT_EQ(json.dump(), R"({"a":"x","l":[false,0.5],"n":{"k":null},"z":2})");
    EXPECT_EQ(json.get<ConfigValue>(), mapOf({{"a", "x"}, {"l", ConfigValue::List{false, 0.5}}, {"n", mapOf({{"k", nullptr}})}, {"z", 2}}));
    // To JSON the two spellings would be different keys, so they are merged during the conversion;
    // size 1 shows it.
    EXPECT_EQ(mapOf({{"caf\u00e9", 1}, {"cafe\u0301", 2}}).toJSON().size(), 1u);

    // Binary is a type that nlohmann's library adds and JSON text can't express; no ConfigValue
    // kind matches it.
    try {
        ConfigValue::fromJSON(nlohmann::json::binary({1, 2}));
        FAIL() << "binary JSON accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "unsupported value");
    }
}

// The limit is 64 levels of lists and maps together; the number in the middle adds none. Each
// {"a":[ opens two levels, so 32 repeats make exactly 64 and pass, while 33 make 66 and are
// refused.
TEST(ConfigValue, JSONNestedDeeperThanTheBoundIsRefusedWithoutRunningOutOfStack) {
    const auto nested = [](size_t levels, std::string_view open, std::string_view close) {
        std::string text;
        for (size_t i = 0; i < levels; ++i) text += open;
        text += "1";
        for (size_t i = 0; i < levels; ++i) text += close;
        return nlohmann::json::parse(text);
    };
    struct Case {
        nlohmann::json json;
        bool accepted;
    };
    const Case cases[] = {
        {nested(64, "[", "]"), true},
        {nested(32, "{\"a\":[", "]}"), true},
        {nested(65, "[", "]"), false},
        {nested(33, "{\"a\":[", "]}"), false},
        {nested(20'000, "[", "]"), false},
        {nested(20'000, "{\"v\":", "}"), false},
    };
    for (const auto& [json, accepted] : cases) {
        if (accepted) {
            EXPECT_NO_THROW(ConfigValue::fromJSON(json));
            continue;
        }
        try {
            ConfigValue::fromJSON(json);
            ADD_FAILURE() << "deep JSON accepted";
        } catch (const ConfigValueDecodingError& error) {
            EXPECT_EQ(error.description(), "nested deeper than 64 levels");
        }
        // The library's own conversion must keep the same bound as fromJSON and let the same
        // exception through.
        EXPECT_THROW(json.get<ConfigValue>(), ConfigValueDecodingError);
    }
}

// Missing files, folders and text that isn't UTF-8 are reported as filesystem errors, and only a
// fault in the YAML itself as YAMLError, so a caller can tell the two apart.
TEST(ConfigValue, LoadsFilesAsUTF8) {
    test::TempDir dir;
    test::writeFile(dir / "ok.yaml", "a: 1\n");
    EXPECT_EQ(ConfigValue::load(dir / "ok.yaml"), mapOf({{"a", 1}}));
    EXPECT_THROW(ConfigValue::load(dir / "missing.yaml"), std::filesystem::filesystem_error);
    EXPECT_THROW(ConfigValue::load(dir.path()), std::filesystem::filesystem_error);
    test::writeFile(dir / "latin1.yaml", "a: caf\xe9\n");
    EXPECT_THROW(ConfigValue::load(dir / "latin1.yaml"), std::filesystem::filesystem_error);
    test::writeFile(dir / "bad.yaml", "a: [\n");
    EXPECT_THROW(ConfigValue::load(dir / "bad.yaml"), YAMLError);
}

TEST(ConfigValue, EmitterErrorsAreNotParseErrors) {
    // A lone 0xE9 byte is not valid UTF-8, so the value can't be written as YAML, and the error
    // type is the emitter's own.
    EXPECT_THROW(ConfigValue("caf\xe9").yamlString(), YAMLEmitterError);
}

// The node tree keeps the quotes and the flow style, which is why the text comes back unchanged.
// Converting to ConfigValue drops those styles and resolves the scalars, so 1 becomes an integer
// there.
TEST(ConfigValue, NodeTreeRoundTrip) {
    const auto node = parseYAML("a: 'x'\nb: [1, {c: d}]\n");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->kind, YAMLNode::Kind::Mapping);
    EXPECT_EQ(node->pairs[0].second.scalarStyle, YAMLNode::ScalarStyle::SingleQuoted);
    EXPECT_EQ(node->pairs[1].second.collectionStyle, YAMLNode::CollectionStyle::Flow);
    EXPECT_EQ(emitYAML(*node), "a: 'x'\nb: [1, {c: d}]\n");
    EXPECT_EQ(ConfigValue(*node), mapOf({{"a", "x"}, {"b", ConfigValue::List{1, mapOf({{"c", "d"}})}}}));
    // With no document there is no node to return, while ConfigValue::parse makes an empty map of
    // the same kind of text.
    EXPECT_FALSE(parseYAML("# nothing\n"));
}

// Every configuration file of Debian's rime data survives writing and reading.
TEST(ConfigValue, RimeDataRoundTrips) {
    const std::filesystem::path folder = "/usr/share/rime-data";
    int checked = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        // Dictionary files are left out; every other YAML file in the folder takes part, schema or
        // not.
        if (!name.ends_with(".yaml") || name.ends_with(".dict.yaml")) continue;
        SCOPED_TRACE(name);
        const auto value = ConfigValue::load(file.path());
        const auto yaml = value.yamlString();
        EXPECT_EQ(ConfigValue::parse(yaml), value);
        // Writing a second time must give the same bytes. This catches differences that equality
        // overlooks, such as 0.0 against -0.0.
        EXPECT_EQ(ConfigValue::parse(yaml).yamlString(), yaml);
        ++checked;
    }
    // Without a minimum, a folder with no matching files would let the test pass having checked
    // nothing.
    EXPECT_GE(checked, 10);
}
