/*
 * Turns a 270-degree arc by 30 degrees every 50 ms, so a full turn takes 600 ms. Showing the
 * widget starts the timer and hiding it stops it.
 */
#include "TOVI_Settings/Kit/Spinner.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QPainter>

namespace tovi {

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }

void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, width() / 8.0);
    painter.setPen(QPen(Theme::secondaryText(), stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = stroke / 2 + 0.5;
    // Qt counts sixteenths of a degree anticlockwise from three o'clock, so the negated start
    // angle turns the arc clockwise.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

} // namespace tovi
