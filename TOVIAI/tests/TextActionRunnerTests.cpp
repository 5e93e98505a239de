#include "TOVIAI/AIError.h"
#include "TOVIAI/TextActionRunner.h"
#include "TOVIAI/tests/ChatService.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
using Variants = std::vector<TextPolisher::Variant>;

namespace {

const std::string translationInstructions =
    "你是翻译助手。判断用户文字的主要语言：如果是中文，译成自然地道的英文；否则译成简体中文。\n不要解释，不要添加原文没有的内容。严格"
    "只输出 JSON：{\"translation\":\"最自然的译文\",\"alternative\":\"另一种说法\"}";

class TextActionRunnerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ChatService service;
    TextActionRunner runner{service.provider(CredentialStore("a", dir / "keys.json"))};
};

} // namespace

TEST(TextAction, TitlesAndEquality) {
    EXPECT_EQ(TextAction::polish().title(), "润色");
    EXPECT_EQ(TextAction::translate().title(), "翻译");
    EXPECT_EQ(TextAction::custom("缩写", "p").title(), "缩写");
    EXPECT_EQ(TextAction::custom("缩写", "p"), TextAction::custom("缩写", "p"));
    EXPECT_NE(TextAction::custom("缩写", "p"), TextAction::custom("缩写", "q"));
    EXPECT_NE(TextAction::custom("缩写", "p"), TextAction::custom("扩写", "p"));
    EXPECT_NE(TextAction::polish(), TextAction::translate());
    EXPECT_EQ(TextAction::translate(), TextAction::translate());
}

TEST(TextActionRunner, UnwrapStripsAFenceAndOnePairOfEachQuote) {
    struct Case { std::string reply; std::string text; };
    const Case cases[] = {
        {"```swift\nlet x = 1\n```", "let x = 1"},
        {" ```\n\n  a\n\n  b \n  ```  \n", "a\n\n  b"},
        {"```\nno closing fence", "no closing fence"},
        {"```text```", ""},
        {"\"quoted\"", "quoted"},
        {"“「x」”", "x"},
        {"「“x”」", "“x”"},
        {"\"“x”\"", "x"},
        {"“x", "“x"},
        {"\"", "\""},
        {"“”", ""},
        {" “ x ” ", " x "},
        {"plain text", "plain text"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextActionRunner::unwrap(c.reply), c.text) << c.reply;
}

TEST(TextActionRunner, ParseTranslationTakesAnObjectOrElseThePlainReply) {
    EXPECT_EQ(TextActionRunner::parseTranslation(R"({"translation":"Hello","alternative":"Hi"})", "你好"),
              (Variants{{"译文", "Hello"}, {"另一种", "Hi"}}));
    EXPECT_EQ(TextActionRunner::parseTranslation("```\nGood morning\n```", "早上好"), (Variants{{"译文", "Good morning"}}));
    EXPECT_EQ(TextActionRunner::parseTranslation(R"({"translation":"你好","alternative":""})", "你好"), Variants{});
    EXPECT_EQ(TextActionRunner::parseTranslation("“Hello”", "你好"), (Variants{{"译文", "Hello"}}));
    for (const char* reply : {"  你好  ", "“你好”", "```\n```", ""}) {
        try {
            TextActionRunner::parseTranslation(reply, "你好");
            ADD_FAILURE() << "accepted " << reply;
        } catch (const AIError& error) {
            EXPECT_EQ(error, AIError::badResponse(reply)) << reply;
        }
    }
}

TEST_F(TextActionRunnerTest, TranslateSendsTheTranslationInstructions) {
    service.answerContent(R"({"translation":"Good night","alternative":"Sleep well"})");
    EXPECT_EQ(runner.run(TextAction::translate(), " 晚安 "), (Variants{{"译文", "Good night"}, {"另一种", "Sleep well"}}));
    EXPECT_EQ(service.last().message("system"), translationInstructions);
    EXPECT_EQ(service.last().message("user"), "晚安");
}

TEST_F(TextActionRunnerTest, ACustomActionSendsItsPromptAndGivesOneVariant) {
    const auto action = TextAction::custom("口语化", "\n  把这段话改得口语一些。 \n");
    service.answerContent("“我们明天见吧”\n");
    EXPECT_EQ(runner.run(action, "我们明日再会"), (Variants{{"口语化", "我们明天见吧"}}));
    EXPECT_EQ(service.last().message("system"),
              "把这段话改得口语一些。\n\n只输出处理后的文字本身，不要解释，不要加引号或代码块。");
    EXPECT_EQ(service.last().message("user"), "我们明日再会");

    service.answerContent("“我们明日再会”");
    EXPECT_EQ(runner.run(action, "我们明日再会"), Variants{});
    service.answerContent("``` \n```");
    EXPECT_EQ(runner.run(action, "我们明日再会"), Variants{});
}
