/*
 * Tests a JSON parser that takes a nesting bound and an optional cancellation. Within the bound
 * its result must equal that of the plain nlohmann parser; past it, an invalid_argument names the
 * bound, while malformed text still gives the library's own parse_error.
 */
#include "TOVICore/Support/Cancellation.h"
#include "TOVICore/Support/JSONNesting.h"

#include <gtest/gtest.h>

using namespace tovi;

namespace {

// One level here is one repeat of the opening text, which may itself open several JSON levels.
std::string nested(size_t levels, std::string_view open, std::string_view close) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
}

} // namespace

TEST(JSONNesting, ParsingRefusesNestingPastTheBoundBeforeBuildingIt) {
    struct Case {
        std::string text;
        size_t maxDepth;
        bool accepted;
    };
    // Arrays and objects both count, scalars don't, so 1 passes with a bound of 0. The
    // object-and-array pair opens two levels, so 32 repeats make exactly 64 and one more bracket
    // makes 65.
    const Case cases[] = {
        {"1", 0, true},
        {"[]", 0, false},
        {nested(64, "[", "]"), 64, true},
        {nested(65, "[", "]"), 64, false},
        {nested(32, "{\"a\":[", "]}"), 64, true},
        {"[" + nested(32, "{\"a\":[", "]}") + "]", 64, false},
        {"[[],[[]],{}]", 3, true},
        {nested(1'000'000, "[", "]"), 64, false},
        {std::string(1'000'000, '['), 64, false},  // refused before the missing ends matter
    };
    for (const auto& [text, maxDepth, accepted] : cases) {
        if (accepted) {
            EXPECT_EQ(parseJSONNestedAtMost(text, maxDepth), nlohmann::json::parse(text)) << text.substr(0, 40);
            continue;
        }
        try {
            parseJSONNestedAtMost(text, maxDepth);
            ADD_FAILURE() << "accepted " << text.substr(0, 40);
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), "JSON nested deeper than " + std::to_string(maxDepth) + " levels");
        }
    }
    EXPECT_THROW(parseJSONNestedAtMost("<html>", 64), nlohmann::json::parse_error);
    EXPECT_THROW(parseJSONNestedAtMost("[1,", 64), nlohmann::json::parse_error);
}

TEST(JSONNesting, ACancelledParseStopsWithCancelled) {
    Cancellation cancellation;
    std::string numbers = "[0";
    for (int i = 0; i < 100'000; ++i) numbers += ",1";
    numbers += "]";
    const std::string texts[] = {"1", "\"x\"", "[]", "{\"a\":[1,2]}", numbers};
    // A cancellation that has not been triggered must not change the result.
    for (const std::string& text : texts)
        EXPECT_EQ(parseJSONNestedAtMost(text, 64, &cancellation), nlohmann::json::parse(text)) << text.substr(0, 40);
    cancellation.cancel();
    // The cancel came before the parse began, so even a single scalar must throw.
    for (const std::string& text : texts) EXPECT_THROW(parseJSONNestedAtMost(text, 64, &cancellation), Cancelled);
}
