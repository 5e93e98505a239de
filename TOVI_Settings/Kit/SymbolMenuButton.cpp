/*
 * Builds a tool button with an empty menu, to be filled through menu(). The icon gets its colour
 * when it is made, so a change of appearance needs a new one from applySymbol().
 */
#include "TOVI_Settings/Kit/SymbolMenuButton.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QMenu>

namespace tovi {

SymbolMenuButton::SymbolMenuButton(const QString& symbol, const QString& text, QWidget* parent)
    : QToolButton(parent), symbol_(symbol) {
    setText(text);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    applySymbol();
}

void SymbolMenuButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applySymbol();
}

void SymbolMenuButton::applySymbol() {
    // The ascent leaves out the space below the baseline, which keeps the icon close to the height
    // of the letters.
    const int size = fontMetrics().ascent();
    setIconSize(QSize(size, size));
    setIcon(Symbols::icon(symbol_, Theme::accentText(), size));
}

} // namespace tovi
