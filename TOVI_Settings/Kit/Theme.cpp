/*
 * Hands out the kit's colours and fonts and decides between light and dark. Colours that differ by
 * appearance are worked out at each call through isDark(), so code that keeps one has to ask again
 * when isAppearanceChange() says so. setForcedAppearance() changes the shared state, builds the
 * application palette from these same colours and then tells the widgets.
 */
#include "TOVI_Settings/Kit/Theme.h"

#include "TOVI_Settings/Kit/KitStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tovi {

namespace {

// Empty while the platform's palette decides the appearance.
std::optional<Theme::Appearance> forced;

// What the platform gave before the first forcing, restored by std::nullopt.
std::optional<QPalette> platformPalette;

QColor dynamic(QRgb light, QRgb dark) { return QColor::fromRgb(Theme::isDark() ? dark : light); }

// Translucent black when light and translucent white when dark, so a line stands out from
// whichever surface lies under it.
QColor overlay(double lightOpacity, double darkOpacity) {
    return Theme::isDark() ? QColor::fromRgbF(1, 1, 1, static_cast<float>(darkOpacity))
                           : QColor::fromRgbF(0, 0, 0, static_cast<float>(lightOpacity));
}

QColor fractions(float red, float green, float blue) { return QColor::fromRgbF(red, green, blue); }

QPalette themePalette() {
    // This constructor takes the button colour, then the window colour, and derives from them the
    // roles that the loop does not set.
    QPalette palette(Theme::card(), Theme::canvas());
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Theme::canvas());
        palette.setColor(group, QPalette::Base, Theme::card());
        palette.setColor(group, QPalette::Button, Theme::card());
        // A disabled control's text steps back, as the platform's palettes do.
        const QColor text = group == QPalette::Disabled ? Theme::secondaryText() : Theme::text();
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) palette.setColor(group, role, text);
        palette.setColor(group, QPalette::PlaceholderText, Theme::secondaryText());
        palette.setColor(group, QPalette::Highlight, Theme::accent());
        palette.setColor(group, QPalette::HighlightedText, Theme::onAccent());
    }
    return palette;
}

} // namespace

QColor Theme::canvas() { return dynamic(qRgb(246, 246, 245), qRgb(28, 28, 29)); }
QColor Theme::sidebar() { return dynamic(qRgb(239, 239, 238), qRgb(22, 22, 23)); }
QColor Theme::card() { return dynamic(qRgb(255, 255, 255), qRgb(40, 40, 42)); }
QColor Theme::cardBorder() { return overlay(0.08, 0.09); }
QColor Theme::divider() { return overlay(0.06, 0.07); }
QColor Theme::accent() { return dynamic(qRgb(182, 64, 50), qRgb(196, 80, 63)); }
QColor Theme::accentText() { return dynamic(qRgb(182, 64, 50), qRgb(224, 117, 96)); }
QColor Theme::onAccent() { return Qt::white; }
QColor Theme::text() { return dynamic(qRgb(36, 35, 33), qRgb(242, 242, 240)); }
QColor Theme::secondaryText() { return dynamic(qRgb(107, 106, 103), qRgb(163, 163, 160)); }

QColor Theme::tertiaryText() {
    QColor color = secondaryText();
    color.setAlphaF(0.7f);
    return color;
}
QColor Theme::iconTile() { return dynamic(qRgb(36, 35, 33), qRgb(58, 58, 60)); }
QColor Theme::success() { return isDark() ? fractions(0.374f, 0.829f, 0.497f) : fractions(0.111f, 0.53f, 0.26f); }
QColor Theme::warning() { return isDark() ? fractions(0.967f, 0.676f, 0.301f) : fractions(0.664f, 0.372f, 0.089f); }

bool Theme::isDark() {
    if (forced) return *forced == Appearance::dark;
    // Lightness runs from 0 to 255: a window of (28, 28, 29) comes to about 28 and is dark, one of
    // (246, 246, 245) to about 245 and is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::optional<Theme::Appearance> Theme::forcedAppearance() { return forced; }

void Theme::setForcedAppearance(std::optional<Appearance> appearance) {
    // Saved once, since on a later call the application palette may be the kit's own, and the
    // platform's would be lost.
    if (!platformPalette) platformPalette = QGuiApplication::palette();
    KitStyle::install();
    const bool changed = forced != appearance;
    // Must come before setPalette(): themePalette() reads it through isDark(), as do widgets that
    // answer the PaletteChange. Set later, they would take the colours of the appearance being
    // left.
    forced = appearance;
    QApplication::setPalette(appearance ? themePalette() : *platformPalette);
    // The palette is applied even when the appearance is the same; just the round of events is
    // spared.
    if (!changed) return;
    // The kit's widgets read the appearance while painting: a change that
    // leaves a widget's palette as it was must reach them too.
    for (QWidget* widget : QApplication::allWidgets()) {
        // A type that isAppearanceChange() accepts, so widgets take the same path as for a new
        // palette.
        QEvent change(QEvent::StyleChange);
        QApplication::sendEvent(widget, &change);
    }
}

// Tells that the look may have changed, not that it did. One switch can bring a widget several
// such events, so what runs on them must bear repeating.
bool Theme::isAppearanceChange(const QEvent* event) {
    const auto type = event->type();
    return type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::ThemeChange;
}

// Starts from the application's font, which keeps its family, and sets the size in pixels. Styles
// that name no size, body and headline, stay at 13.
QFont Theme::font(TextStyle style, QFont::Weight weight) {
    int pixels = 13;
    switch (style) {
    case TextStyle::title: pixels = 22; break;
    case TextStyle::title2: pixels = 17; break;
    case TextStyle::title3: pixels = 15; break;
    case TextStyle::headline:
        // Raises a lighter weight and keeps a heavier one: Normal becomes DemiBold, Bold stays
        // Bold.
        weight = std::max(weight, QFont::DemiBold);
        break;
    case TextStyle::body: break;
    case TextStyle::callout: pixels = 12; break;
    case TextStyle::subheadline: pixels = 11; break;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2: pixels = 10; break;
    }
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace tovi
