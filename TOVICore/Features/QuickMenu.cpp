/*
 * Runs the menu as a stack of pages with the current one last. handle sends a key to handleOnBoard
 * when that page carries a board and to handleOnPage otherwise; both change the highlight, tab or
 * stack in place and return an outcome for the caller. Choosing an item either pushes the page it
 * opens or hands its action out, so no action is carried out here. The stack must not be left
 * empty, since the methods take its last element unchecked.
 */
#include "TOVICore/Features/QuickMenu.h"

namespace tovi {

using Outcome = QuickMenu::Outcome;
using Action = QuickMenu::Action;
using Key = QuickMenu::Key;

namespace {

// The remainder in 0 ..< divisor, so that -1 wraps to the last position.
int wrapped(long long value, int divisor) {
    // % keeps the sign of the dividend, so -1 % 5 is -1 and becomes 4. The divisor must not be 0,
    // which callers check first.
    const long long remainder = value % divisor;
    return static_cast<int>(remainder < 0 ? remainder + divisor : remainder);
}

} // namespace

QuickMenu::QuickMenu(Content content) : content_(std::move(content)) { stack_.push_back(makePage(PageID::root())); }

// The root goes underneath, so back leads from the opened page to the root before it closes the
// menu.
void QuickMenu::open(const PageID& id) { stack_ = {makePage(PageID::root()), makePage(id)}; }

Outcome QuickMenu::choose(const Item& item) {
    const Action action = item.action;  // the item lives on the stack, which may grow
    if (action.kind != Action::Kind::open) return Outcome::perform(action);
    stack_.push_back(makePage(action.pageID));
    return Outcome::show();
}

Outcome QuickMenu::select(int visibleIndex) {
    const auto visible = page().visibleItems();
    if (visibleIndex < 0 || visibleIndex >= static_cast<int>(visible.size())) return Outcome::show();
    return choose(visible[static_cast<size_t>(visibleIndex)]);
}

Outcome QuickMenu::selectPrimary() {
    if (!page().primary) return Outcome::show();
    return choose(*page().primary);
}

Outcome QuickMenu::confirmEmptyPage() const {
    // On other pages, or with statistics on, confirming an empty page changes nothing.
    if (page().id == PageID::frequentWords() && !content_.usageStatsEnabled)
        return Outcome::perform(Action::openSettings("stats"));
    return Outcome::show();
}

Outcome QuickMenu::handle(const Key& key) {
    if (!page().board) return handleOnPage(stack_.back(), key);
    const Outcome outcome = handleOnBoard(*stack_.back().board, key);
    // Back on a board pops its page. If that was the bottom one, the root takes its place, so that
    // the stack can be used again, and the menu closes.
    if (stack_.empty()) {
        stack_.push_back(makePage(PageID::root()));
        return Outcome::close();
    }
    return outcome;
}

Outcome QuickMenu::handleOnPage(Page& page, const Key& key) {
    const int visible = static_cast<int>(page.visibleItems().size());
    const bool primary = page.primary.has_value();
    // A grid has two entries to a row, so up and down move by two.
    const int rowStep = page.layout == Page::Layout::grid ? 2 : 1;
    int& h = page.highlighted;
    // Every move from the primary entry lands on the first entry; a row up from
    // the first row reaches the primary entry.
    auto moveBy = [&](int step, bool toPrimary = false) {
        // No entries would mean a divisor of 0 below. In a grid of 5 without a primary entry, up
        // from 1 gives -1, which wraps to 4.
        if (visible == 0) return;
        if (primary && h < 0) h = 0;
        else if (primary && toPrimary && h < rowStep) h = -1;
        else h = wrapped(static_cast<long long>(h) + step, visible);
    };

    switch (key.kind) {
    case Key::Kind::digit:
        // The page says which digit stands for which entry; a digit that matches none is
        // swallowed.
        for (int i = 0; i < visible; ++i)
            if (page.selectionKey(i) == key.number) return select(i);
        return Outcome::show();
    case Key::Kind::letter: return Outcome::passThrough();
    case Key::Kind::next: moveBy(1); return Outcome::show();
    case Key::Kind::previous: moveBy(-1); return Outcome::show();
    case Key::Kind::up: moveBy(-rowStep, true); return Outcome::show();
    case Key::Kind::down: moveBy(rowStep); return Outcome::show();
    case Key::Kind::space:
        // Space takes the primary entry wherever the highlight is; without one it acts like
        // confirm.
        if (primary) return selectPrimary();
        [[fallthrough]];
    case Key::Kind::confirm:
        // Tested before the empty check, so a highlighted primary entry can be chosen on a page
        // without other entries.
        if (primary && h < 0) return selectPrimary();
        if (visible == 0) return confirmEmptyPage();
        return select(h);
    case Key::Kind::back:
        if (stack_.size() == 1) return Outcome::close();
        // page and h refer into the popped element and must not be used after this.
        stack_.pop_back();
        return Outcome::show();
    case Key::Kind::pageDown:
        if (page.pageIndex + 1 < page.pageCount()) {
            ++page.pageIndex;
            // The next page may be shorter than the old position, so the highlight starts over.
            // Paging stops at the last page and doesn't wrap.
            h = 0;
        }
        return Outcome::show();
    case Key::Kind::pageUp:
        if (page.pageIndex > 0) {
            --page.pageIndex;
            h = 0;
        }
        return Outcome::show();
    case Key::Kind::tabNext:
    case Key::Kind::tabPrevious: return Outcome::show();
    case Key::Kind::other: return Outcome::passThrough();
    }
    return Outcome::show();
}

Outcome QuickMenu::handleOnBoard(Board& board, const Key& key) {
    const int tabs = static_cast<int>(board.categories.size());
    auto showTab = [&](int index) {
        board.category = index;
        board.highlighted = 0;
        board.firstRow = 0;
    };
    auto highlightedEntry = [&]() -> std::optional<std::string> {
        const auto& items = board.items();
        // With no entries even highlight 0 points at nothing; confirm and space then insert
        // nothing.
        if (board.highlighted < 0 || board.highlighted >= static_cast<int>(items.size())) return std::nullopt;
        return items[static_cast<size_t>(board.highlighted)];
    };

    switch (key.kind) {
    case Key::Kind::digit:
        // Digits 1 to 9 choose tabs 0 to 8, and 0 chooses the tenth; a digit without a tab changes
        // nothing.
        if (key.number >= 1 && key.number <= 9 && tabs >= key.number) showTab(key.number - 1);
        else if (key.number == 0 && tabs >= 10) showTab(9);
        return Outcome::show();
    case Key::Kind::letter: {
        const auto cell = board.item(key.character);
        // Unlike on a plain page, a letter that finds no cell is swallowed and not passed through.
        if (!cell) return Outcome::show();
        board.highlighted = cell->index;
        return Outcome::perform(key.shifted ? Action::insertAndStay(cell->text) : Action::insert(cell->text));
    }
    case Key::Kind::next: board.move(1); return Outcome::show();
    case Key::Kind::previous: board.move(-1); return Outcome::show();
    case Key::Kind::up: board.move(-board.columns()); return Outcome::show();
    case Key::Kind::down: board.move(board.columns()); return Outcome::show();
    case Key::Kind::confirm:
        if (const auto entry = highlightedEntry()) return Outcome::perform(Action::insert(*entry));
        return Outcome::show();
    case Key::Kind::space:
        if (const auto entry = highlightedEntry()) return Outcome::perform(Action::insertAndStay(*entry));
        return Outcome::show();
    // This destroys the page that board belongs to, so nothing may touch board afterwards; handle
    // deals with an emptied stack.
    case Key::Kind::back: stack_.pop_back(); return Outcome::show();
    case Key::Kind::pageDown: board.scroll(board.visibleRows()); return Outcome::show();
    case Key::Kind::pageUp: board.scroll(-board.visibleRows()); return Outcome::show();
    case Key::Kind::tabNext:
        // With 4 tabs, next from tab 3 wraps to 0. The check keeps 0 from becoming the divisor.
        if (tabs > 0) showTab(wrapped(static_cast<long long>(board.category) + 1, tabs));
        return Outcome::show();
    case Key::Kind::tabPrevious:
        if (tabs > 0) showTab(wrapped(static_cast<long long>(board.category) - 1, tabs));
        return Outcome::show();
    case Key::Kind::other: return Outcome::passThrough();
    }
    return Outcome::show();
}

Outcome QuickMenu::selectBoardCategory(int index) {
    auto& board = stack_.back().board;
    if (!board || board->categories.empty()) return Outcome::show();
    // An index past either end wraps, so -1 chooses the last category.
    board->category = wrapped(index, static_cast<int>(board->categories.size()));
    board->highlighted = 0;
    board->firstRow = 0;
    return Outcome::show();
}

Outcome QuickMenu::selectBoardCell(int visibleIndex) {
    auto& board = stack_.back().board;
    if (!board) return Outcome::show();
    // visibleIndex counts from the first cell in view: if the range starts at 16, index 3 means
    // entry 19. Adding in long long keeps a large index from overflowing before the range check.
    const long long index = static_cast<long long>(board->visibleRange().lowerBound) + visibleIndex;
    const auto& items = board->items();
    if (index < 0 || index >= static_cast<long long>(items.size())) return Outcome::show();
    board->highlighted = static_cast<int>(index);
    return Outcome::perform(Action::insertAndStay(items[static_cast<size_t>(index)]));
}

Outcome QuickMenu::scrollBoard(int rows) {
    if (auto& board = stack_.back().board) board->scroll(rows);
    return Outcome::show();
}

} // namespace tovi
