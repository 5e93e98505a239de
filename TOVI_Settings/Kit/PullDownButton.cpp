#include "TOVI_Settings/Kit/PullDownButton.h"

#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tovi {

namespace {

constexpr int padding = 8;
constexpr int arrowSide = 8;
constexpr int arrowGap = 6;

} // namespace

PullDownButton::PullDownButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PullDownButton::sizeHint() const {
    const int width = padding + fontMetrics().horizontalAdvance(text()) + arrowGap + arrowSide + padding;
    const int height = std::max(fontMetrics().height() + 10, 24);
    return QSize(width, height).boundedTo(maximumSize());
}

QSize PullDownButton::minimumSizeHint() const {
    return {padding + arrowGap + arrowSide + padding, sizeHint().height()};
}

void PullDownButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawPrimitive(QStyle::PE_PanelButtonCommand, panel);

    const QRect textRect = rect().adjusted(padding, 0, -(padding + arrowSide + arrowGap), 0);
    painter.drawItemText(textRect, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()), QPalette::ButtonText);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(width() - padding - arrowSide, (height() - arrowSide) / 2, arrowSide, arrowSide);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}

} // namespace tovi
