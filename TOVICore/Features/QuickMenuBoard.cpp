/*
 * Works out which items of a board are on screen, which key picks which item, and how the
 * highlight and the scroll position follow each other. The state is the selected tab, the
 * highlight and the first visible row; rows, ranges and cells are computed from these on every
 * call. Moving changes the highlight and then scrolls to it, while scrolling moves the rows first
 * and then pulls the highlight along.
 */
#include "TOVICore/Features/QuickMenu.h"

#include <algorithm>

namespace tovi {

using Board = QuickMenu::Board;

namespace {

std::vector<std::string> characters(std::string_view keys) {
    std::vector<std::string> result;
    for (const char key : keys) result.emplace_back(1, key);
    return result;
}

// Callers multiply or add in long long first, so an extreme row number is clamped instead of
// overflowing int.
int clamped(long long value, int lower, int upper) {
    return static_cast<int>(std::clamp<long long>(value, lower, upper));
}

} // namespace

Board::Board(Style style, std::vector<Symbols::Category> categories)
    : style(style), categories(std::move(categories)) {}

const std::vector<std::string>& Board::gridKeys() {
    static const std::vector<std::string> keys = characters("qwertyuiopasdfghjkl;zxcvbnm,./");
    return keys;
}

const std::vector<std::string>& Board::listKeys() {
    static const std::vector<std::string> keys = characters("asdfghjkl");
    return keys;
}

int Board::columns() const { return style == Style::grid ? 10 : 1; }

int Board::visibleRows() const {
    if (style == Style::grid) return 3;
    size_t longest = 0;
    for (const auto& tab : categories) longest = std::max(longest, tab.items.size());
    // The lower bound keeps one row when every tab is empty; the upper bound leaves no visible row
    // without a key.
    return static_cast<int>(std::clamp<size_t>(longest, 1, listKeys().size()));
}

const std::vector<std::string>& Board::keys() const { return style == Style::grid ? gridKeys() : listKeys(); }

const std::vector<std::string>& Board::items() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<std::string> none;
    if (category < 0 || category >= static_cast<int>(categories.size())) return none;
    return categories[static_cast<size_t>(category)].items;
}

int Board::rowCount() const {
    // Rounds up, so a part-filled row counts: 31 items in 10 columns give (31 + 9) / 10 = 4 rows.
    return (static_cast<int>(items().size()) + columns() - 1) / columns();
}

int Board::maxFirstRow() const { return std::max(0, rowCount() - visibleRows()); }

Board::Range Board::visibleRange() const {
    const int count = static_cast<int>(items().size());
    // A first row set below 0 by hand shows the top rather than indexing before it.
    const int lower = clamped(static_cast<long long>(firstRow) * columns(), 0, count);
    return {lower, std::min(count, lower + columns() * visibleRows())};
}

std::optional<Board::Cell> Board::item(std::string_view key) const {
    const auto& table = keys();
    const auto position = std::find(table.begin(), table.end(), key);
    if (position == table.end()) return std::nullopt;
    const Range range = visibleRange();
    // A key's place in the table is its offset from the first visible item: in a grid with
    // firstRow 1, "a" is at place 10 and picks item 20. Keys past a short tab's end pick nothing.
    const int index = range.lowerBound + static_cast<int>(position - table.begin());
    if (!range.contains(index)) return std::nullopt;
    return Cell{index, items()[static_cast<size_t>(index)]};
}

void Board::move(int by) {
    const long long target = static_cast<long long>(highlighted) + by;
    if (target < 0 || target >= static_cast<long long>(items().size())) return;
    highlighted = static_cast<int>(target);
    revealHighlight();
}

// Scrolls the least that shows the highlight: with 9 visible rows from row 0, a highlight on row 9
// makes firstRow 1.
void Board::revealHighlight() {
    const int row = highlighted / columns();
    if (row < firstRow) firstRow = row;
    else if (row >= firstRow + visibleRows()) firstRow = row - visibleRows() + 1;
    firstRow = std::clamp(firstRow, 0, maxFirstRow());
}

void Board::scroll(int rows) {
    firstRow = clamped(static_cast<long long>(firstRow) + rows, 0, maxFirstRow());
    const int count = static_cast<int>(items().size());
    if (count == 0) return;
    const int row = highlighted / columns();
    const int column = highlighted % columns();
    // With 31 items in a grid, scrolling from firstRow 1 to 0 moves a highlight on item 30 to (0 +
    // 3 - 1) * 10 + 0 = 20.
    if (row < firstRow) highlighted = std::min(firstRow * columns() + column, count - 1);
    else if (row >= firstRow + visibleRows())
        highlighted = std::min((firstRow + visibleRows() - 1) * columns() + column, count - 1);
}

} // namespace tovi
