/*
 * Draws a menu button in the kit's style: face, shortened text and chevron. The size hints and the
 * painting use the same paddings, so text that fits the hint is drawn whole. The button creates
 * its menu empty and owns it.
 */
#include "TOVI_Settings/Kit/PullDownButton.h"

#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QMenu>
#include <QPainter>

namespace tovi {

namespace {

constexpr int padding = 10;
constexpr int arrowSide = 10;
constexpr int arrowGap = 4;

} // namespace

PullDownButton::PullDownButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PullDownButton::sizeHint() const {
    // Text 50 wide gives 10 + 50 + 4 + 10 + 10 = 84.
    const int width = padding + fontMetrics().horizontalAdvance(text()) + arrowGap + arrowSide + padding;
    const int height = KitStyle::controlHeight();
    return QSize(width, height).boundedTo(maximumSize());
}

QSize PullDownButton::minimumSizeHint() const {
    // The width without text, 34: the text may shrink away entirely, the arrow may not.
    return {padding + arrowGap + arrowSide + padding, sizeHint().height()};
}

void PullDownButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.5);
    KitStyle::drawFace(&painter, rect(), isDown(), hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange));

    // Takes 10 off the left and 24 off the right, so a button 100 wide leaves 66 for the text.
    const QRect textRect = rect().adjusted(padding, 0, -(padding + arrowSide + arrowGap), 0);
    painter.setPen(isEnabled() ? Theme::text() : Theme::secondaryText());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    KitStyle::drawMenuChevron(&painter, QRect(width() - padding - arrowSide, 0, arrowSide, height()), isEnabled(),
                              false);
}

} // namespace tovi
