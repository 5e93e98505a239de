/*
 * Paints one symbol as a button and leaves clicks and keys to QAbstractButton. The colour is a
 * function called at each paint, so a change of appearance needs just a repaint. event() keeps the
 * accessible name in step with the tooltip.
 */
#include "TOVI_Settings/Kit/SymbolButton.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QPainter>

namespace tovi {

SymbolButton::SymbolButton(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(std::move(color)), size_(size) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const { return {size_, size_}; }

bool SymbolButton::event(QEvent* event) {
    // Both names start empty, so the first tooltip becomes the name and later ones replace it.
    // Once a caller has set a different name, the comparison fails and that name stays.
    if (event->type() == QEvent::ToolTipChange && accessibleName() == nameFromToolTip_) {
        nameFromToolTip_ = toolTip();
        setAccessibleName(nameFromToolTip_);
    }
    return QAbstractButton::event(event);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.8f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    // Set after the ring is drawn, so pressing dims the symbol and not the ring.
    if (isDown() || !isEnabled()) painter.setOpacity(0.5);
    // Keeps the symbol centred in a larger button: size 14 in a width of 20 starts at 3.
    const QRect square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    Symbols::icon(symbol_, color_(), size_).paint(&painter, square);
}

void SymbolButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
