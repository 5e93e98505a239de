/*
 * Checks conversion between simplified and traditional Chinese, and the variants offered for a
 * text.
 */
#include "TOVICore/Features/ScriptConverter.h"

#include <gtest/gtest.h>
#include <ostream>

namespace tovi::ScriptConverter {

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// Variant.
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.label << " " << variant.text; }

} // namespace tovi::ScriptConverter

using namespace tovi;
using Variant = ScriptConverter::Variant;

TEST(ScriptConverter, Conversions) {
    EXPECT_EQ(ScriptConverter::traditional("头发"), "頭髮");
    EXPECT_EQ(ScriptConverter::simplified("發展"), "发展");
    EXPECT_EQ(ScriptConverter::traditional("abc 123"), "abc 123");
}

TEST(ScriptConverter, Variants) {
    // A form equal to the input is left out, hence the empty lists. When both remain, the one that
    // changes more characters leads: 頭髮发 needs two changes to become simplified and one to become
    // traditional.
    const std::vector<std::pair<std::string, std::vector<Variant>>> cases = {
        {"头发", {{"繁体", "頭髮"}}},
        {"發展", {{"简体", "发展"}}},
        {"头髮", {{"繁体", "頭髮"}, {"简体", "头发"}}},  // one change each way: traditional first
        {"頭髮发", {{"简体", "头发发"}, {"繁体", "頭髮發"}}},
        {"abc", {}},
        {"", {}},
        {"皇后", {}},
    };
    for (const auto& [text, variants] : cases) EXPECT_EQ(ScriptConverter::variants(text), variants) << text;
}
