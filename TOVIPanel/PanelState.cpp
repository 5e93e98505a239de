/*
 * Fills the panel's snapshot from separate fields, from a quick-menu board or from fixed sample
 * data. The board constructor turns the visible range into candidates and makes the highlight and
 * key hints relative to that range, so the three share one cell numbering.
 */
#include "TOVIPanel/PanelState.h"

#include <algorithm>

namespace tovi {

// The fields without a parameter, such as busy, glow, board and hero, keep their defaults.
PanelState::PanelState(std::string preedit, TextRange preeditSelection, std::vector<Candidate> candidates,
                       int highlightedIndex, int pageNumber, bool isLastPage, std::optional<std::string> status,
                       std::optional<std::string> title, Presentation presentation, bool showsMenuButton)
    : preedit(std::move(preedit)),
      preeditSelection(preeditSelection),
      candidates(std::move(candidates)),
      highlightedIndex(highlightedIndex),
      pageNumber(pageNumber),
      isLastPage(isLastPage),
      status(std::move(status)),
      title(std::move(title)),
      presentation(presentation),
      showsMenuButton(showsMenuButton) {}

PanelState::PanelState(const QuickMenu::Board& menuBoard) {
    const auto range = menuBoard.visibleRange();
    const auto& items = menuBoard.items();
    // The upper bound is excluded: a range of 20 to 30 yields cells 20 to 29.
    for (int index = range.lowerBound; index < range.upperBound; ++index)
        candidates.push_back({"", items[static_cast<size_t>(index)], "", std::nullopt});
    // Shifts the board-wide index to the visible cells: item 23 in a range starting at 20 becomes
    // 3. An item before the range gives 0.
    highlightedIndex = std::max(0, menuBoard.highlighted - range.lowerBound);

    std::vector<std::string> keyHints;
    const auto& keys = menuBoard.keys();
    // Bounded by both lists, so the copy can't run past the keys: 26 keys and 12 visible cells
    // give 12 hints. Cells beyond the last key get none.
    const size_t keyCount = std::min(keys.size(), static_cast<size_t>(range.count()));
    keyHints.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keyCount));
    std::vector<std::string> tabs;
    for (const auto& category : menuBoard.categories) tabs.push_back(category.title);

    const bool grid = menuBoard.style == QuickMenu::Board::Style::grid;
    // Designated initialisers must follow the order in which Board declares its fields.
    board = Board{
        .tabs = std::move(tabs),
        .selectedTab = menuBoard.category,
        .columns = grid ? 10 : 1,
        .visibleRows = menuBoard.visibleRows(),
        .firstRow = menuBoard.firstRow,
        .totalRows = menuBoard.rowCount(),
        .hint = grid ? "字母键 上屏   Shift+字母 连续输入   数字 切换分类   Esc 返回" : "字母键 上屏   数字 切换分类   ↑↓ 移动   Esc 返回",
        .keyHints = std::move(keyHints),
    };
}

const PanelState& PanelState::sample() {
    // Built on the first call and shared afterwards. The selection {0, 11} spans the whole
    // preedit, spaces included.
    static const PanelState state("zhi neng ti", {0, 11},
                                  {
                                      {"1", "智能体", "", std::nullopt},
                                      {"2", "只能", "", std::nullopt},
                                      {"3", "智能", "zhi neng", std::nullopt},
                                      {"4", "职能", "", std::nullopt},
                                      {"5", "Agent", "英", std::nullopt},
                                  },
                                  0, 0, true, std::nullopt, std::nullopt, Presentation::candidates, false);
    return state;
}

} // namespace tovi
