#pragma once

#include <QColor>
#include <QFont>
#include <optional>

class QEvent;

namespace tovi {

// The text styles of the settings application, each a pixel size on the
// system font.
enum class TextStyle { title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// The thirteen colours of the settings application, each with a light and a
// dark value. Every call resolves the colour for the current appearance, so a
// widget that asks while painting follows every change of appearance.
class Theme {
public:
    enum class Appearance { light, dark };

    static QColor canvas();
    static QColor sidebar();
    static QColor card();
    static QColor cardBorder();
    static QColor divider();
    static QColor accent();
    static QColor accentText();
    static QColor onAccent();
    static QColor text();
    static QColor secondaryText();
    // Secondary text stepped further back (skipped entries, small print).
    static QColor tertiaryText();
    static QColor iconTile();
    static QColor success();
    static QColor warning();

    // The forced appearance when one is set, else whether the application
    // palette's window colour is dark.
    static bool isDark();
    // Forcing installs the Fusion style and a palette made from these colours,
    // so standard controls match; std::nullopt restores the platform's style and palette.
    static void setForcedAppearance(std::optional<Appearance> appearance);
    static std::optional<Appearance> forcedAppearance();

    // The style's pixel size on the application font; the headline is never
    // lighter than semibold.
    static QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

    // Whether a widget's change event may have changed the appearance (palette,
    // style or platform theme): painted kit widgets repaint on these.
    static bool isAppearanceChange(const QEvent* event);
};

} // namespace tovi
