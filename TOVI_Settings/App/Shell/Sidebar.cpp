/*
 * Shows the brand, the section titles and the panes as rows of one list model, built once in the
 * constructor. Two roles on each item drive the rest: kindRole picks the row's height and
 * painting, and paneRole, set on pane rows only, links a row to its pane. A new current row goes
 * to the app state, and the state's signal comes back through showSelection, which stops the round
 * trip when the row is already current. Painting is split by region so that a change of selection
 * redraws few rows.
 */
#include "TOVI_Settings/App/Shell/Sidebar.h"

#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/TabLeaves.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

namespace tovi {
namespace {

// Kept free at both sides of a row, for its contents as well as the selection fill.
constexpr int horizontalInset = 10;

// Paints the three kinds of row; a selected pane row gets the accent fill with
// white text and icon, whether the window is active or not.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        switch (kind(index)) {
        // 52 in all: the 32-pixel mark, 6 above and 6 below it, and 8 more before the next row.
        case Sidebar::Kind::brand: return {0, 32 + 2 * 6 + 8};
        case Sidebar::Kind::section: return {0, 28};
        case Sidebar::Kind::pane: return {0, 30};
        }
        return {};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view paints its rows with one painter, so the font, pen and render hint set here
        // must not reach the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(horizontalInset, 0, -horizontalInset, 0);
        switch (kind(index)) {
        case Sidebar::Kind::brand: paintBrand(painter, row); break;
        case Sidebar::Kind::section:
            painter->setFont(Theme::font(TextStyle::subheadline, QFont::DemiBold));
            painter->setPen(Theme::secondaryText());
            painter->drawText(row.adjusted(8, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
            break;
        case Sidebar::Kind::pane: paintPane(painter, option, index, row); break;
        }
        painter->restore();
    }

private:
    static Sidebar::Kind kind(const QModelIndex& index) {
        // An item without the role would read as 0, the brand, which is why makeItem sets it on
        // every item.
        return static_cast<Sidebar::Kind>(index.data(Sidebar::kindRole).toInt());
    }

    static void paintBrand(QPainter* painter, const QRect& row) {
        const QRect mark(row.left() + 6, row.top() + 6, 32, 32);
        QSvgRenderer(QStringLiteral(":/TOVISettingsViews/BrandSquare.svg")).render(painter, mark);
        // QRect::right() is the last column inside the rectangle, hence the 1 before the gap of
        // 10. With row.left() at 10, the mark covers columns 16 to 47 and the text starts at 58.
        const int textLeft = mark.right() + 1 + 10;
        painter->setFont([] {
            QFont font = Theme::font(TextStyle::body, QFont::DemiBold);
            font.setPixelSize(15);
            return font;
        }());
        painter->setPen(Theme::text());
        // Both lines of text share this rectangle, as tall as the mark: the name is aligned to its
        // top and the caption to its bottom.
        const QRect text(textLeft, mark.top(), row.right() - textLeft, mark.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("托维输入法"));
        painter->setFont(Theme::font(TextStyle::caption2));
        painter->setPen(Theme::secondaryText());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("TOVI · 设置"));
    }

    static void paintPane(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                          const QRect& row) {
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath fill;
            // One pixel less above and below: the fill is 28 tall in a row of 30.
            fill.addRoundedRect(QRectF(row).adjusted(0, 1, 0, -1), 6, 6);
            painter->fillPath(fill, Theme::accent());
        }
        const Pane pane = Pane::fromRawValue(index.data(Sidebar::paneRole).toString()).value_or(Pane::overview);
        const QColor iconColor = selected ? QColor(Qt::white) : Theme::secondaryText();
        // Centred on the row: with its top at 0 and a height of 30, center().y() is 14, so the
        // icon covers 6 to 21.
        const QRect icon(row.left() + 8, row.center().y() - 8, 16, 16);
        Symbols::icon(pane.symbol(), iconColor, 16).paint(painter, icon);
        painter->setFont(Theme::font(TextStyle::body));
        painter->setPen(selected ? QColor(Qt::white) : Theme::text());
        // The left inset comes to 32: 8 before the icon, 16 for the icon and 8 after it.
        painter->drawText(row.adjusted(icon.right() + 1 + 8 - row.left(), 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
    }
};

// The caller owns the item until appendRow hands it to the model. The flags decide what can be
// selected: the brand and the titles come without ItemIsSelectable.
QStandardItem* makeItem(Sidebar::Kind kind, const QString& text, Qt::ItemFlags flags) {
    auto* item = new QStandardItem(text);
    item->setData(static_cast<int>(kind), Sidebar::kindRole);
    item->setFlags(flags);
    item->setEditable(false);
    return item;
}

} // namespace

Sidebar::Sidebar(AppState& state, QWidget* parent)
    : QListView(parent), state_(state), items_(new QStandardItemModel(this)) {
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("sidebar"));
    // A view doesn't take ownership of its delegate, so the delegate gets the view as its parent.
    setItemDelegate(new SidebarDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    letTabLeave(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    // paintEvent fills the background itself.
    viewport()->setAutoFillBackground(false);

    items_->appendRow(makeItem(Kind::brand, QStringLiteral("托维输入法"), Qt::ItemIsEnabled));
    for (const auto& section : Pane::sections()) {
        // A section without a title adds its panes with no row above them.
        if (!section.title.isEmpty()) items_->appendRow(makeItem(Kind::section, section.title, Qt::ItemIsEnabled));
        for (const Pane pane : section.panes) {
            QStandardItem* item = makeItem(Kind::pane, pane.title(), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setData(pane.id(), paneRole);
            item->setData(pane.title(), Qt::AccessibleTextRole);
            items_->appendRow(item);
        }
    }
    // setModel gives the view a new selection model, so the connection below has to come after it.
    setModel(items_);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // Going back to the old row is queued, so that it happens after the view has dealt with
        // the change and not from inside its signal.
        if (const auto pane = Pane::fromRawValue(current.data(paneRole).toString())) state_.setSelection(*pane);
        // A click on the brand or a section title leaves the selection where it was.
        else QMetaObject::invokeMethod(this, [this] { showSelection(); }, Qt::QueuedConnection);
    });
    connect(&state_, &AppState::selectionChanged, this, &Sidebar::showSelection);
    // The state's first selection was set before the connection, so no signal brings it here.
    showSelection();
}

int Sidebar::row(Pane pane) const {
    for (int row = 0; row < items_->rowCount(); ++row)
        if (items_->item(row)->data(paneRole).toString() == pane.id()) return row;
    return -1;
}

// Takes any number: item() is null for a row outside the model.
bool Sidebar::isPaneRow(int row) const {
    const QStandardItem* item = items_->item(row);
    return item && !item->data(paneRole).toString().isEmpty();
}

// Where the list would go, moved on to the nearest pane row in the direction
// of travel (back the other way at either end).
QModelIndex Sidebar::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex target = QListView::moveCursor(action, modifiers);
    if (!target.isValid() || isPaneRow(target.row())) return target;
    const int from = currentIndex().isValid() ? currentIndex().row() : -1;
    // Home and End have a fixed direction; other moves compare rows. Up from row 3 onto a title in
    // row 2 gives 2 < 3, so rows 1 and 0 are tried first, then row 3 and on. Without a current
    // row, from is -1 and the search goes down.
    const bool backwards = action == MoveHome ? false : action == MoveEnd ? true : target.row() < from;
    for (const int step : {backwards ? -1 : 1, backwards ? 1 : -1})
        for (int row = target.row() + step; row >= 0 && row < items_->rowCount(); row += step)
            if (isPaneRow(row)) return items_->index(row, 0);
    return currentIndex();
}

void Sidebar::showSelection() {
    const QModelIndex index = items_->index(row(state_.selection()), 0);
    // Ends the round trip: a click sets the state, the state signals, and by then the index is
    // already current.
    if (selectionModel()->currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void Sidebar::paintEvent(QPaintEvent* event) {
    // The temporary painter ends with this statement, before the list opens its own on the same
    // viewport; two at once are not allowed.
    QPainter(viewport()).fillRect(viewport()->rect(), Theme::sidebar());
    // The list paints every row within the bounding rectangle of what is to
    // be painted: a new selection far from the old one would draw all the
    // rows between them. Each part of the region is painted on its own, as
    // long as no row reaches into two parts (it would be drawn twice).
    const QRegion region = event->region();
    // With the old selection in row 2 and the new one in row 9, the region has two parts and only
    // those rows are painted, not the six between.
    if (region.rectCount() > 1 && eachRowInOnePart(region)) {
        for (const QRect& part : region) {
            QPaintEvent partEvent(part);
            QListView::paintEvent(&partEvent);
        }
        return;
    }
    QListView::paintEvent(event);
}

bool Sidebar::eachRowInOnePart(const QRegion& region) const {
    for (int row = 0; row < items_->rowCount(); ++row) {
        const QRect rect = visualRect(items_->index(row, 0));
        int parts = 0;
        // intersects counts as 0 or 1. Two rectangles side by side across one row give that row 2,
        // and the whole region is then painted in one go.
        for (const QRect& part : region) parts += part.intersects(rect);
        if (parts > 1) return false;
    }
    return true;
}

void Sidebar::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    // Colours are read from Theme during painting, so a repaint is enough. It must be asked of the
    // viewport, where the rows are drawn.
    if (Theme::isAppearanceChange(event)) viewport()->update();
}

} // namespace tovi
