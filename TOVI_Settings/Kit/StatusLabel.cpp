/*
 * Lays a symbol and a wrapping text side by side. The symbol is a pixmap with its colour already
 * in it, so applySymbol() makes a new one at construction, on a new symbol or colour, and on a
 * change of appearance.
 */
#include "TOVI_Settings/Kit/StatusLabel.h"

#include "TOVI_Settings/Kit/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>

namespace tovi {

StatusLabel::StatusLabel(const QString& symbol, const QString& text, const QFont& font, ThemeLabel::Color color,
                         QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), icon_(new QLabel), text_(new ThemeLabel(text, font, color)) {
    // Plain text keeps markup characters in a message from being read as rich text.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    // The symbol stands beside the first line, however tall the label is made.
    text_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    icon_->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
    applySymbol();
}

void StatusLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applySymbol();
}

void StatusLabel::setSymbol(const QString& symbol, ThemeLabel::Color color) {
    if (symbol == symbol_ && color == color_) return;
    symbol_ = symbol;
    color_ = color;
    text_->setColor(color);
    applySymbol();
}

void StatusLabel::applySymbol() {
    const int side = text_->fontMetrics().height();
    icon_->setPixmap(Symbols::icon(symbol_, color_(), side).pixmap(side, side));
    // An icon as high as one text line, with its pixmap centred, stays level with the first line
    // when the text wraps.
    icon_->setFixedHeight(text_->linesHeight(1));
}

} // namespace tovi
