#pragma once

#include "TOVICore/Features/QuickMenu.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// Everything the candidate panel shows at one moment: the preedit, a page of
// candidates, a status line, a title, a quick-menu board, a hero card.
struct PanelState {
    // A range of the preedit in UTF-16 code units.
    struct TextRange {
        std::size_t location = 0;
        std::size_t length = 0;

        bool operator==(const TextRange&) const = default;
    };

    struct Candidate {
        std::string label;  // the selection key; empty for board cells
        std::string text;
        std::string comment;
        std::optional<std::string> symbol;  // a symbol image drawn with the candidate

        bool operator==(const Candidate&) const = default;
    };

    struct Board {
        std::vector<std::string> tabs;
        int selectedTab;
        int columns;  // 10 for a grid, 1 for a list
        int visibleRows;
        int firstRow;
        int totalRows;
        std::string hint;
        std::vector<std::string> keyHints;  // the key of each visible cell, in cell order

        bool operator==(const Board&) const = default;
    };

    struct Hero {
        std::string title;
        std::string detail;
        std::string symbol;
        std::string key;  // a key caption

        bool operator==(const Hero&) const = default;
    };

    enum class Presentation { candidates, grid, list, row, paragraphs };

    // The most lines a highlighted paragraph shows, and the paragraph width
    // when no narrower limit applies.
    static constexpr int paragraphLines = 8;
    static constexpr double paragraphWidth = 560;

    std::string preedit;
    TextRange preeditSelection;
    std::vector<Candidate> candidates;
    int highlightedIndex = 0;  // for a board: of the visible cells
    int pageNumber = 0;
    bool isLastPage = true;
    std::optional<std::string> status;  // shown instead of the candidates
    bool busy = false;
    bool glow = false;
    std::string statusHint;
    std::optional<std::string> statusBadge;
    std::optional<std::string> title;  // shown in place of the preedit line
    Presentation presentation = Presentation::candidates;
    bool showsMenuButton = false;
    std::optional<Board> board;  // shown instead of the candidates
    std::optional<Hero> hero;

    // The empty state: nothing to show.
    PanelState() = default;
    PanelState(std::string preedit, TextRange preeditSelection, std::vector<Candidate> candidates, int highlightedIndex,
               int pageNumber, bool isLastPage, std::optional<std::string> status, std::optional<std::string> title,
               Presentation presentation, bool showsMenuButton);
    // The visible cells of a quick-menu board with its tabs and key hints.
    explicit PanelState(const QuickMenu::Board& board);

    // The preview state: "zhi neng ti" with five candidates.
    static const PanelState& sample();

    // No preedit, no candidates and no status; a board or hero card alone doesn't count.
    bool isEmpty() const { return preedit.empty() && candidates.empty() && !status; }

    bool operator==(const PanelState&) const = default;
};

} // namespace tovi
