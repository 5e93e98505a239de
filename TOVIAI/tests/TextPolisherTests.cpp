/*
 * Checks how a model reply is turned into labelled rewrites and how a selection is prepared before
 * it is sent. The parsing test calls TextPolisher::parse directly, without a service. The other
 * tests use a fixture whose provider talks to a ChatService, which gives a canned answer and keeps
 * the requests for inspection. The answer has to be set before the call that consumes it.
 */
#include "TOVIAI/AIError.h"
#include "TOVIAI/TextActionRunner.h"
#include "TOVIAI/TextPolisher.h"
#include "TOVIAI/tests/ChatService.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
using Variants = std::vector<TextPolisher::Variant>;

namespace {

// Compared in full with the system message sent, so a change of even one line break in the prompt
// fails the test.
const std::string polishInstructions =
    "你是中文写作助手。用户会给你一段他自己选中的文字，请给出三个改写版本，保持原意和语言（中文仍用中文，英文仍用英文），\n不要添加"
    "原文没有的事实，不要解释。严格只输出 JSON：\n{\"polished\":\"更通顺自然、修正错别字和标点\",\"formal\":\"更正式书面\","
    "\"concise\":\"更简洁\"}";

std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

class TextPolisherTest : public ::testing::Test {
protected:
    // The description of the error the call throws; "" when it throws none.
    template <class Call>
    static std::string failure(Call call) {
        try {
            // Only AIError is turned into text; an exception of another type escapes and fails the
            // test that called.
            call();
        } catch (const AIError& error) {
            return error.description();
        }
        return "";
    }

    // Members are initialized in declaration order, and provider's initializer uses both dir and
    // service, so it has to stay last.
    test::TempDir dir;
    test::ChatService service;
    std::shared_ptr<const AIProvider> provider = service.provider(CredentialStore("a", dir / "keys.json"));
};

} // namespace

TEST(TextPolisher, ParseKeepsNewNonEmptyRewritesInKeyOrder) {
    // The polished text equals the original and the formal one is blank, so only the concise one
    // is left, with its spaces trimmed.
    EXPECT_EQ(TextPolisher::parse(R"({"polished":"原文","formal":"  ","concise":" 更短 "})", "原文"),
              (Variants{{"简洁", "更短"}}));
    // Prose before the object is skipped. Both keys hold the same rewrite, which is kept once
    // under the first label, although "formal" comes first in the JSON.
    EXPECT_EQ(TextPolisher::parse(R"(好的 {"formal":"改写","polished":"改写"})", "原文"), (Variants{{"润色", "改写"}}));
    EXPECT_EQ(TextPolisher::parse(R"({"polished":"一","formal":"二","concise":"三","other":"四"})", "原文"),
              (Variants{{"润色", "一"}, {"正式", "二"}, {"简洁", "三"}}));
    // Values that aren't strings are passed over without an error.
    EXPECT_EQ(TextPolisher::parse(R"({"polished":1,"formal":null})", "原文"), Variants{});
    for (const char* reply : {"改好了：更通顺的句子", "[\"一\"]", "{\"polished\":}"})
        EXPECT_THROW(TextPolisher::parse(reply, "原文"), AIError) << reply;
}

TEST_F(TextPolisherTest, PolishSendsTheTrimmedSelection) {
    service.answerContent(R"({"polished":"今天天气很好。","formal":"今日天气晴好。","concise":"天气好。"})");
    const auto variants = TextPolisher(provider).polish("  今天天气很好 \n");
    EXPECT_EQ(variants, (Variants{{"润色", "今天天气很好。"}, {"正式", "今日天气晴好。"}, {"简洁", "天气好。"}}));
    EXPECT_EQ(service.last().message("system"), polishInstructions);
    EXPECT_EQ(service.last().message("user"), "今天天气很好");
}

TEST_F(TextPolisherTest, SelectionsAreLimitedInUTF16CodeUnits) {
    service.answerContent(R"({"polished":"改"})");
    const TextPolisher polisher(provider);
    const TextActionRunner runner(provider);
    const std::string limit = repeated("字", 2000);
    const std::string astral = repeated("\U0001F600", 1000);  // 2000 code units
    const std::string over = limit + "a";

    // The limit applies to the trimmed text: with its space and newline this one has 2002 units
    // and still passes.
    EXPECT_EQ(polisher.polish(" " + limit + "\n").size(), 1u);
    EXPECT_EQ(polisher.polish(astral).size(), 1u);
    EXPECT_EQ(runner.run(TextAction::polish(), limit).size(), 1u);
    EXPECT_EQ(service.last().message("user"), limit);
    // Taken before the refused and blank selections below; the same count at the end proves that
    // none of them reached the service.
    const size_t sent = service.requests().size();

    EXPECT_EQ(failure([&] { polisher.polish(over); }), "AI 不可用：选中的文字超过 2000 字");
    EXPECT_EQ(failure([&] { polisher.polish(astral + "a"); }), "AI 不可用：选中的文字超过 2000 字");
    for (const auto& action : {TextAction::polish(), TextAction::translate(), TextAction::custom("改写", "改写")})
        EXPECT_EQ(failure([&] { runner.run(action, over); }), "AI 不可用：文字超过 2000 字") << action.title();
    EXPECT_EQ(polisher.polish(" \n\t"), Variants{});
    EXPECT_EQ(runner.run(TextAction::translate(), "\u3000 "), Variants{});
    EXPECT_EQ(service.requests().size(), sent);
}
