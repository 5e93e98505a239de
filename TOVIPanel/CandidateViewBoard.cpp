/*
 * Lays out a quick-menu board from top to bottom: the tabs, then the cells as a list or a grid
 * with a scroll thumb beside them when rows are hidden, then the hint line. The cells' texts come
 * from the state's candidates, while their keys, the columns and the tabs come from the board. The
 * results go into the members that hit testing reads, and the content size follows from the
 * furthest right and bottom edges. Tabs and cells are appended and never cleared here, so both
 * lists have to be empty on entry.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/QtColor.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace tovi {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

} // namespace

void CandidateView::layoutBoard(const PanelState::Board& board, double insetX, double insetY) {
    const PanelTheme& t = theme_;
    const PanelState& s = state_;
    const double f = t.fontPoint;
    // Click handling tests this rectangle before anything else, so one left from a candidate row
    // would catch clicks meant for the board.
    menuButtonRect_ = QRectF();
    rowMetrics_.reset();

    // A board with cells but no columns shows them in one.
    const int columns = std::max(board.columns, 1);
    const bool list = columns == 1;
    const QFont tabTitleFont = font(t.labelFontFace, std::max(0.74 * f, 11.0));
    const QFont tabNumberFont = font(t.labelFontFace, std::max(0.58 * f, 9.0));
    const QFont cellFont = font(t.fontFace, list ? 0.92 * f : f);
    const QFont keyFont = font(t.labelFontFace, std::max((list ? 0.7 : 0.5) * f, 9.0));
    const LineMetrics metrics = lineMetrics();
    const QFontMetricsF keyMetrics(keyFont);
    const double keyCap = std::ceil(keyMetrics.capHeight()) + 5;

    const double tabHeight = std::ceil(lineHeight(tabTitleFont)) + 10;
    double x = insetX;
    for (size_t i = 0; i < board.tabs.size(); ++i) {
        const bool selected = static_cast<int>(i) == board.selectedTab;
        // The first nine tabs show 1 to 9, the tenth shows 0 and later ones show no number.
        QString number = i < 9 ? QString::number(i + 1) : i == 9 ? QStringLiteral("0") : QString();
        if (!number.isEmpty()) number += u' ';
        TextLine label(number, tabNumberFont, toQColor(selected ? t.hilitedCandidateLabelColor : t.labelColor, 0.85));
        label.append(qt(board.tabs[i]), tabTitleFont, toQColor(selected ? t.hilitedCandidateTextColor : t.commentTextColor));
        const double width = std::ceil(label.width());
        const QRectF rect(x, insetY, width + 18, tabHeight);
        tabItems_.push_back({std::move(label), rect, width});
        x = rect.right() + 2;
    }
    // Takes off the gap added after the last tab. Without tabs this lies left of the inset, and
    // the room computed from it is negative, so the cells alone set the width.
    const double tabsRight = x - 2;

    const double cellSize = std::ceil(1.95 * f);
    const bool scrollable = board.visibleRows < board.totalRows;
    // The 9 points are the scroll track's: a gap of 6 and its width of 3, as placed below.
    const double available = tabsRight - insetX - (scrollable ? 9 : 0);
    // The grid fills the width of the tabs when its cells need less. At 16 points a cell is 32, so
    // four columns need 4 * 32 + 2 * 3 = 134; under tabs 214 wide without scrolling, the grid
    // takes 214 and each cell becomes (214 - 6) / 4 = 52 wide.
    const double gridWidth = std::max(columns * cellSize + 2 * (columns - 1), available);
    double contentWidth = std::max(360.0, gridWidth);
    const double cellHeight = list ? metrics.height + 10 : cellSize;
    const double cellWidth = list ? contentWidth : (gridWidth - 2 * (columns - 1)) / columns;
    const double gridTop = insetY + tabHeight + 8;

    for (size_t k = 0; k < s.candidates.size(); ++k) {
        const bool highlighted = static_cast<int>(k) == s.highlightedIndex;
        const auto perRow = static_cast<size_t>(columns);
        const QPointF origin(insetX + static_cast<double>(k % perRow) * (cellWidth + 2),
                             gridTop + static_cast<double>(k / perRow) * (cellHeight + 2));
        std::optional<TextLine> key;
        double keyWidth = 0;
        // There may be fewer keys than cells; a cell past the end of the list simply has none.
        if (k < board.keyHints.size()) {
            key = TextLine(qt(board.keyHints[k]).toUpper(), keyFont,
                           toQColor(highlighted ? t.hilitedCandidateLabelColor : t.labelColor, list ? 0.9 : 0.7));
            keyWidth = std::ceil(key->width());
        }
        const QColor textColor = toQColor(highlighted ? t.hilitedCandidateTextColor : t.candidateTextColor);
        TextLine text(qt(s.candidates[k].text), cellFont, textColor);
        double textWidth = std::ceil(text.width());
        if (list) {
            // The key and its gap of 10 are the label width stored with the item below. A list 360
            // wide with a key of 14 leaves 360 - 20 - 14 - 10 = 316 for the text.
            const double maxText = contentWidth - 20 - keyWidth - 10;
            if (textWidth > maxText) {
                // When no shortened line comes back the full text stays, so the width is measured
                // again either way.
                if (auto shortened = text.truncated(maxText, cellFont, textColor)) text = std::move(*shortened);
                textWidth = std::ceil(text.width());
            }
        }
        Item item{std::move(text), QRectF(), QSizeF(textWidth, metrics.height), metrics.ascent, std::nullopt,
                  std::nullopt, 0, std::nullopt, {}, std::nullopt};
        if (list) {
            item.rect = QRectF(origin, QSizeF(contentWidth, cellHeight));
            item.labelLine = std::move(key);
            item.labelWidth = keyWidth + 10;
        } else {
            item.rect = QRectF(origin, QSizeF(cellWidth, cellHeight));
            if (key) {
                // The key sits on a small key cap in the corner with its ink centred
                // there, so that "," "." and "/" read as labels like the letters,
                // not as part of the symbols beside them.
                // Measuring ink shapes the text each time, so it is measured once per theme.
                QRectF ink = keyInkBoxes_.value(key->text());
                if (!keyInkBoxes_.contains(key->text())) {
                    ink = keyMetrics.tightBoundingRect(key->text());
                    keyInkBoxes_.insert(key->text(), ink);
                }
                item.cornerHintCap = QRectF(origin + QPointF(3, 3), QSizeF(std::max(keyCap, std::ceil(ink.width()) + 4), keyCap));
                // The ink box is relative to the baseline's origin, so subtracting its centre puts
                // the ink in the middle of the cap. Ink centred at (2, -3) in a cap centred at
                // (20, 15) puts the origin at (18, 18).
                item.cornerHintOrigin = item.cornerHintCap.center() - ink.center();
            }
            // Moved only now, since the cap above still needs the key's text.
            item.cornerHint = std::move(key);
        }
        items_.push_back(std::move(item));
    }

    if (!list) contentWidth = gridWidth;  // the 360-point minimum is a list's
    // The full grid height is kept even with fewer cells; no rows, no height.
    const double gridHeight = std::max(0.0, board.visibleRows * cellHeight + 2 * (board.visibleRows - 1));
    const double gridBottom = gridTop + gridHeight;
    double right = std::max(tabsRight, insetX + contentWidth);

    if (scrollable) {
        // The thumb is to the track as the visible rows are to all rows. With 4 of 10 rows in a
        // grid 100 high it is 40 long; at first row 6, the last possible, it starts at 6 * 0.6 *
        // 100 / 6 = 60 and so ends with the track.
        const double visible = static_cast<double>(board.visibleRows) / board.totalRows;
        const QRectF track(insetX + contentWidth + 6, gridTop, 3, gridHeight);
        const QRectF thumb(track.left(),
                           track.top() + board.firstRow * (1 - visible) * gridHeight / std::max(board.totalRows - board.visibleRows, 1),
                           3, std::max(visible * gridHeight, 12.0));
        scrollThumb_ = ScrollThumb{track, thumb};
        right = std::max(right, track.right());
    }

    double bottom = gridBottom;
    if (!board.hint.empty()) {
        const QFont hintFont = font(t.labelFontFace, std::max(0.62 * f, 10.0));
        TextLine hint(qt(board.hint), hintFont, toQColor(t.commentTextColor));
        const double hintWidth = std::ceil(hint.width());
        hintLine_ = HintLine{std::move(hint), QPointF(insetX + 2, gridBottom + 8 + QFontMetricsF(hintFont).ascent())};
        bottom = gridBottom + 8 + std::ceil(lineHeight(hintFont)) + 3;
        right = std::max(right, insetX + hintWidth + 4);
    }
    // Right and bottom already contain the left and top insets; the same insets are added once
    // more for the far sides.
    contentSize_ = QSizeF(std::ceil(right + insetX), std::ceil(bottom + insetY));
}

} // namespace tovi
