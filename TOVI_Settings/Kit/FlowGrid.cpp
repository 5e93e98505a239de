/*
 * Lays items out in equal columns, row by row, with as many columns as the width allows.
 * heightForWidth and setGeometry both run arrange, the first only to measure and the second also
 * to place the items, so the promised height and the real placement follow the same arithmetic.
 * The layout owns its items until takeAt hands them out.
 */
#include "TOVI_Settings/Kit/FlowGrid.h"

#include <QWidget>
#include <algorithm>

namespace tovi {

FlowGrid::FlowGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Ends when takeAt returns nullptr for the emptied list.
FlowGrid::~FlowGrid() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

int FlowGrid::columnCount(int width, int minimumColumnWidth, int spacing) {
    // n columns have n - 1 gaps, so one spacing is added to the width before dividing. With width
    // 500, minimum 150 and spacing 10, 510 / 160 gives 3. A width below the minimum still gets one
    // column.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

void FlowGrid::addItem(QLayoutItem* item) { items_.append(item); }

int FlowGrid::count() const { return int(items_.size()); }

// value() gives nullptr for an index out of range, which is how callers that walk a QLayout find
// its end.
QLayoutItem* FlowGrid::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowGrid::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations FlowGrid::expandingDirections() const { return Qt::Horizontal; }

bool FlowGrid::hasHeightForWidth() const { return true; }

int FlowGrid::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// One column wide and as tall as the tallest item's minimum, not the height of all rows at that
// width.
QSize FlowGrid::minimumSize() const {
    int height = 0;
    for (const QLayoutItem* item : items_) height = std::max(height, item->minimumSize().height());
    const QMargins margins = contentsMargins();
    return {minimumColumnWidth_ + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize FlowGrid::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Prefers two columns with the gap between them.
    const int width = 2 * minimumColumnWidth_ + spacing_ + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void FlowGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowGrid::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Hidden widgets count as empty and are left out, so they leave no hole in the grid.
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    const int columns = columnCount(area.width(), minimumColumnWidth_, spacing_);
    // Width left over is shared among the columns: 500 with 3 columns and spacing 10 gives 480 / 3
    // = 160 each. A remainder of the division stays free at the right.
    const int columnWidth = std::max(0, (area.width() - (columns - 1) * spacing_) / columns);
    const auto heightOf = [columnWidth](const QLayoutItem* item) {
        return item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
    };
    int y = area.y();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        const qsizetype end = std::min(shown.size(), start + columns);
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i) rowHeight = std::max(rowHeight, heightOf(shown[i]));
        if (apply)
            for (qsizetype i = start; i < end; ++i)
                shown[i]->setGeometry(QRect(area.x() + int(i - start) * (columnWidth + spacing_), y, columnWidth, rowHeight));
        // No spacing follows the last row; with nothing shown, the result is just the margins.
        y += rowHeight + (end < shown.size() ? spacing_ : 0);
    }
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}

} // namespace tovi
