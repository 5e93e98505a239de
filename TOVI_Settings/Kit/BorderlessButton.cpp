#include "TOVI_Settings/Kit/BorderlessButton.h"

#include <QPainter>

namespace tovi {

namespace {
constexpr int sidePadding = 6;
} // namespace

BorderlessButton::BorderlessButton(const QString& text, ThemeLabel::Color color, QWidget* parent)
    : QPushButton(text, parent), color_(color) {
    setFont(Theme::font(TextStyle::body));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BorderlessButton::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {textWidth > 0 ? textWidth + 2 * sidePadding : 0, fontMetrics().height() + 10};
}

void BorderlessButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.4);
    else if (isDown()) painter.setOpacity(0.6);
    painter.setPen(color_());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

void BorderlessButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
