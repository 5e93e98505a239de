/*
 * Checks the layout and navigation of a menu board that shows tabs of items as a grid or a list.
 * The board keeps a current tab, a first visible row and a highlighted index; the visible range
 * and the item behind each key follow from these. move changes the highlight and lets the rows
 * follow, while scroll changes the rows and pulls the highlight along. The tests also set these
 * fields directly to reach positions that navigation would not allow.
 */
#include "TOVICore/Features/QuickMenu.h"

#include <gtest/gtest.h>

using namespace tovi;
using Board = QuickMenu::Board;
using Range = Board::Range;
using Cell = Board::Cell;

namespace {

// Items are named after the tab and their index, so s27 in an expectation shows at once which
// entry was found.
QuickMenu::Symbols::Category tab(const std::string& id, int count) {
    QuickMenu::Symbols::Category category{.id = id, .title = id, .symbol = std::nullopt, .items = {}};
    for (int i = 0; i < count; ++i) category.items.push_back(id + std::to_string(i));
    return category;
}

} // namespace

// Thirty keys fill three rows of ten, so indexes 19 and 29 are the last keys of the second and
// third rows. The list has one key for each of its nine rows.
TEST(QuickMenuBoard, KeyTables) {
    EXPECT_EQ(Board::gridKeys().size(), 30u);
    EXPECT_EQ(Board::gridKeys()[19], ";");
    EXPECT_EQ(Board::gridKeys()[29], "/");
    EXPECT_EQ(Board::listKeys(), (std::vector<std::string>{"a", "s", "d", "f", "g", "h", "j", "k", "l"}));
}

// 45 items in ten columns need five rows, the last half full; with three rows visible, the first
// row can be 2 at most.
TEST(QuickMenuBoard, GridGeometryAtEachFirstRow) {
    Board board(Board::Style::grid, {tab("s", 45)});
    EXPECT_EQ(board.columns(), 10);
    EXPECT_EQ(board.visibleRows(), 3);
    EXPECT_EQ(board.rowCount(), 5);
    EXPECT_EQ(board.maxFirstRow(), 2);

    struct Case {
        int firstRow;
        Range range;
        std::optional<Cell> q, z, comma, upperA;
    };
    // A key's index is added to firstRow times ten: at row 1, z is 10 + 20 = 30. At row 2 the
    // comma would be 47, past the last item. Row 5 would start at 50, so the range closes up at 45
    // and stays empty. A capital A finds nothing, since keys are case-sensitive.
    const Case cases[] = {
        {0, {0, 30}, Cell{0, "s0"}, Cell{20, "s20"}, Cell{27, "s27"}, std::nullopt},
        {1, {10, 40}, Cell{10, "s10"}, Cell{30, "s30"}, Cell{37, "s37"}, std::nullopt},
        {2, {20, 45}, Cell{20, "s20"}, Cell{40, "s40"}, std::nullopt, std::nullopt},
        {5, {45, 45}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstRow);
        // Plain assignment does not clamp, which is what lets row 5 be tried.
        board.firstRow = c.firstRow;
        EXPECT_EQ(board.visibleRange(), c.range);
        EXPECT_EQ(board.item("q"), c.q);
        EXPECT_EQ(board.item("z"), c.z);
        EXPECT_EQ(board.item(","), c.comma);
        EXPECT_EQ(board.item("A"), c.upperA);
    }
}

TEST(QuickMenuBoard, ListIsAsTallAsItsLongestTabOnEveryTab) {
    // The height comes from the longest tab, capped at nine, so the board keeps its size when tabs
    // change; rowCount still follows the current tab.
    Board board(Board::Style::list, {tab("three", 3), tab("twelve", 12)});
    EXPECT_EQ(board.columns(), 1);
    EXPECT_EQ(board.visibleRows(), 9);
    EXPECT_EQ(board.rowCount(), 3);
    EXPECT_EQ(board.maxFirstRow(), 0);
    EXPECT_EQ(board.visibleRange(), (Range{0, 3}));
    EXPECT_EQ(board.item("d"), (Cell{2, "three2"}));
    for (const char* key : {"f", "g", "h", "j", "k", "l", "q"}) EXPECT_EQ(board.item(key), std::nullopt) << key;

    board.category = 1;
    EXPECT_EQ(board.rowCount(), 12);
    EXPECT_EQ(board.maxFirstRow(), 3);
    EXPECT_EQ(board.visibleRange(), (Range{0, 9}));
    board.firstRow = 3;
    EXPECT_EQ(board.visibleRange(), (Range{3, 12}));
    EXPECT_EQ(board.item("a"), (Cell{3, "twelve3"}));
    // The ninth key has index 8, and 3 + 8 = 11 is the last of twelve items.
    EXPECT_EQ(board.item("l"), (Cell{11, "twelve11"}));

    EXPECT_EQ(Board(Board::Style::list, {tab("one", 1)}).visibleRows(), 1);
    // Even a board without tabs keeps one row.
    EXPECT_EQ(Board(Board::Style::list, {}).visibleRows(), 1);
}

// With no such tab, each query answers empty instead of reading past the end. move changes
// nothing, while scroll clamps the first row to 0 and leaves the highlight alone.
TEST(QuickMenuBoard, InvalidTabHasNothing) {
    Board board(Board::Style::grid, {tab("s", 45)});
    board.category = 1;
    board.firstRow = 2;
    board.highlighted = 3;
    EXPECT_TRUE(board.items().empty());
    EXPECT_EQ(board.rowCount(), 0);
    EXPECT_EQ(board.visibleRange(), (Range{0, 0}));
    EXPECT_EQ(board.item("q"), std::nullopt);
    board.move(1);
    EXPECT_EQ(board.highlighted, 3);
    board.scroll(1);
    EXPECT_EQ(board.firstRow, 0);
    EXPECT_EQ(board.highlighted, 3);
}

TEST(QuickMenuBoard, MovesAndScrolls) {
    struct Case {
        const char* name;
        int highlighted, firstRow;
        int move;    // applied when scroll is 0
        int scroll;
        int expectedHighlight, expectedFirstRow;
    };
    // A move that would leave the items is refused: 38 + 10 = 48 is beyond 44. A move out of view
    // scrolls just far enough, as 35 lies in row 3 and needs first row 1. A scroll is clamped
    // first, then a hidden highlight goes to the nearest visible row in its own column: 12 becomes
    // 22 at first row 2, and 41 becomes 21 at first row 0.
    const Case cases[] = {
        {"a row down stays in view", 5, 0, 10, 0, 15, 0},
        {"into the fourth row scrolls one row", 25, 0, 10, 0, 35, 1},
        {"back above the first visible row", 22, 2, -10, 0, 12, 1},
        {"no entry below item 38", 38, 2, 10, 0, 38, 2},
        {"no wrap before item 0", 0, 0, -1, 0, 0, 0},
        {"no wrap after the last item", 44, 2, 1, 0, 44, 2},
        {"scroll past the end clamps and drags the highlight down", 12, 0, 0, 3, 22, 2},
        {"scroll up drags the highlight up", 41, 2, 0, -2, 21, 0},
        {"highlight still visible stays", 25, 0, 0, 1, 25, 1},
        {"keeps its column when dragged", 9, 0, 0, 2, 29, 2},
        {"scroll above the top clamps", 5, 0, 0, -4, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(Board::Style::grid, {tab("s", 45)});
        board.highlighted = c.highlighted;
        board.firstRow = c.firstRow;
        if (c.scroll != 0) board.scroll(c.scroll);
        else board.move(c.move);
        EXPECT_EQ(board.highlighted, c.expectedHighlight);
        EXPECT_EQ(board.firstRow, c.expectedFirstRow);
    }
}
