/*
 * Checks how a panel state is built, compared and judged empty, from the default constructor, the
 * shared sample and a quick menu board. The board tests change one board step by step and build a
 * new state after each change, so later expectations depend on the row, category and highlight
 * left by earlier lines. Whole boards are compared as aggregates, which ties the expected values
 * to the order of the board's fields. The last test checks that threads asking for the sample get
 * one shared object.
 */
#include "TOVIPanel/PanelState.h"

#include "TOVICore/tests/QuickMenuContent.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tovi;
using Candidate = PanelState::Candidate;
using Board = QuickMenu::Board;

namespace {

// The hints are compared in full, spaces included, so a change of wording in the board conversion
// has to be repeated here.
const char* const kGridHint = "字母键 上屏   Shift+字母 连续输入   数字 切换分类   Esc 返回";
const char* const kListHint = "字母键 上屏   数字 切换分类   ↑↓ 移动   Esc 返回";

std::vector<std::string> texts(const PanelState& state) {
    std::vector<std::string> result;
    for (const auto& candidate : state.candidates) result.push_back(candidate.text);
    return result;
}

} // namespace

TEST(PanelState, Sample) {
    const PanelState& sample = PanelState::sample();
    EXPECT_EQ(sample.preedit, "zhi neng ti");
    // The selection covers the whole preedit: "zhi neng ti" has 11 characters, spaces included.
    EXPECT_EQ(sample.preeditSelection, (PanelState::TextRange{0, 11}));
    EXPECT_EQ(sample.candidates, (std::vector<Candidate>{{"1", "智能体", "", std::nullopt},
                                                         {"2", "只能", "", std::nullopt},
                                                         {"3", "智能", "zhi neng", std::nullopt},
                                                         {"4", "职能", "", std::nullopt},
                                                         {"5", "Agent", "英", std::nullopt}}));
    EXPECT_EQ(sample.highlightedIndex, 0);
    EXPECT_EQ(sample.pageNumber, 0);
    EXPECT_TRUE(sample.isLastPage);
    EXPECT_EQ(sample.status, std::nullopt);
    EXPECT_FALSE(sample.busy);
    EXPECT_FALSE(sample.glow);
    EXPECT_EQ(sample.statusHint, "");
    EXPECT_EQ(sample.statusBadge, std::nullopt);
    EXPECT_EQ(sample.title, std::nullopt);
    EXPECT_EQ(sample.presentation, PanelState::Presentation::candidates);
    EXPECT_FALSE(sample.showsMenuButton);
    EXPECT_EQ(sample.board, std::nullopt);
    EXPECT_EQ(sample.hero, std::nullopt);
    EXPECT_FALSE(sample.isEmpty());
}

TEST(PanelState, EmptyStates) {
    const PanelState empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty, PanelState("", {0, 0}, {}, 0, 0, true, std::nullopt, std::nullopt,
                                PanelState::Presentation::candidates, false));

    // An engaged status counts as content even when its text is empty, so the test is whether the
    // optional is set, not whether there is something to read.
    PanelState status = empty;
    status.status = "";
    EXPECT_FALSE(status.isEmpty());
    // Title, hero and board are decoration: without candidates, preedit or status the state stays
    // empty, even with a tab to show.
    PanelState decorated = empty;
    decorated.title = "标题";
    decorated.hero = PanelState::Hero{"翻译", "中英互译", "sparkles", "Tab"};
    decorated.board = PanelState::Board{{"a"}, 0, 10, 3, 0, 0, "", {}};
    EXPECT_TRUE(decorated.isEmpty());
    PanelState preedit = empty;
    preedit.preedit = "n";
    EXPECT_FALSE(preedit.isEmpty());

    // The hint must take part in equality, or a state differing just in its hint would pass for
    // unchanged.
    PanelState hinted = PanelState::sample();
    hinted.statusHint = "x";
    EXPECT_NE(hinted, PanelState::sample());
    EXPECT_EQ(PanelState(PanelState::sample()), PanelState::sample());
}

TEST(PanelState, FromAGridBoard) {
    // At ten cells a row the tabs cover three sizes: 45 entries make 5 rows, 7 make a single short
    // row, and 0 leave nothing to show.
    Board board(Board::Style::grid, {test::menuTab("s", 45), test::menuTab("few", 7), test::menuTab("none", 0)});
    board.firstRow = 3;  // clamped by nothing here: the range starts at 30
    board.highlighted = 32;
    const PanelState scrolled(board);
    // Row 3 starts at entry 30, so 45 - 30 = 15 candidates remain, fewer than the 30 cells of
    // three full rows.
    EXPECT_EQ(scrolled.candidates.size(), 15u);
    EXPECT_EQ(scrolled.candidates.front(), (Candidate{"", "s30", "", std::nullopt}));
    // The highlight becomes relative to the first visible entry: 32 - 30 = 2.
    EXPECT_EQ(scrolled.highlightedIndex, 2);
    ASSERT_TRUE(scrolled.board);
    // Key hints follow the visible cells, not the entries: s30 gets "q", and the list stops after
    // 15 keys, at "g".
    EXPECT_EQ(*scrolled.board, (PanelState::Board{{"s", "few", "none"}, 0, 10, 3, 3, 5, kGridHint,
                                                  {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p",
                                                   "a", "s", "d", "f", "g"}}));
    EXPECT_EQ(scrolled.preedit, "");
    EXPECT_EQ(scrolled.preeditSelection, (PanelState::TextRange{0, 0}));
    EXPECT_TRUE(scrolled.isLastPage);
    EXPECT_EQ(scrolled.presentation, PanelState::Presentation::candidates);
    EXPECT_FALSE(scrolled.showsMenuButton);

    // Entry 12 lies above the visible range, and 12 - 30 is raised to 0 instead of going negative.
    board.highlighted = 12;
    EXPECT_EQ(PanelState(board).highlightedIndex, 0);
    board.highlighted = 44;
    board.firstRow = 0;
    const PanelState top(board);
    EXPECT_EQ(top.highlightedIndex, 44);  // past the 30 visible cells: nothing highlighted
    EXPECT_EQ(top.board->keyHints.size(), 30u);
    EXPECT_EQ(top.board->keyHints, Board::gridKeys());
    EXPECT_EQ(top.board->firstRow, 0);

    // The first row is still 0 from the step above; a highlight of 44 would lie outside this tab's
    // seven entries, so it is reset too.
    board.category = 1;
    board.highlighted = 0;
    const PanelState few(board);
    EXPECT_EQ(texts(few), (std::vector<std::string>{"few0", "few1", "few2", "few3", "few4", "few5", "few6"}));
    EXPECT_EQ(few.board->keyHints, (std::vector<std::string>{"q", "w", "e", "r", "t", "y", "u"}));
    EXPECT_EQ(few.board->selectedTab, 1);
    EXPECT_EQ(few.board->totalRows, 1);

    board.category = 2;
    const PanelState none(board);
    EXPECT_TRUE(none.candidates.empty());
    EXPECT_TRUE(none.board->keyHints.empty());
    // A board alone doesn't make a state visible, so a category without entries gives an empty
    // state although its tabs are filled in.
    EXPECT_TRUE(none.isEmpty());
}

TEST(PanelState, FromAListBoard) {
    Board board(Board::Style::list, {test::menuTab("p", 3), test::menuTab("q", 12)});
    const PanelState state(board);
    EXPECT_EQ(texts(state), (std::vector<std::string>{"p0", "p1", "p2"}));
    // A list has one column and nine visible rows, so three entries make three rows. The second
    // tab adds just its title, as candidates come from the selected one.
    EXPECT_EQ(*state.board, (PanelState::Board{{"p", "q"}, 0, 1, 9, 0, 3, kListHint, {"a", "s", "d"}}));
}

TEST(PanelState, SampleIsBuiltOnceAcrossThreads) {
    std::vector<const PanelState*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own slot of a vector that is already full size, so no lock is needed;
    // the joins come before the slots are read.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &PanelState::sample(); });
    for (auto& thread : threads) thread.join();
    for (const PanelState* state : seen) EXPECT_EQ(state, seen[0]);
    EXPECT_EQ(seen[0]->candidates.size(), 5u);
}
