/*
 * Checks the two-letter codes that DoublePinyin gives for pinyin syllables in the flypy and
 * ziranma layouts. One table pairs each syllable with its code in both, then further tests join
 * codes for spaced pinyin and map layouts to names and schema ids. Input that can't be coded gives
 * an empty optional.
 */
#include "TOVICore/Packages/DoublePinyin.h"

#include <gtest/gtest.h>

using namespace tovi;

namespace {

struct Case {
    const char* syllable;
    // Empty when the syllable must be refused.
    std::optional<std::string> flypy;
    std::optional<std::string> ziranma;
};

// An initial and a final take one key each: zhuang is v for zh, then l in flypy or d in ziranma.
// Without an initial, a single vowel is doubled, two letters stay as they are, and ang becomes a
// and the key h. Capitals are folded and ü counts as v, but bare initials, tone marks, digits and
// apostrophes are refused.
const Case kSyllables[] = {
    {"a", "aa", "aa"},         {"o", "oo", "oo"},         {"e", "ee", "ee"},
    {"er", "er", "er"},        {"ou", "ou", "ou"},        {"ang", "ah", "ah"},
    {"eng", "eg", "eg"},       {"zhi", "vi", "vi"},       {"chu", "iu", "iu"},
    {"she", "ue", "ue"},       {"zh", {}, {}},            {"zhuang", "vl", "vd"},
    {"shuang", "ul", "ud"},    {"ju", "jv", "ju"},        {"qu", "qv", "qu"},
    {"xu", "xv", "xu"},        {"yu", "yv", "yu"},        {"jue", "jt", "jt"},
    {"juan", "jr", "jr"},      {"jun", "jy", "jp"},       {"lve", "lt", "lt"},
    {"nve", "nt", "nt"},       {"lv", "lv", "lv"},        {"lü", "lv", "lv"},
    {"LÜE", "lt", "lt"},       {"NiHao", {}, {}},         {"ni", "ni", "ni"},
    {"hao", "hc", "hk"},       {"ba", "ba", "ba"},        {"bo", "bo", "bo"},
    {"b", {}, {}},             {"hng", {}, {}},           {"xiong", "xs", "xs"},
    {"ma1", {}, {}},           {"xi'an", {}, {}},         {"mā", {}, {}},
    {"", {}, {}},              {"u\u0308", {}, {}},       {"yuan", "yr", "yr"},
    {"qiu", "qq", "qq"},       {"ying", "yk", "yy"},      {"wai", "wd", "wl"},
};

} // namespace

TEST(DoublePinyin, CodesSyllablesInBothLayouts) {
    for (const Case& c : kSyllables) {
        EXPECT_EQ(DoublePinyin(DoublePinyin::flypy).codeForSyllable(c.syllable), c.flypy) << c.syllable;
        EXPECT_EQ(DoublePinyin(DoublePinyin::ziranma).codeForSyllable(c.syllable), c.ziranma) << c.syllable;
    }
}

TEST(DoublePinyin, CodesSpaceSeparatedPinyin) {
    const DoublePinyin flypy = DoublePinyin::flypy, ziranma = DoublePinyin::ziranma;
    // shuang gives ul and pin gives pb; the codes are joined without a space.
    EXPECT_EQ(flypy.codeForPinyin("shuang pin"), "ulpb");
    EXPECT_EQ(ziranma.codeForPinyin("shuang pin"), "udpn");
    EXPECT_EQ(flypy.codeForPinyin("  ni   hao "), "nihc");
    EXPECT_EQ(ziranma.codeForPinyin("ni hao"), "nihk");
    // One syllable that can't be coded fails the whole text; it is not skipped.
    EXPECT_EQ(flypy.codeForPinyin("ni b hao"), std::nullopt);
    EXPECT_EQ(flypy.codeForPinyin("ni\thao"), std::nullopt);  // only spaces separate
    // Nothing to code is a failure too, not an empty code.
    EXPECT_EQ(flypy.codeForPinyin(""), std::nullopt);
    EXPECT_EQ(ziranma.codeForPinyin("   "), std::nullopt);
}

TEST(DoublePinyin, NamesLayoutsAndTheirSchemas) {
    EXPECT_EQ(DoublePinyin::allCases()[0], DoublePinyin::flypy);
    EXPECT_EQ(DoublePinyin::allCases()[1], DoublePinyin::ziranma);
    EXPECT_EQ(DoublePinyin::fromRawValue("ziranma"), DoublePinyin::ziranma);
    EXPECT_EQ(DoublePinyin::fromRawValue("Flypy"), std::nullopt);
    EXPECT_EQ(DoublePinyin(DoublePinyin::flypy).rawValue(), "flypy");
    EXPECT_EQ(DoublePinyin::layout("double_pinyin_flypy"), DoublePinyin::flypy);
    // The plain schema id belongs to ziranma, and schemaIDs below gives the way back.
    EXPECT_EQ(DoublePinyin::layout("double_pinyin"), DoublePinyin::ziranma);
    EXPECT_EQ(DoublePinyin::layout("double_pinyin_mspy"), std::nullopt);
    EXPECT_EQ(DoublePinyin::layout("luna_pinyin"), std::nullopt);
    EXPECT_EQ(DoublePinyin(DoublePinyin::ziranma).schemaIDs(), std::vector<std::string>{"double_pinyin"});
}
