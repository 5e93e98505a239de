/*
 * Paints a button by hand rather than through the style, and measures it with the same symbol
 * size, gap and padding that the painting uses, so the two must change together. The colour is
 * kept as a function and called at each paint, so an appearance change needs only a repaint.
 */
#include "TOVI_Settings/Kit/BorderlessButton.h"

#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/Symbols.h"

#include <QPainter>

namespace tovi {

namespace {
constexpr int sidePadding = 6;
constexpr int symbolGap = 4;
} // namespace

BorderlessButton::BorderlessButton(const QString& text, ThemeLabel::Color color, QWidget* parent)
    : QPushButton(text, parent), color_(color) {
    setFont(Theme::font(TextStyle::body));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BorderlessButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    // The symbol widens the hint, and with a fixed size policy the layout must ask for it again.
    updateGeometry();
    update();
}

int BorderlessButton::symbolSize() const { return symbol_.isEmpty() ? 0 : fontMetrics().ascent(); }

QSize BorderlessButton::sizeHint() const {
    int width = fontMetrics().horizontalAdvance(text());
    // The gap counts only when text follows: a symbol of 14 and text of 30 make 48, and the
    // padding brings the hint to 60.
    if (!symbol_.isEmpty()) width += symbolSize() + (width > 0 ? symbolGap : 0);
    return {width > 0 ? width + 2 * sidePadding : 0, KitStyle::controlHeight()};
}

void BorderlessButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.4);
    else if (isDown()) painter.setOpacity(0.6);
    painter.setPen(color_());
    painter.setFont(font());
    if (symbol_.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const int size = symbolSize();
        // The hint less its padding is the symbol, gap and text together; 48 of content in a
        // button 80 wide starts at 16.
        const int contentWidth = sizeHint().width() - 2 * sidePadding;
        const int left = (width() - contentWidth) / 2;
        Symbols::icon(symbol_, color_(), size).paint(&painter, QRect(left, (height() - size) / 2, size, size));
        painter.drawText(QRect(left + size + symbolGap, 0, width() - left - size - symbolGap, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(), 1.5));
        // Inset by 1 so that the stroke, reaching 0.75 outwards, is not clipped at the widget's
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

void BorderlessButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
