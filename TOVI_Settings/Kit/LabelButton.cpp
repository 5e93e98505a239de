/*
 * The icon is made with the text colour read at that moment, so the constructor and each
 * appearance change go through the same step to make it anew.
 */
#include "TOVI_Settings/Kit/LabelButton.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>

namespace tovi {

namespace {
constexpr int symbolSize = 14;
}

LabelButton::LabelButton(const QString& text, const QString& symbol, QWidget* parent)
    : QPushButton(text, parent), symbol_(symbol) {
    setIconSize(QSize(symbolSize, symbolSize));
    applyIcon();
}

void LabelButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applyIcon();
}

void LabelButton::applyIcon() { setIcon(Symbols::icon(symbol_, Theme::text(), symbolSize)); }

} // namespace tovi
