/*
 * Checks the texts users see for AI errors, and how errors and availability values compare.
 */
#include "TOVIAI/AIError.h"
#include "TOVIAI/AIProvider.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(AIError, DescribesEachCaseForTheUser) {
    std::string message;
    // 200 characters of 3 bytes and 100 of 1 byte make 700 bytes, so a cut after 200 characters
    // leaves exactly 600 bytes and none of the "x".
    for (int i = 0; i < 300; ++i) message += i < 200 ? "错" : "x";
    struct Case { AIError error; std::string description; };
    const Case cases[] = {
        {AIError::unavailable("端侧模型"), "AI 不可用：端侧模型"},
        {AIError::badResponse("没有 JSON"), "模型返回无法解析：没有 JSON"},
        {AIError::http(502, message), "HTTP 502：" + message.substr(0, 600)},  // 200 characters of 3 bytes
        {AIError::http(0, "请求被拒绝"), "HTTP 0：请求被拒绝"},
        {AIError::http(-1, ""), "HTTP -1："},
        {AIError::missingAPIKey(), "尚未配置 API Key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.c_str());
    }
    // Only the description is shortened; the payload keeps all 700 bytes.
    EXPECT_EQ(AIError::http(502, message).text(), message);
    EXPECT_EQ(AIError::http(502, message).status(), 502);
}

TEST(AIError, EqualityComparesTheCaseAndEveryPayload) {
    EXPECT_EQ(AIError::http(500, "a"), AIError::http(500, "a"));
    EXPECT_NE(AIError::http(500, "a"), AIError::http(501, "a"));
    EXPECT_NE(AIError::http(500, "a"), AIError::http(500, "b"));
    // The same payload under two different cases must still differ.
    EXPECT_NE(AIError::unavailable("a"), AIError::badResponse("a"));
    EXPECT_EQ(AIError::missingAPIKey(), AIError::missingAPIKey());
}

TEST(AIAvailability, OnlyAvailableIsAvailableAndReasonsCompare) {
    EXPECT_TRUE(AIAvailability::available().isAvailable());
    EXPECT_FALSE(AIAvailability::unavailable("x").isAvailable());
    EXPECT_EQ(AIAvailability::unavailable("x").reason(), "x");
    EXPECT_EQ(AIAvailability::available(), AIAvailability::available());
    EXPECT_EQ(AIAvailability::unavailable("x"), AIAvailability::unavailable("x"));
    EXPECT_NE(AIAvailability::unavailable("x"), AIAvailability::unavailable("y"));
    // An empty reason still means unavailable, so the state must not be inferred from the text.
    EXPECT_NE(AIAvailability::unavailable(""), AIAvailability::available());
}
