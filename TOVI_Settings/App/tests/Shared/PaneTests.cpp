/*
 * Pins the settings panes down as two literal tables: one holds their identifiers, titles and
 * symbols in declaration order, the other their grouping into titled sections. Both are compared
 * by position, so adding, renaming or moving a pane means changing the tables too. The tests share
 * no state and can run in either order.
 */
#include "TOVI_Settings/App/Shared/Pane.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace tovi::test {
namespace {

TEST(PaneTests, CasesInDeclarationOrder) {
    const std::vector<std::tuple<QString, QString, QString>> expected{
        {"overview", "概览", "sparkles.rectangle.stack"},   {"schemas", "输入方案", "character.book.closed"},
        {"general", "输入习惯", "keyboard"},                {"switching", "中英切换", "globe"},
        {"spelling", "模糊音与拼写", "ear.badge.waveform"}, {"keys", "快捷键", "keycap"},
        {"appearance", "外观", "paintpalette"},             {"apps", "应用", "square.grid.2x2"},
        {"dictionaries", "词库", "books.vertical"},         {"phrases", "自定义短语", "text.quote"},
        {"snippets", "常用语", "list.bullet.rectangle"},    {"sync", "同步与备份", "arrow.triangle.2.circlepath"},
        {"stats", "输入统计", "chart.bar.xaxis"},           {"ai", "AI 助手", "wand.and.sparkles"},
        {"advanced", "高级", "wrench.and.screwdriver"},     {"about", "关于", "info.circle"},
    };
    // An assertion rather than an expectation: with fewer panes than rows, the loop would index
    // past the end of allCases().
    ASSERT_EQ(Pane::allCases().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Pane pane = Pane::allCases()[i];
        EXPECT_EQ(pane.id(), std::get<0>(expected[i]));
        EXPECT_EQ(pane.title(), std::get<1>(expected[i]));
        EXPECT_EQ(pane.symbol(), std::get<2>(expected[i]));
        EXPECT_EQ(Pane::fromRawValue(pane.id()), pane);
    }
    // The match is exact: a capital letter, a leading space or empty text finds no pane.
    for (const char* text : {"Stats", "", " stats", "STATS"}) EXPECT_FALSE(Pane::fromRawValue(text)) << text;
    EXPECT_EQ(Pane::fromRawValue("stats"), Pane::stats);
}

TEST(PaneTests, Sections) {
    // Section order is independent of declaration order: ai is fourteenth in the table above but
    // opens the second section. The sizes 1, 2, 5, 2, 4 and 2 add up to the 16 panes, each listed
    // once.
    const std::vector<std::pair<QString, std::vector<Pane>>> expected{
        {"", {Pane::overview}},
        {"智能", {Pane::ai, Pane::stats}},
        {"输入", {Pane::schemas, Pane::general, Pane::switching, Pane::spelling, Pane::keys}},
        {"个性化", {Pane::appearance, Pane::apps}},
        {"词库", {Pane::dictionaries, Pane::phrases, Pane::snippets, Pane::sync}},
        {"系统", {Pane::advanced, Pane::about}},
    };
    ASSERT_EQ(Pane::sections().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Pane::sections()[i].title, expected[i].first);
        EXPECT_EQ(Pane::sections()[i].panes.size(), expected[i].second.size());
        for (size_t j = 0; j < expected[i].second.size(); ++j)
            EXPECT_EQ(Pane::sections()[i].panes[j], expected[i].second[j]);
    }
}

} // namespace
} // namespace tovi::test
