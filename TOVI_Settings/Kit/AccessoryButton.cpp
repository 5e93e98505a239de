/*
 * Keeps a tool button's text and icon in one colour chosen from its enabled state. The constructor
 * and changeEvent both go through applyColors, which writes the palette and redraws the symbol.
 */
#include "TOVI_Settings/Kit/AccessoryButton.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>

namespace tovi {

namespace {
constexpr int symbolSize = 12;
}

AccessoryButton::AccessoryButton(const QString& text, const QString& symbol, QWidget* parent)
    : QToolButton(parent), symbol_(symbol) {
    setText(text);
    setFont(Theme::font(TextStyle::callout));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(symbolSize, symbolSize));
    setCursor(Qt::PointingHandCursor);
    applyColors();
}

void AccessoryButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (Theme::isAppearanceChange(event) || event->type() == QEvent::EnabledChange) applyColors();
}

void AccessoryButton::applyColors() {
    const QColor color = isEnabled() ? Theme::accentText() : Theme::secondaryText();
    QPalette palette = this->palette();
    // setPalette sends a change event back into changeEvent, so an unchanged colour must not be
    // set again.
    if (palette.color(QPalette::ButtonText) != color) {
        palette.setColor(QPalette::ButtonText, color);
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
    }
    // The colour is drawn into the icon, which therefore needs remaking whenever the colour
    // changes.
    setIcon(Symbols::icon(symbol_, color, symbolSize));
}

} // namespace tovi
