/*
 * Paints a checkable button as a track with a knob. QAbstractButton keeps the checked state and
 * handles the clicks, and painting just reads that state. Colours are asked of Theme at each
 * paint, so a change of appearance needs no more than update().
 */
#include "TOVI_Settings/Kit/Switch.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QPainter>

namespace tovi {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const { return {38, 22}; }

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    // Half a pixel in on each side: a 38 by 22 widget gets a 37 by 21 track with a corner radius
    // of 10.5.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QColor off = Theme::secondaryText();
    off.setAlphaF(0.28f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accent() : off);
    painter.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 4;
    // The knob keeps 2 pixels from the track's edges. QRectF::right() is the true edge, so at 38
    // by 22 the 17-pixel knob starts at 2.5 when off and at 37.5 - 2 - 17 = 18.5 when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    painter.setPen(QPen(Theme::cardBorder(), 0.5));
    painter.setBrush(Theme::onAccent());
    painter.drawEllipse(knobRect);
    if (hasFocus() && focusPolicy() != Qt::NoFocus && testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, radius, radius);
    }
}

void Switch::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
