/*
 * Draws one symbol centred in its box. The setters store a value and ask for a repaint, and
 * paintEvent() calls the colour function, so a new setting and a new appearance take the same
 * path.
 */
#include "TOVI_Settings/Kit/SymbolLabel.h"

#include "TOVI_Settings/Kit/Symbols.h"

#include <QPainter>

namespace tovi {

SymbolLabel::SymbolLabel(const QString& symbol, ThemeLabel::Color color, int size, QSize box, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), size_(size) {
    // A default QSize is -1 by -1 and so invalid, which gives a square box of the symbol's size.
    setFixedSize(box.isValid() ? box : QSize(size, size));
}

void SymbolLabel::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolLabel::setColor(ThemeLabel::Color color) {
    color_ = color;
    update();
}

void SymbolLabel::setRotation(int degrees) {
    if (degrees == rotation_) return;
    rotation_ = degrees;
    update();
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (rotation_ != 0) {
        // rotate() turns about the origin, so the origin moves to the centre for the turn and back
        // afterwards.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(rotation_);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    const QRect square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    Symbols::icon(symbol_, color_(), size_).paint(&painter, square);
}

void SymbolLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
