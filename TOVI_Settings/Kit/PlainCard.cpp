/*
 * Fills a rounded card and, if asked, strokes its border, fetching the colours at each paint so
 * that an appearance change needs only a repaint.
 */
#include "TOVI_Settings/Kit/PlainCard.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

PlainCard::PlainCard(Border border, QWidget* parent) : QWidget(parent), border_(border) {}

void PlainCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    if (border_ == Border::none) {
        card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(card, Theme::card());
        return;
    }
    // The 1-wide pen is centred on the path: with the path at 0.5 the stroke covers 0 to 1, a
    // whole pixel inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(card, Theme::card());
    painter.setPen(QPen(Theme::cardBorder(), 1));
    painter.drawPath(card);
}

void PlainCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
