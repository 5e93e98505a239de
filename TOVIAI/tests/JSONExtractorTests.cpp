/*
 * Checks the search for the first bracketed value in a model's text. It matches brackets and skips
 * strings but does not check the JSON, so `{"a":[}` is returned as found.
 */
#include "TOVIAI/JSONExtractor.h"

#include <gtest/gtest.h>

using namespace tovi;

namespace {

// Gives 2 * levels characters, nested exactly that deep.
std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

} // namespace

TEST(JSONExtractor, FindsTheFirstBalancedValue) {
    struct Case { const char* name; std::string text; std::optional<std::string> json; };
    // Only the kind of bracket that opened the value is counted. A bracket or quote followed by a
    // combining mark is a different character and has no effect, so the search runs on to the next
    // plain one. When the first value never closes, the result is nullopt, even if a complete
    // value follows.
    const Case cases[] = {
        {"fenced with a language tag", "好的：\n```json\n{\"a\": [1, 2]}\n```\n", "{\"a\": [1, 2]}"},
        {"first bracket wins", "见 [注] 之后 {\"a\":1}", "[注]"},
        {"brace inside a string", "{\"a\":\"}\"} tail}", "{\"a\":\"}\"}"},
        {"escaped quote inside a string", R"({"a":"\"}","b":"\\"} x)", R"({"a":"\"}","b":"\\"})"},
        {"nested objects", "{\"a\":{\"b\":{}}}}", "{\"a\":{\"b\":{}}}"},
        {"array of objects", "[{\"a\":\"]\"},{\"b\":2}] rest", "[{\"a\":\"]\"},{\"b\":2}]"},
        {"other brackets are plain characters", "{\"a\":[}", "{\"a\":[}"},
        {"a close missing, a later value ignored", "{\"a\":{\"b\":1} and {\"c\":2}", std::nullopt},
        {"unterminated string", "{\"a\":\"}", std::nullopt},
        {"a backslash at the end", "{\"a\":\"\\", std::nullopt},
        {"no brackets", "只有文字", std::nullopt},
        {"empty", "", std::nullopt},
        {"an opening bracket with a combining mark", "{\u0301 {\"a\":1}", "{\"a\":1}"},
        {"a closing bracket with a combining mark", "{\"a\":1}\u0301 x}", "{\"a\":1}\u0301 x}"},
        {"a quote with a combining mark", "{\"a\":\"\u0301}", "{\"a\":\"\u0301}"},
        {"nesting at the bound", "x " + nested(64) + " y", nested(64)},
        {"nesting past the bound", nested(65), std::nullopt},
        {"nesting far past the bound", nested(1'000'000), std::nullopt},
        {"brackets in a string are no nesting", "[\"" + std::string(100, '[') + "\"]", "[\"" + std::string(100, '[') + "\"]"},
    };
    for (const Case& c : cases) EXPECT_EQ(JSONExtractor::firstJSON(c.text), c.json) << c.name;
}
