#pragma once

#include "TOVIPanel/ThemeColor.h"

#include <QColor>

namespace tovi {

// The theme colour as an sRGB QColor with its own alpha.
inline QColor toQColor(const ThemeColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// The theme colour with its alpha replaced.
inline QColor toQColor(const ThemeColor& color, double alpha) {
    return toQColor(ThemeColor{color.red, color.green, color.blue, alpha});
}

} // namespace tovi
