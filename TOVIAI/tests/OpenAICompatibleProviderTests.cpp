#include "TOVIAI/AIError.h"
#include "TOVIAI/OpenAICompatibleProvider.h"

#include "TOVIAI/tests/ChatService.h"

#include "TOVICore/tests/RawReplyServer.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tovi;
using json = nlohmann::json;

namespace {

class OpenAICompatibleProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.write("sk-test"));
        service.answerContent("好");
    }

    OpenAICompatibleProvider provider(const std::string& base, const std::string& extra = "") const {
        return OpenAICompatibleProvider(*Url::parse(base), "gpt-test", "ignored", store, guardedData, extra);
    }
    OpenAICompatibleProvider provider() const { return provider(service.loopback.url("/v1")); }

    // The description of the error the call throws; "" when it throws none.
    template <class Call>
    static std::string failure(Call call) {
        try {
            call();
        } catch (const AIError& error) {
            return error.description();
        }
        return "";
    }

    test::TempDir dir;
    CredentialStore store{"openai-compatible", dir / "credentials.json"};
    test::ChatService service;
};

} // namespace

TEST_F(OpenAICompatibleProviderTest, PostsToTheChatCompletionsPathOfTheBaseURL) {
    struct Case { std::string base; std::string target; };
    const Case cases[] = {
        {service.loopback.url("/v1"), "/v1/chat/completions"},
        {service.loopback.url("/v1/"), "/v1/chat/completions"},
        {"http://127.0.0.1:" + std::to_string(service.loopback.port()), "/chat/completions"},
        {service.loopback.url("/v1?x=2"), "/v1/chat/completions?x=2"},
    };
    for (const Case& c : cases) {
        provider(c.base).complete("指令", "提示");
        EXPECT_EQ(service.last().target, c.target) << c.base;
        EXPECT_EQ(service.last().method, "POST");
    }
}

TEST_F(OpenAICompatibleProviderTest, SendsTheStoredKeyOfEachRequest) {
    const auto chat = provider();
    chat.complete("指令", "提示");
    EXPECT_EQ(service.last().authorization, "Bearer sk-test");
    EXPECT_EQ(service.last().contentType, "application/json");
    ASSERT_TRUE(store.write("sk-new"));
    chat.complete("指令", "提示");
    EXPECT_EQ(service.last().authorization, "Bearer sk-new");
}

TEST_F(OpenAICompatibleProviderTest, CompleteSendsTwoMessagesAndReturnsTheContentUntrimmed) {
    service.answerContent(" 你好 \n");
    EXPECT_EQ(provider().complete("系统指令", "用户提示"), " 你好 \n");
    const json expected = {
        {"model", "gpt-test"},
        {"temperature", 0.2},
        {"messages", {{{"role", "system"}, {"content", "系统指令"}}, {{"role", "user"}, {"content", "用户提示"}}}},
    };
    EXPECT_EQ(service.last().body, expected);
}

TEST_F(OpenAICompatibleProviderTest, ExtraFieldsJoinTheBodyExceptTheReservedKeys) {
    provider(service.loopback.url("/v1"),
             R"({"temperature":1,"model":"x","stream":true,"messages":[],"max_tokens":7,"top_p":0.5})")
        .complete("系统指令", "用户提示");
    const json body = service.last().body;
    EXPECT_EQ(body["model"], "gpt-test");
    EXPECT_EQ(body["messages"].size(), 2u);
    EXPECT_FALSE(body.contains("stream"));
    EXPECT_EQ(body["temperature"], 1);
    EXPECT_EQ(body["max_tokens"], 7);
    EXPECT_EQ(body["top_p"], 0.5);

    for (const char* extra : {"", "  \n", "[1]", "{bad", "\"text\""}) {
        provider(service.loopback.url("/v1"), extra).complete("系统指令", "用户提示");
        const json plain = service.last().body;
        EXPECT_EQ(plain.size(), 3u) << extra;
        EXPECT_EQ(plain["temperature"], 0.2) << extra;
    }
}

TEST_F(OpenAICompatibleProviderTest, VerifyAsksForOKAndReportsTheAnsweringModel) {
    service.answer(200, R"({"choices":[{"message":{"content":" OK \n"}}]})");
    const auto result = provider().verify();
    EXPECT_EQ(result.model, "gpt-test");
    EXPECT_EQ(result.reply, "OK");
    EXPECT_GE(result.seconds, 0);
    const json expected = {
        {"model", "gpt-test"},
        {"temperature", 0},
        {"max_tokens", 16},
        {"messages", {{{"role", "user"}, {"content", "只回复两个字母：OK"}}}},
    };
    EXPECT_EQ(service.last().body, expected);

    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "好";
    service.answer(200, json{{"model", "gpt-test-2025"}, {"choices", {{{"message", {{"content", fifty}}}}}}}.dump());
    const auto cut = provider().verify();
    EXPECT_EQ(cut.model, "gpt-test-2025");
    EXPECT_EQ(cut.reply, fifty.substr(0, 40 * 3));
}

TEST_F(OpenAICompatibleProviderTest, UnsuccessfulStatusesGiveTheirTexts) {
    std::string long503, long400;
    for (int i = 0; i < 100; ++i) long503 += "错";
    for (int i = 0; i < 200; ++i) long400 += i % 2 ? "b" : "字";
    // 99 four-byte characters and "a", then one cut at byte 400.
    std::string cut;
    for (int i = 0; i < 99; ++i) cut += "\U0001F600";
    cut += "a\U0001F600tail";
    struct Case { int status; std::string body; std::string description; };
    const Case cases[] = {
        {401, "{\"error\":\"bad key\"}", "HTTP 401：API Key 无效或没有权限"},
        {403, "", "HTTP 403：API Key 无效或没有权限"},
        {404, "not found", "HTTP 404：接口地址或模型名不对（地址应以 /v1 结尾，不含 /chat/completions）"},
        {408, "", "HTTP 408：服务端超时：接口在限定时间内没有响应，稍后再试或换一个模型"},
        {504, "gateway", "HTTP 504：服务端超时：接口在限定时间内没有响应，稍后再试或换一个模型"},
        {522, "", "HTTP 522：服务端超时：接口在限定时间内没有响应，稍后再试或换一个模型"},
        {524, "", "HTTP 524：服务端超时：接口在限定时间内没有响应，稍后再试或换一个模型"},
        {429, "slow down", "HTTP 429：请求过于频繁或额度不足"},
        {503, " \n\t ", "HTTP 503：服务端出错"},
        {503, long503, "HTTP 503：服务端出错：" + long503.substr(0, 80 * 3)},
        {400, "", "HTTP 400：请求被拒绝"},
        {400, "\n" + long400 + "\n", "HTTP 400：" + long400.substr(0, 60 * 4)},
        {400, cut, "HTTP 400：" + cut.substr(0, 99 * 4 + 1) + "\uFFFD"},
    };
    for (const Case& c : cases) {
        service.answer(c.status, c.body);
        EXPECT_EQ(failure([&] { provider().complete("指令", "提示"); }), c.description) << c.status;
    }
}

TEST_F(OpenAICompatibleProviderTest, ASuccessfulReplyOfAnotherShapeIsABadResponse) {
    const std::string badShape = "模型返回无法解析：接口返回的不是 chat/completions 格式";
    for (const char* body : {R"({"choices":[]})", R"({"choices":[{"message":{"content":null}}]})",
                             R"({"choices":{"message":{"content":"x"}}})", R"({"choices":[{"text":"x"}]})", "[1]"}) {
        service.answer(200, body);
        EXPECT_EQ(failure([&] { provider().complete("指令", "提示"); }), badShape) << body;
        EXPECT_EQ(failure([&] { provider().verify(); }), badShape) << body;
    }
}

TEST_F(OpenAICompatibleProviderTest, ASuccessfulReplyThatIsNoJSONShowsItsStart) {
    std::string deep(20'000, '[');
    deep += std::string(20'000, ']');
    const std::string long160(160, 'h');
    struct Case { std::string body; std::string description; };
    const Case cases[] = {
        {"<html>not json</html>", "模型返回无法解析：<html>not json</html>"},
        {"", "模型返回无法解析：接口的回复是空的，没有任何内容"},
        {" \r\n", "模型返回无法解析：接口的回复是空的，没有任何内容"},
        {"<p>" + long160, "模型返回无法解析：<p>" + long160.substr(0, 117)},
        {"\xff\xfe{", "模型返回无法解析：\uFFFD\uFFFD{"},
        {R"({"choices":[{"message":{"content":"x"}}])", R"(模型返回无法解析：{"choices":[{"message":{"content":"x"}}])"},
        {deep, "模型返回无法解析：" + deep.substr(0, 120)},
    };
    for (const Case& c : cases) {
        service.answer(200, c.body);
        EXPECT_EQ(failure([&] { provider().complete("指令", "提示"); }), c.description) << c.body.substr(0, 40);
    }
}

TEST_F(OpenAICompatibleProviderTest, NothingTakenFromAReplyShowsTheKey) {
    // A service that echoes the request: the key as sent, in the Authorization
    // header's value, and escaped in a JSON string.
    ASSERT_TRUE(store.write("sk-se/cret-42"));
    const std::string header = R"("Authorization":"Bearer sk-se/cret-42")";
    struct Case { int status; std::string body; std::string description; };
    const Case cases[] = {
        {400, "{\"echo\":{" + header + "}}", R"(HTTP 400：{"echo":{"Authorization":"Bearer [已脱敏]"}})"},
        {401, header, "HTTP 401：API Key 无效或没有权限"},
        {500, "key=sk-se/cret-42 sk-se/cret-42", "HTTP 500：服务端出错：key=[已脱敏] [已脱敏]"},
        {200, "<html>sk-se/cret-42</html>", "模型返回无法解析：<html>[已脱敏]</html>"},
        // Echoed in other encodings: JSON-escaped, percent-encoded, base64 of
        // the key and of "user:key" (as Basic authorisation carries it) with
        // user names of each length modulo 3; other base64 stays.
        {400, R"({"echo":"sk-se\/cret-42"})", R"(HTTP 400：{"echo":"[已脱敏]"})"},
        {400, "k=sk-se%2Fcret-42&l=sk-se%2fcret-42", "HTTP 400：k=[已脱敏]&l=[已脱敏]"},
        {400, R"({"key":"c2stc2UvY3JldC00Mg=="})", R"(HTTP 400：{"key":"[已脱敏]"})"},
        {400, R"({"Authorization":"Basic dXNlcjpzay1zZS9jcmV0LTQy"})", R"(HTTP 400：{"Authorization":"Basic [已脱敏]"})"},
        {400, "Basic YXBpa2V5OnNrLXNlL2NyZXQtNDI=, Basic eDpzay1zZS9jcmV0LTQy", "HTTP 400：Basic [已脱敏], Basic [已脱敏]"},
        {400, "Basic dXNlcjpvdGhlcg==", "HTTP 400：Basic dXNlcjpvdGhlcg=="},
        // Hexadecimal, in either case.
        {400, "key=736b2d73652f637265742d3432", "HTTP 400：key=[已脱敏]"},
        {400, "KEY=736B2D73652F637265742D3432;", "HTTP 400：KEY=[已脱敏];"},
    };
    for (const Case& c : cases) {
        service.answer(c.status, c.body);
        EXPECT_EQ(failure([&] { provider().complete("指令", "提示"); }), c.description) << c.status;
    }

    service.answer(200, R"({"model":"sk-se\/cret-42","choices":[{"message":{"content":"OK sk-se\/cret-42 sk-se/cret-42"}}]})");
    EXPECT_EQ(provider().complete("指令", "提示"), "OK [已脱敏] [已脱敏]");
    const auto verification = provider().verify();
    EXPECT_EQ(verification.model, "[已脱敏]");
    EXPECT_EQ(verification.reply, "OK [已脱敏] [已脱敏]");

    test::LoopbackServer redirecting;
    redirecting.server.Post(R"(.*)", [](const httplib::Request&, httplib::Response& response) {
        response.status = 307;
        response.set_header("Location", "https://sk-se/cret-42@evil.example/v1");
    });
    redirecting.start();
    const std::string shown = failure([&] { provider(redirecting.url("/v1")).complete("指令", "提示"); });
    EXPECT_EQ(shown.find("sk-se/cret-42"), std::string::npos) << shown;
}

TEST_F(OpenAICompatibleProviderTest, RepliesCutShortOrTooSlowSayWhatHappened) {
    struct Case { std::string reply; std::string description; };
    const Case cases[] = {
        // The connection ends inside the headers.
        {"HTTP/1.1 200 OK\r\nContent-Type: applica", "AI 不可用：与 127.0.0.1 的连接在回复传完之前断开了，回复不完整"},
        {"HTTP/1.1 200 OK\r\n", "AI 不可用：与 127.0.0.1 的连接在回复传完之前断开了，回复不完整"},
        // A body shorter than its Content-Length.
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"choices\":[",
         "AI 不可用：与 127.0.0.1 的连接在回复传完之前断开了，回复不完整"},
        // Complete, but empty.
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "模型返回无法解析：接口的回复是空的，没有任何内容"},
    };
    for (const Case& c : cases) {
        test::RawReplyServer raw(c.reply);
        EXPECT_EQ(failure([&] { provider(raw.url("/v1")).complete("指令", "提示"); }), c.description) << c.reply;
    }
}

TEST_F(OpenAICompatibleProviderTest, NoRequestFollowsARedirectAndItsTargetHearsNothing) {
    test::LoopbackServer elsewhere("127.0.0.2");
    std::atomic<int> arrived{0};
    elsewhere.server.Post(R"(.*)", [&](const httplib::Request&, httplib::Response&) { ++arrived; });
    elsewhere.start();
    test::LoopbackServer redirecting;
    std::string location;
    int status = 0;
    redirecting.server.Post(R"(.*)", [&](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        if (!location.empty()) response.set_header("Location", location);
    });
    redirecting.start();
    const std::string away = elsewhere.url("/v1/chat/completions");
    const std::string notFollowed = "），为保护发送的内容没有跟随；请直接填写最终的接口地址";
    struct Case { int status; std::string location; std::string description; };
    const Case cases[] = {
        {307, away, "AI 不可用：接口要求转到 127.0.0.2（HTTP 307" + notFollowed},
        {308, away, "AI 不可用：接口要求转到 127.0.0.2（HTTP 308" + notFollowed},
        {301, away, "AI 不可用：接口要求转到 127.0.0.2（HTTP 301" + notFollowed},
        {302, "//127.0.0.2:1/v1", "AI 不可用：接口要求转到 127.0.0.2（HTTP 302" + notFollowed},
        {303, "/v2/chat/completions", "AI 不可用：接口要求转到 127.0.0.1（HTTP 303" + notFollowed},
        {300, "", "AI 不可用：接口要求转到 未知地址（HTTP 300" + notFollowed},
    };
    const auto chat = provider(redirecting.url("/v1"));
    for (const Case& c : cases) {
        status = c.status;
        location = c.location;
        EXPECT_EQ(failure([&] { chat.complete("指令", "用户的句子"); }), c.description) << c.status;
        EXPECT_EQ(failure([&] { chat.verify(); }), c.description) << c.status;
    }
    EXPECT_EQ(arrived, 0);
}

TEST_F(OpenAICompatibleProviderTest, AReplyPastTheBoundStopsTheTransfer) {
    std::atomic<size_t> sent{0};
    test::LoopbackServer endless;
    endless.server.Post("/announced/v1/chat/completions", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(OpenAICompatibleProvider::maxReplyBytes + 1, ' '), "application/json");
    });
    endless.server.Post(R"(.*)", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk = "{\"choices\":[" + std::string(64 << 10, ' ');
            sent += chunk.size();
            return sink.write(chunk.data(), chunk.size());
        });
    });
    endless.start();
    const std::string tooLong = "模型返回无法解析：回复超过 8 MiB，已停止接收";
    EXPECT_EQ(failure([&] { provider(endless.url("/v1")).complete("指令", "提示"); }), tooLong);
    EXPECT_LT(sent.load(), 64u << 20);  // the server noticed the end long before
    EXPECT_EQ(failure([&] { provider(endless.url("/announced/v1")).verify(); }), tooLong);

    // A reply just within the bound is read.
    service.answerContent(std::string(OpenAICompatibleProvider::maxReplyBytes - 100, 'x'));
    EXPECT_EQ(provider().complete("指令", "提示").size(), OpenAICompatibleProvider::maxReplyBytes - 100);
}

TEST_F(OpenAICompatibleProviderTest, EachOperationEndsWithinItsTimeOutWhateverTheServerSends) {
    test::LoopbackServer dripping;
    dripping.server.Post(R"(.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write(" ", 1);
        });
    });
    dripping.start();
    // The operation's limit as the request carries it, then a short one for the test.
    std::vector<std::optional<std::chrono::milliseconds>> limits;
    const auto shortened = [&](const HTTPRequest& request, const HTTPGuards& guards) {
        limits.push_back(guards.totalTimeout);
        HTTPGuards quick = guards;
        quick.totalTimeout = std::chrono::milliseconds(700);
        return guardedData(request, quick);
    };
    const OpenAICompatibleProvider chat(*Url::parse(dripping.url("/v1")), "gpt-test", "", store, shortened);
    const auto start = std::chrono::steady_clock::now();
    // Data kept arriving: the reply was too slow, not the connection.
    const std::string tooSlow = "AI 不可用：127.0.0.1 的回复在限定时间内没有传完，已停止接收";
    EXPECT_EQ(failure([&] { chat.complete("指令", "提示"); }), tooSlow);
    EXPECT_EQ(failure([&] { chat.verify(); }), tooSlow);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    using std::chrono::seconds;
    EXPECT_EQ(limits, (std::vector<std::optional<std::chrono::milliseconds>>{seconds(45), seconds(25)}));
}

TEST_F(OpenAICompatibleProviderTest, CancellingEndsARequestAtOnceWithCancelled) {
    std::atomic<bool> released{false};
    test::LoopbackServer silent;
    silent.server.Post(R"(.*)", [&](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("{}", "application/json");
    });
    silent.start();
    auto chat = provider(silent.url("/v1"));
    chat.cancellation = std::make_shared<Cancellation>();
    std::thread canceller([cancellation = chat.cancellation] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancellation->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(chat.complete("指令", "提示"), Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    canceller.join();
    EXPECT_THROW(chat.verify(), Cancelled);  // and every later request of it
    released = true;
}

TEST_F(OpenAICompatibleProviderTest, TransportFailuresNameTheHost) {
    int closedPort = 0;
    {
        test::LoopbackServer closed;
        closed.start();
        closedPort = closed.port();
    }
    EXPECT_EQ(failure([&] { provider("http://127.0.0.1:" + std::to_string(closedPort) + "/v1").complete("a", "b"); }),
              "AI 不可用：无法连接 127.0.0.1，检查网络");
    EXPECT_EQ(failure([&] {
                  provider("https://127.0.0.1:" + std::to_string(service.loopback.port()) + "/v1").complete("a", "b");
              }),
              "AI 不可用：与 127.0.0.1 的安全连接失败");
}

TEST_F(OpenAICompatibleProviderTest, NothingIsSentWithoutAKeyOrToARefusedAddress) {
    const std::string port = std::to_string(service.loopback.port());
    struct Case { std::string base; std::string description; };
    const Case cases[] = {
        // 0.0.0.0 reaches this machine, so a missing refusal would show here.
        {"http://0.0.0.0:" + port + "/v1", "AI 不可用：为保护 API Key，非本机地址必须使用 https"},
        {"httpx://127.0.0.1:" + port + "/v1", "AI 不可用：接口地址不是有效的网址"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure([&] { provider(c.base).complete("a", "b"); }), c.description) << c.base;
        EXPECT_EQ(failure([&] { provider(c.base).verify(); }), c.description) << c.base;
    }
    ASSERT_TRUE(store.write(std::nullopt));
    EXPECT_EQ(failure([&] { provider().complete("a", "b"); }), "尚未配置 API Key");
    EXPECT_EQ(failure([&] { provider("http://0.0.0.0:" + port + "/v1").verify(); }), "尚未配置 API Key");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(OpenAICompatibleProviderTest, AKeyWithControlCharactersNeverReachesAHeader) {
    const std::string unusable = "API Key 含有换行或其他控制字符，请重新粘贴";
    const std::vector<std::string> keys{"sk-a\r\nX-Injected: 1", "sk-a\n", std::string("sk-\0a", 4), "sk-\x1b", "sk-\x7f"};
    for (const std::string& key : keys) {
        json file = {{"openai-compatible", key}};
        test::writeFile(store.fileURL, file.dump());  // as another program could have left it
        EXPECT_EQ(provider().availability(), AIAvailability::unavailable(unusable)) << key;
        EXPECT_EQ(failure([&] { provider().complete("a", "b"); }), "AI 不可用：" + unusable) << key;
        EXPECT_EQ(failure([&] { provider().verify(); }), "AI 不可用：" + unusable) << key;
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(OpenAICompatibleProviderTest, AvailabilityFollowsTheStoredKey) {
    const auto chat = provider();
    EXPECT_EQ(chat.id(), "openai-compatible");
    EXPECT_EQ(chat.displayName(), "OpenAI 兼容接口（gpt-test）");
    EXPECT_TRUE(chat.availability().isAvailable());
    test::writeFile(store.fileURL, R"({"openai-compatible":""})");
    EXPECT_EQ(chat.availability(), AIAvailability::unavailable("尚未配置 API Key"));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(OpenAICompatibleProviderTest, WithoutAStoreTheAccountOfTheDefaultFileIsRead) {
    const test::ScopedEnv file("TOVI_CREDENTIALS_FILE", (dir / "shared.json").string());
    const OpenAICompatibleProvider chat(*Url::parse("https://example.invalid/v1"), "m", "second");
    EXPECT_EQ(chat.credentials().fileURL, dir / "shared.json");
    EXPECT_EQ(chat.credentials().account, "second");
}

TEST(OpenAICompatibleProvider, ExplainsStatuses) {
    struct Case { int status; std::string body; std::string text; };
    const Case cases[] = {
        {401, "x", "API Key 无效或没有权限"},
        {403, "x", "API Key 无效或没有权限"},
        {404, "", "接口地址或模型名不对（地址应以 /v1 结尾，不含 /chat/completions）"},
        {408, "", "服务端超时：接口在限定时间内没有响应，稍后再试或换一个模型"},
        {429, "", "请求过于频繁或额度不足"},
        {500, "", "服务端出错"},
        {599, "  boom \n", "服务端出错：boom"},
        {0, "", "请求被拒绝"},
        {0, " not http ", "not http"},
        {302, "moved", "moved"},
        {600, "", "请求被拒绝"},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenAICompatibleProvider::explain(c.status, c.body), c.text) << c.status;
}

TEST(OpenAICompatibleProvider, ExplainsTransportFailuresByLibcurlsCode) {
    // `began`: the reply had begun to arrive.
    struct Case { int code; bool began; std::string text; };
    const Case cases[] = {
        {28, false, "连接 h 超时"},
        {28, true, "h 的回复在限定时间内没有传完，已停止接收"},
        {18, true, "与 h 的连接在回复传完之前断开了，回复不完整"},
        {6, false, "找不到主机 h，检查接口地址"},
        {7, false, "无法连接 h，检查网络"},
        {52, false, "无法连接 h，检查网络"},
        {55, false, "无法连接 h，检查网络"},
        {56, true, "无法连接 h，检查网络"},
        {35, false, "与 h 的安全连接失败"},
        {60, false, "与 h 的安全连接失败"},
        {42, false, "已取消"},
        {3, false, "网络错误（3）"},
        {0, false, "网络错误（0）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenAICompatibleProvider::explain(
                      HTTPError(HTTPError::Kind::transport, "curl text", c.code, c.began), "h"),
                  c.text)
            << c.code;
}

TEST(OpenAICompatibleProvider, SendsTheKeyOnlyOverHTTPSOrToThisMachine) {
    const std::string insecure = "为保护 API Key，非本机地址必须使用 https";
    const std::string invalid = "接口地址不是有效的网址";
    struct Case { const char* base; std::optional<std::string> refusal; };
    const Case cases[] = {
        {"https://api.example.com/v1", std::nullopt},
        {"HTTPS://api.example.com/v1", std::nullopt},
        {"https://192.168.1.20/v1", std::nullopt},
        {"http://localhost:8080/v1", std::nullopt},
        {"HTTP://LocalHost/v1", std::nullopt},
        {"http://127.0.0.1:11434/v1", std::nullopt},
        {"http://127.255.3.4/v1", std::nullopt},
        {"http://[::1]:8080/v1", std::nullopt},
        {"http://0.0.0.0:8080/v1", insecure},
        {"http://192.168.1.20:8080/v1", insecure},
        {"http://10.0.0.2/v1", insecure},
        {"http://localhost.example.com/v1", insecure},
        {"http://128.0.0.1/v1", insecure},
        {"http://[::2]/v1", insecure},
        {"http:///v1", insecure},
        {"httpx://localhost/v1", invalid},
        {"file:///tmp/v1", invalid},
        {"ftp://localhost/v1", invalid},
    };
    for (const Case& c : cases) {
        const auto url = Url::parse(c.base);
        ASSERT_TRUE(url) << c.base;
        EXPECT_EQ(OpenAICompatibleProvider::endpointRefusal(*url), c.refusal) << c.base;
    }
}

TEST(OpenAICompatibleProvider, ExtraFieldsAreTheMembersOfAnObjectOnly) {
    const auto fields = OpenAICompatibleProvider::extraFields(" {\"a\":1,\"b\":{\"c\":null},\"d\":\"x\"}\n");
    EXPECT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("a"), 1);
    EXPECT_EQ(fields.at("b"), json({{"c", nullptr}}));
    EXPECT_EQ(fields.at("d"), "x");
    for (const char* text : {"", " \n ", "[1]", "{bad", "null", "42"})
        EXPECT_TRUE(OpenAICompatibleProvider::extraFields(text).empty()) << text;
}
