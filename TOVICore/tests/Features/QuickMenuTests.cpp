/*
 * Drives QuickMenu through keys and direct selections and checks what it answers and where it ends
 * up. handle() returns an Outcome: show, perform with an action, passThrough or close. The menu
 * keeps a stack of pages with the root at the bottom; choosing an entry that opens a page pushes
 * it, and back pops it. Most checks are rows of a table: each builds a new menu, replays some
 * keys, sends one more and compares the outcome, the top page and its position. Which rules a key
 * follows depends on whether the top page shows a root grid, a list or a board.
 */
#include "TOVICore/Features/QuickMenu.h"
#include "TOVICore/tests/QuickMenuContent.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tovi;
using Key = QuickMenu::Key;
using Outcome = QuickMenu::Outcome;
using Action = QuickMenu::Action;
using PageID = QuickMenu::PageID;
using test::MenuContent;

namespace {

// Gives a menu with the wanted page already on top of the root page, so a single back from it
// lands on the root.
QuickMenu opened(const PageID& id, MenuContent content = {}) {
    QuickMenu menu = content.menu();
    menu.open(id);
    return menu;
}

// The part of a board that keys can move: the tab, the highlighted cell counted from the start of
// that tab, and the first visible row.
struct BoardPosition {
    int category, highlighted, firstRow;
    bool operator==(const BoardPosition&) const = default;
};

// One row of a key table. The fields after top have defaults that suit an ordinary page, so rows
// spell out only what differs. highlighted is -1 when the primary entry has the highlight.
struct KeyCase {
    const char* name;
    // A factory rather than a menu, so that keys handled in one case leave no trace in another.
    std::function<QuickMenu()> start;
    std::vector<Key> before;  // handled first, outcomes ignored
    Key key;
    Outcome outcome;
    PageID top;
    int highlighted = 0;
    int pageIndex = 0;
    // Unset is an expectation too: the top page must have no board.
    std::optional<BoardPosition> board = std::nullopt;
    size_t depth = 0;  // the stack size; 0 leaves it unchecked
};

// The keys in before are replayed on a new menu, then the outcome of key and the state after it
// are compared. The case name is attached to failures, as the failing line is the same for every
// row.
void run(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuickMenu menu = c.start();
        for (const Key& key : c.before) menu.handle(key);
        EXPECT_EQ(menu.handle(c.key), c.outcome);
        EXPECT_EQ(menu.page().id, c.top);
        EXPECT_EQ(menu.page().highlighted, c.highlighted);
        EXPECT_EQ(menu.page().pageIndex, c.pageIndex);
        const auto& board = menu.page().board;
        // Narrowed to the three position fields, so a row need not repeat the categories of the
        // board.
        EXPECT_EQ(board ? std::optional(BoardPosition{board->category, board->highlighted, board->firstRow}) : std::nullopt,
                  c.board);
        if (c.depth) {
            EXPECT_EQ(menu.stack().size(), c.depth);
        }
    }
}

const auto root = [] { return MenuContent{}.menu(); };
const auto rootWithoutTarget = [] { return MenuContent{.actionTarget = false}.menu(); };

} // namespace

// The root grid has two columns and five entries. Down moves from the primary entry to 0, then to
// 2; up from either entry of the first row returns to the primary entry. Without one, vertical
// moves wrap by index: up from 0 gives (0 - 2 + 5) % 5 = 3, and down from 4 gives (4 + 2) % 5 = 1.
// Next and previous wrap over the items alone and do not come back to the primary entry.
TEST(QuickMenu, RootPageKeys) {
    const auto show = Outcome::show();
    // Space takes the primary entry even when the highlight has moved to an item. Digits follow
    // the selection keys 1 to 4 and 0, so 5 is consumed without effect, whereas letters are handed
    // back through passThrough. Back on the root reports close but leaves the page on the stack.
    run({
        {"confirm takes the primary entry", root, {}, Key::confirm(), show, PageID::ai(), 0, 0, {}, 2},
        {"space takes the primary entry after a move", root, {Key::down()}, Key::space(), show, PageID::ai(), 0, 0, {}, 2},
        {"confirm without primary takes the first entry", rootWithoutTarget, {}, Key::confirm(), show, PageID::phrases(),
         0, 0, BoardPosition{0, 0, 0}, 2},
        {"space without primary takes the highlight", rootWithoutTarget, {Key::next()}, Key::space(), show, PageID::symbols(),
         0, 0, BoardPosition{0, 0, 0}, 2},
        {"digit 0 opens the settings", root, {}, Key::digit(0), Outcome::perform(Action::openSettings()), PageID::root(), -1},
        {"digit 3 opens the frequent words", root, {}, Key::digit(3), show, PageID::frequentWords(), 0, 0, {}, 2},
        {"digit 5 is no key", root, {}, Key::digit(5), show, PageID::root(), -1},
        {"down from the primary", root, {}, Key::down(), show, PageID::root(), 0},
        {"down a row", root, {Key::down()}, Key::down(), show, PageID::root(), 2},
        {"up a row", root, {Key::down(), Key::down()}, Key::up(), show, PageID::root(), 0},
        {"up from the first row reaches the primary", root, {Key::down(), Key::down(), Key::up()}, Key::up(), show,
         PageID::root(), -1},
        {"up from the second entry reaches the primary", root, {Key::down(), Key::next()}, Key::up(), show, PageID::root(),
         -1},
        {"previous from the primary", root, {}, Key::previous(), show, PageID::root(), 0},
        {"previous wraps", root, {Key::down()}, Key::previous(), show, PageID::root(), 4},
        {"next wraps", root, {Key::down(), Key::previous()}, Key::next(), show, PageID::root(), 0},
        {"up without primary wraps", rootWithoutTarget, {}, Key::up(), show, PageID::root(), 3},
        {"down without primary wraps", rootWithoutTarget, {Key::down(), Key::down()}, Key::down(), show, PageID::root(), 1},
        {"letters pass through", root, {}, Key::letter("a", false), Outcome::passThrough(), PageID::root(), -1},
        {"other passes through", root, {}, Key::other(), Outcome::passThrough(), PageID::root(), -1},
        {"tab keys do nothing", root, {}, Key::tabNext(), show, PageID::root(), -1},
        {"page keys do nothing on one sub-page", root, {Key::down()}, Key::pageDown(), show, PageID::root(), 0},
        {"back on the root page closes", root, {}, Key::back(), Outcome::close(), PageID::root(), -1, 0, {}, 1},
    });
}

TEST(QuickMenu, ListPageKeys) {
    // 20 words split into sub-pages of 9, 9 and 2.
    const auto words = [] { return opened(PageID::frequentWords(), {.words = 20}); };
    // The inner lambda captures stats by value because it runs only later, inside run(), when the
    // outer call has ended.
    const auto noWords = [](bool stats) {
        return [stats] { return opened(PageID::frequentWords(), {.usageStats = stats, .words = 0}); };
    };
    const auto show = Outcome::show();
    const auto stats = Outcome::perform(Action::openSettings("stats"));
    // Digits select within the visible sub-page: 2 on the second one is index 9 + 1, word10, and
    // on the third 18 + 1, word19. Highlight moves wrap inside the sub-page and do not turn it.
    // Changing sub-page puts the highlight back to 0, but a page key at either end changes
    // nothing, so the highlight stays where it was. On an empty list confirm and space lead to the
    // statistics settings only when counting is off.
    run({
        {"back returns to the root page", [] { return opened(PageID::frequentWords()); }, {}, Key::back(), show,
         PageID::root(), -1, 0, {}, 1},
        {"a second back closes", [] { return opened(PageID::frequentWords()); }, {Key::back()}, Key::back(),
         Outcome::close(), PageID::root(), -1, 0, {}, 1},
        {"confirm inserts the word", words, {Key::next()}, Key::confirm(), Outcome::perform(Action::insert("word1")),
         PageID::frequentWords(), 1},
        {"digits count on the sub-page", words, {Key::pageDown()}, Key::digit(2), Outcome::perform(Action::insert("word10")),
         PageID::frequentWords(), 0, 1},
        {"the row step is 1", words, {Key::down()}, Key::up(), show, PageID::frequentWords(), 0},
        {"up wraps within the sub-page", words, {}, Key::up(), show, PageID::frequentWords(), 8},
        {"page down", words, {Key::next()}, Key::pageDown(), show, PageID::frequentWords(), 0, 1},
        {"page down to the last sub-page", words, {Key::pageDown()}, Key::pageDown(), show, PageID::frequentWords(), 0, 2},
        {"no sub-page after the last", words, {Key::pageDown(), Key::pageDown(), Key::next()}, Key::pageDown(), show,
         PageID::frequentWords(), 1, 2},
        {"the last sub-page wraps over two entries", words, {Key::pageDown(), Key::pageDown(), Key::next()}, Key::next(),
         show, PageID::frequentWords(), 0, 2},
        {"its keys are 1 and 2", words, {Key::pageDown(), Key::pageDown()}, Key::digit(2),
         Outcome::perform(Action::insert("word19")), PageID::frequentWords(), 0, 2},
        {"page up", words, {Key::pageDown(), Key::pageDown(), Key::next()}, Key::pageUp(), show, PageID::frequentWords(), 0,
         1},
        {"no sub-page before the first", words, {Key::next()}, Key::pageUp(), show, PageID::frequentWords(), 1},
        {"empty page with statistics off: confirm", noWords(false), {}, Key::confirm(), stats, PageID::frequentWords()},
        {"empty page with statistics off: space", noWords(false), {}, Key::space(), stats, PageID::frequentWords()},
        {"empty page with statistics on", noWords(true), {}, Key::confirm(), show, PageID::frequentWords()},
        {"moves on an empty page", noWords(true), {}, Key::down(), show, PageID::frequentWords()},
        {"letters pass through", words, {}, Key::letter("a", false), Outcome::passThrough(), PageID::frequentWords()},
    });
}

// On a board digits choose tabs and letters choose cells, unlike on other pages. The grid has 10
// columns and shows 3 rows, so letter a, the first of the second row, reaches index 10. The list
// style has one column, where down moves by one entry. Highlight moves stop at the edges, while
// tab changes wrap.
TEST(QuickMenu, BoardKeys) {
    // Cell names join the tab and the item index: sym010 is item 10 of tab 0.
    const auto symbols = [] { return opened(PageID::symbols()); };  // tabs of 45, 12 and 3
    const auto tenTabs = [] { return opened(PageID::symbols(), {.symbolTabs = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}); };
    const auto phrases = [] { return opened(PageID::phrases(), {.phrases = 12}); };
    const auto show = Outcome::show();
    const PageID board = PageID::symbols();
    // Scrolling keeps the highlight in view. 45 cells make 5 rows, so the first visible row can be
    // at most 2: page down from 0 is held at 2 and pulls the highlight to cell 20, the first one
    // visible. Page up returns to row 0 and leaves the highlight at 20, which is still on screen.
    // A third down reaches cell 30 in the fourth row and scrolls by one. Confirm and plain letters
    // insert; space and shifted letters insert and stay. An unusable letter is consumed here, not
    // passed through.
    run({
        {"digit 3 picks the third tab", symbols, {Key::next()}, Key::digit(3), show, board, 0, 0, BoardPosition{2, 0, 0}},
        {"digit 4 with three tabs", symbols, {Key::next()}, Key::digit(4), show, board, 0, 0, BoardPosition{0, 1, 0}},
        {"digit of the shown tab resets it", symbols, {Key::pageDown()}, Key::digit(1), show, board, 0, 0,
         BoardPosition{0, 0, 0}},
        {"digit 0 picks the tenth tab", tenTabs, {}, Key::digit(0), show, board, 0, 0, BoardPosition{9, 0, 0}},
        {"digit 0 with three tabs", symbols, {}, Key::digit(0), show, board, 0, 0, BoardPosition{0, 0, 0}},
        {"a negative digit", symbols, {}, Key::digit(-1), show, board, 0, 0, BoardPosition{0, 0, 0}},
        {"tab next wraps", symbols, {Key::digit(3)}, Key::tabNext(), show, board, 0, 0, BoardPosition{0, 0, 0}},
        {"tab previous wraps", symbols, {}, Key::tabPrevious(), show, board, 0, 0, BoardPosition{2, 0, 0}},
        {"tab change resets highlight and scroll", symbols, {Key::next(), Key::pageDown()}, Key::tabNext(), show, board, 0,
         0, BoardPosition{1, 0, 0}},
        {"letter a inserts the eleventh cell", symbols, {}, Key::letter("a", false),
         Outcome::perform(Action::insert("sym010")), board, 0, 0, BoardPosition{0, 10, 0}},
        {"shifted letter stays", symbols, {}, Key::letter("a", true), Outcome::perform(Action::insertAndStay("sym010")),
         board, 0, 0, BoardPosition{0, 10, 0}},
        {"upper-case letter is no key", symbols, {}, Key::letter("A", false), show, board, 0, 0, BoardPosition{0, 0, 0}},
        {"a letter of an empty cell is consumed", symbols, {Key::digit(3)}, Key::letter("r", false), show, board, 0, 0,
         BoardPosition{2, 0, 0}},
        {"next", symbols, {}, Key::next(), show, board, 0, 0, BoardPosition{0, 1, 0}},
        {"previous does not wrap", symbols, {}, Key::previous(), show, board, 0, 0, BoardPosition{0, 0, 0}},
        {"down a grid row", symbols, {}, Key::down(), show, board, 0, 0, BoardPosition{0, 10, 0}},
        {"down into the fourth row scrolls", symbols, {Key::down(), Key::down()}, Key::down(), show, board, 0, 0,
         BoardPosition{0, 30, 1}},
        {"up on the first row", symbols, {Key::next()}, Key::up(), show, board, 0, 0, BoardPosition{0, 1, 0}},
        {"down on a list is one entry", phrases, {}, Key::down(), show, PageID::phrases(), 0, 0, BoardPosition{0, 1, 0}},
        {"page down scrolls a screen", symbols, {}, Key::pageDown(), show, board, 0, 0, BoardPosition{0, 20, 2}},
        {"page up scrolls back", symbols, {Key::pageDown()}, Key::pageUp(), show, board, 0, 0, BoardPosition{0, 20, 0}},
        {"page down on a list", phrases, {}, Key::pageDown(), show, PageID::phrases(), 0, 0, BoardPosition{0, 3, 3}},
        {"confirm inserts the highlight", symbols, {Key::next()}, Key::confirm(), Outcome::perform(Action::insert("sym01")),
         board, 0, 0, BoardPosition{0, 1, 0}},
        {"space inserts and stays", symbols, {Key::next()}, Key::space(), Outcome::perform(Action::insertAndStay("sym01")),
         board, 0, 0, BoardPosition{0, 1, 0}},
        {"back leaves the board", symbols, {Key::next()}, Key::back(), show, PageID::root(), -1, 0, {}, 1},
        {"other passes through", symbols, {}, Key::other(), Outcome::passThrough(), board, 0, 0, BoardPosition{0, 0, 0}},
    });
}

// open() discards whatever was on the stack and puts the root page under the requested one.
TEST(QuickMenu, OpenReplacesTheStack) {
    QuickMenu menu = MenuContent{}.menu();
    menu.handle(Key::digit(2));
    // Opening the root gives it twice, because the bottom page is added whatever was asked for.
    // The symbols page pushed by the digit is gone.
    menu.open(PageID::root());
    ASSERT_EQ(menu.stack().size(), 2u);
    EXPECT_EQ(menu.stack()[0], menu.stack()[1]);
    EXPECT_EQ(menu.stack()[0], menu.makePage(PageID::root()));

    menu.open(PageID::emojis());
    // Still two, not three: the page opened before was replaced.
    EXPECT_EQ(menu.stack().size(), 2u);
    EXPECT_EQ(menu.page().id, PageID::emojis());
    EXPECT_EQ(menu.content(), MenuContent{}.make());
}

// Leaving a page drops its position. The tab moved to before back is forgotten, and entering again
// equals a page newly built by makePage.
TEST(QuickMenu, PagesOpenFresh) {
    QuickMenu menu = opened(PageID::symbols());
    menu.handle(Key::tabNext());
    menu.handle(Key::back());
    menu.handle(Key::digit(2));
    EXPECT_EQ(menu.page(), menu.makePage(PageID::symbols()));
}

// The select functions take indexes, not keys, and ignore a position that does not exist by
// answering show.
TEST(QuickMenu, DirectSelections) {
    QuickMenu root = MenuContent{}.menu();
    EXPECT_EQ(root.select(9), Outcome::show());
    // Index 4 is the settings entry, whose digit key is 0.
    EXPECT_EQ(root.select(4), Outcome::perform(Action::openSettings()));
    // The root page has no board, so the three board calls leave it as it is.
    EXPECT_EQ(root.selectBoardCategory(1), Outcome::show());
    EXPECT_EQ(root.scrollBoard(1), Outcome::show());
    EXPECT_EQ(root.selectBoardCell(0), Outcome::show());
    EXPECT_EQ(root.selectPrimary(), Outcome::show());
    EXPECT_EQ(root.page().id, PageID::ai());
    EXPECT_EQ(root.selectPrimary(), Outcome::show());  // the AI page has none
    EXPECT_EQ(root.select(2), Outcome::perform(Action::text(QuickMenu::TextActionKind::convertScript())));

    QuickMenu symbols = opened(PageID::symbols());
    // Tab numbers wrap over the three tabs: -1 becomes 2, and 4 becomes 1.
    EXPECT_EQ(symbols.selectBoardCategory(-1), Outcome::show());
    EXPECT_EQ(symbols.page().board->category, 2);
    EXPECT_EQ(symbols.selectBoardCategory(4), Outcome::show());
    EXPECT_EQ(symbols.page().board->category, 1);
    // Back to the tab of 45 cells, the only one with enough rows to scroll by two.
    symbols.selectBoardCategory(0);
    symbols.scrollBoard(2);
    EXPECT_EQ(symbols.page().board->firstRow, 2);
    // Cells are counted from the first visible one, so 0 with firstRow 2 is 2 * 10 + 0 = 20.
    EXPECT_EQ(symbols.selectBoardCell(0), Outcome::perform(Action::insertAndStay("sym020")));
    EXPECT_EQ(symbols.page().board->highlighted, 20);
    // Both fall outside the tab: 20 + 25 = 45 is one past the last index 44, and 20 - 21 = -1. The
    // highlight does not move.
    EXPECT_EQ(symbols.selectBoardCell(25), Outcome::show());
    EXPECT_EQ(symbols.selectBoardCell(-21), Outcome::show());
    EXPECT_EQ(symbols.page().board->highlighted, 20);
}
