/*
 * Draws a checkable button entirely by hand, as a symbol above a title above one line of detail.
 * The size hint and the painting add up the same paddings, gaps and font heights, so a change to
 * one must be made in the other. The checked state selects the border and the symbol's colour; the
 * colours are read from the theme at each paint.
 */
#include "TOVI_Settings/App/Onboarding/ChoiceCard.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tovi {

namespace {
constexpr int padding = 16;
constexpr int symbolSide = 24;
constexpr int gap = 8;
} // namespace

ChoiceCard::ChoiceCard(const QString& symbol, const QString& title, const QString& detail, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), detail_(detail) {
    setCheckable(true);  // first: an accessible interface made while constructing sees a checkable button
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Cards in a row share the width, but keep the height of the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width fits the longer of the two texts. With a title 20 high and a detail 17 high, the
// height is 32 + 24 + 8 + 20 + 4 + 17 = 105.
QSize ChoiceCard::sizeHint() const {
    const QFontMetrics title(Theme::font(TextStyle::headline, QFont::DemiBold));
    const QFontMetrics detail(Theme::font(TextStyle::callout));
    const int width = std::max(title.horizontalAdvance(text()), detail.horizontalAdvance(detail_));
    return {width + 2 * padding, 2 * padding + symbolSide + gap + title.height() + 4 + detail.height()};
}

// May get narrower than its texts, but never lower than its content.
QSize ChoiceCard::minimumSizeHint() const { return {160, sizeHint().height()}; }

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const double border = selected ? 2 : 1;
    QPainterPath card;
    // A pen is centred on its path, so the path is inset by half the border: 1 when selected, else
    // 0.5. Without this the outer half would be clipped.
    card.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    painter.fillPath(card, Theme::card());
    painter.setPen(QPen(selected ? Theme::accent() : Theme::cardBorder(), border));
    painter.drawPath(card);
    // Painted over the fill but before the symbol and texts, so pressing darkens the card and not
    // its content.
    if (isDown()) painter.fillPath(card, QColor(0, 0, 0, 12));

    int y = padding;
    Symbols::icon(symbol_, selected ? Theme::accentText() : Theme::secondaryText(), symbolSide)
        .paint(&painter, QRect(padding, y, symbolSide, symbolSide));
    y += symbolSide + gap;
    const QFont titleFont = Theme::font(TextStyle::headline, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(Theme::text());
    const int titleHeight = QFontMetrics(titleFont).height();
    painter.drawText(QRect(padding, y, width() - 2 * padding, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    y += titleHeight + 4;
    const QFont detailFont = Theme::font(TextStyle::callout);
    painter.setFont(detailFont);
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRect(padding, y, width() - 2 * padding, QFontMetrics(detailFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detail_);
}

// Nothing coloured is cached, so a repaint is enough to follow the theme.
void ChoiceCard::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
