/*
 * Checks the path from a text to vocabulary terms: what is sent to the model, how its reply is
 * parsed, and which input code each term gets. Most tests hand parse a reply and a set of excluded
 * words, then compare the accepted terms and the refused texts with their reasons. A malformed
 * reply throws as a whole, while an unsuitable text is refused singly and leaves the others
 * untouched. Only the last test goes through a ChatService, to see the messages that extract
 * sends.
 */
#include "TOVIAI/AIError.h"
#include "TOVIAI/VocabularyExtractor.h"
#include "TOVIAI/tests/ChatService.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
using Term = VocabularyExtractor::Term;
using Terms = std::vector<Term>;

namespace {

// Compared in full with the system message in the last test, so a changed prompt needs the same
// change here.
const std::string instructions =
    "你帮助输入法用户从一段文字中找出值得加入个人词库的词：人名、品牌、产品、专业术语、网络新词、固定搭配。\n忽略常见词。严格只输出 "
    "JSON 数组，不要其他文字：[{\"text\":\"词条\",\"note\":\"简短类别\"}]，最多 40 项。";

std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

} // namespace

TEST(VocabularyExtractor, InputCodesAreTonelessLettersAndDigits) {
    struct Case { std::string term; std::optional<std::string> code; };
    // The ü sound is typed as v, so 绿色 gives "lvse". An accent is dropped from its letter, but ß
    // vanishes altogether, and so do spaces and hyphens. A text that leaves no letter or digit has
    // no code at all, not an empty one.
    const Case cases[] = {
        {"绿色", "lvse"},      {"略", "lve"},         {"女儿", "nver"},     {"ChatGPT-4o", "chatgpt4o"},
        {"Café", "cafe"},      {"Straße", "strae"},   {"鸿蒙OS 4", "hongmengos4"}, {"，。", std::nullopt},
        {"😀", std::nullopt},  {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(VocabularyExtractor::inputCode(c.term), c.code) << c.term;
}

TEST(VocabularyExtractor, EveryTextOfTheReplyIsATermOrRefusedWithItsReason) {
    using Reason = VocabularyExtractor::Refusal::Reason;
    // 24 characters is the longest text still accepted as a term; the reply repeats it with one
    // more character, which makes it too long.
    const std::string longest = repeated("词", 24);
    // Three emoji held together by zero-width joiners. It is refused for having no input code,
    // whereas a joiner between two Han characters counts as an invisible character in the next
    // test.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string huge = repeated("长", 3000);
    // The array is found although prose and a code fence surround it.
    const auto extraction = VocabularyExtractor::parse(
                           "找到这些：\n```json\n"
        R"([{"text":" 鸿蒙 ","note":"产品"},{"text":"鸿蒙","note":"重复"},{"text":"RAG"},)"
        R"({"text":")" + longest + R"("},{"text":")" + longest + R"(词"},{"text":")" + huge + R"("},)"
        R"({"text":"……"},{"text":"😀👍"},{"text":")" + family + R"("},{"text":"  "},{"text":"已有词"},)"
        R"({"text":"大模型","note":"术语","x":1}])"
        "\n```",
        {"已有词"});
    // The first 鸿蒙 wins and keeps its note; the second, with another note, is dropped silently. A
    // missing note becomes "", and the unknown key "x" is ignored.
    EXPECT_EQ(extraction.terms, (Terms{{"鸿蒙", "hongmeng", "产品"},
                                       {"RAG", "rag", ""},
                                       {longest, repeated("ci", 24), ""},
                                       {"大模型", "damoxing", "术语"}}));
    EXPECT_EQ(extraction.terms[0].id(), "鸿蒙\thongmeng");
    // Empty and repeated texts are neither.
    EXPECT_EQ(extraction.refused, (std::vector<VocabularyExtractor::Refusal>{{longest + "词", Reason::tooLong},
                                                                           {huge, Reason::tooLong},
                                                                           {"……", Reason::noInputCode},
                                                                           {"😀👍", Reason::noInputCode},
                                                                           {family, Reason::noInputCode},
                                                                           {"已有词", Reason::alreadyExcluded}}));
}

TEST(VocabularyExtractor, TermsWithControlCharactersAreRefusedAndNamed) {
    // Each refused text once, in order; none of them is a term.
    const nlohmann::json items = {
        {{"text", "鸿蒙"}},
        {{"text", std::string("雾\0凇", 7)}},
        {{"text", "雾凇\u202E"}},
        {{"text", "托\n维"}},
        {{"text", "托\t维"}},
        {{"text", "托\r维"}},
        {{"text", "\u2067אב\u2069"}},
        {{"text", "托\n维"}},
        {{"text", " 大模型\n"}},  // trimmed: nothing left to refuse
        {{"text", "عربي"}},        // right-to-left letters are text, not controls
        {{"text", "\uFEFF雾凇"}},
        {{"text", "雾\u200D凇"}},
        {{"text", "雾凇\u00AD"}},
    };
    using Reason = VocabularyExtractor::Refusal::Reason;
    // dump writes the NUL, newline, tab and carriage return as JSON escapes, so the reply is valid
    // JSON and the raw controls appear only once it is decoded.
    const auto extraction = VocabularyExtractor::parse(items.dump(), {});
    // The length 7 is three bytes for each Han character and one for the NUL; without it the
    // string would end at the NUL. The text with a newline occurs twice in the input and once
    // here.
    EXPECT_EQ(extraction.refused, (std::vector<VocabularyExtractor::Refusal>{
                                      {std::string("雾\0凇", 7), Reason::controlCharacters},
                                      {"雾凇\u202E", Reason::controlCharacters},
                                      {"托\n维", Reason::controlCharacters},
                                      {"托\t维", Reason::controlCharacters},
                                      {"托\r维", Reason::controlCharacters},
                                      {"\u2067אב\u2069", Reason::controlCharacters},
                                      {"عربي", Reason::noInputCode},  // no pinyin or Latin letters to type it with
                                      {"\uFEFF雾凇", Reason::invisibleCharacters},
                                      {"雾\u200D凇", Reason::invisibleCharacters},
                                      {"雾凇\u00AD", Reason::invisibleCharacters},
                                  }));
    std::vector<std::string> texts;
    for (const Term& term : extraction.terms) texts.push_back(term.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"鸿蒙", "大模型"}));
}

TEST(VocabularyExtractor, ParseRefusesAnythingButAnArrayOfItems) {
    // An object, prose, an item without a text, a text or a note that is a number, and a bare
    // string instead of an item. One bad item is enough to refuse the whole reply.
    for (const char* reply : {R"({"text":"鸿蒙"})", "没有新词。", R"([{"note":"x"}])", R"([{"text":5}])",
                              R"([{"text":"a","note":3}])", R"(["鸿蒙"])"}) {
        try {
            VocabularyExtractor::parse(reply, {});
            // Records the failure without leaving the loop, so the remaining replies are still
            // tried.
            ADD_FAILURE() << "accepted " << reply;
        } catch (const AIError& error) {
            // The error carries the complete reply, so the comparison also covers what it would
            // report.
            EXPECT_EQ(error, AIError::badResponse(reply));
        }
    }
    EXPECT_EQ(VocabularyExtractor::parse("[]", {}), VocabularyExtractor::Extraction{});
}

TEST(VocabularyExtractor, ParseKeepsAtMostFortyTermsAndNestingWithinTheBound) {
    // Both of these are refused, one as excluded and one for lack of a code. They stand first to
    // show that a refused item takes no place among the forty.
    nlohmann::json items = nlohmann::json::array({{{"text", "已有词"}}, {{"text", "……"}}});
    for (int i = 0; i < 6000; ++i) items.push_back({{"text", "词" + std::to_string(i)}});
    const auto extraction = VocabularyExtractor::parse(items.dump(), {"已有词"});
    const Terms& terms = extraction.terms;
    // ASSERT stops the test here on a wrong size, before front and back are read.
    ASSERT_EQ(terms.size(), 40u);  // refused items don't count
    EXPECT_EQ(terms.front().text, "词0");
    EXPECT_EQ(terms.back().text, "词39");
    // The rest are refused for the limit, each named.
    ASSERT_EQ(extraction.refused.size(), 2u + 5960u);
    // Index 2 comes after the two items refused at the start. 词0 to 词39 were accepted, so 词40 is
    // the first of the 6000 - 40 = 5960 over the limit.
    EXPECT_EQ(extraction.refused[2], (VocabularyExtractor::Refusal{"词40", VocabularyExtractor::Refusal::Reason::overLimit}));
    EXPECT_EQ(extraction.refused.back().text, "词5999");

    // The nesting sits under a key that is otherwise ignored, so it is the depth alone that has to
    // be refused, and with an AIError.
    const std::string deep = R"([{"text":"鸿蒙","note":"产品","x":)" + repeated("[", 20'000) + repeated("]", 20'000) + "}]";
    EXPECT_THROW(VocabularyExtractor::parse(deep, {}), AIError);
    // The outer array, the item and 62 inner arrays make 64 levels, which still parse.
    const std::string atBound = R"([{"text":"鸿蒙","x":)" + repeated("[", 62) + repeated("]", 62) + "}]";
    EXPECT_EQ(VocabularyExtractor::parse(atBound, {}).terms, (Terms{{"鸿蒙", "hongmeng", ""}}));
}

TEST(VocabularyExtractor, TermsCompareAndHashOverAllThreeFields) {
    const Term term{"鸿蒙", "hongmeng", "产品"};
    EXPECT_EQ(term, (Term{"鸿蒙", "hongmeng", "产品"}));
    EXPECT_NE(term, (Term{"鸿蒙", "hongmeng", ""}));
    EXPECT_EQ(std::hash<Term>()(term), std::hash<Term>()(Term{"鸿蒙", "hongmeng", "产品"}));
    // Unequal values may share a hash in general; this pair must not, which shows that the note
    // takes part in the hash.
    EXPECT_NE(std::hash<Term>()(term), std::hash<Term>()(Term{"鸿蒙", "hongmeng", ""}));
}

TEST(VocabularyExtractor, ExtractSendsTheFirst8000CharactersAsTheyAre) {
    test::TempDir dir;
    test::ChatService service;
    service.answerContent(R"([{"text":"鸿蒙","note":"产品"}])");
    const VocabularyExtractor extractor(service.provider(CredentialStore("a", dir / "keys.json")));
    // The 8000th character is a thumbs-up with a skin tone: two code points, kept whole.
    const std::string head = " \n" + repeated("字", 7997) + "\U0001F44D\U0001F3FD";
    // The leading space and newline count too: 2 + 7997 + 1 emoji make 8000 characters. The text
    // after them must not be sent, and the whitespace must not be trimmed.
    EXPECT_EQ(extractor.extract(head + "鸿蒙之后的文字", {}).terms, (Terms{{"鸿蒙", "hongmeng", "产品"}}));
    EXPECT_EQ(service.last().message("system"), instructions);
    EXPECT_EQ(service.last().message("user"), head);

    // An empty text is still sent. The previous user message was head, so reading "" proves that a
    // new request was made.
    extractor.extract("", {});
    EXPECT_EQ(service.last().message("user"), "");
}
