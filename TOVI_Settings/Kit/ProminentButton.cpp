/*
 * Draws a push button by hand in a normal and a large variant, which differ in font, size and
 * corner radius. The size hint is worked out from the current font, so the variant's font has to
 * be set before the layout asks again.
 */
#include "TOVI_Settings/Kit/ProminentButton.h"

#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tovi {

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFont(Theme::font(TextStyle::callout, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    if (large_) return {std::max(88, metrics.horizontalAdvance(text()) + 40), KitStyle::controlHeight(KitStyle::ControlSize::large)};
    // Text 30 wide asks for 54 and is raised to 64; text 60 wide gets 84, with 12 on each side.
    return {std::max(64, metrics.horizontalAdvance(text()) + 24), KitStyle::controlHeight()};
}

void ProminentButton::setLarge(bool large) {
    large_ = large;
    setFont(large ? Theme::font(TextStyle::body, QFont::DemiBold) : Theme::font(TextStyle::callout, QFont::Medium));
    // The fixed size policy ties the button to its hint, so the layout must learn that the hint
    // has changed.
    updateGeometry();
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || !isEnabled()) painter.setOpacity(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    const double radius = large_ ? 8 : 6;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Theme::onAccent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Lies 1.5 further in than the fill, so its radius is 1.5 smaller and the corners stay
        // concentric.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), radius - 1.5, radius - 1.5);
    }
    painter.setPen(Theme::onAccent());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void ProminentButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
