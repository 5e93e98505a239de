#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <optional>

namespace tovi {

// A monochrome SVG symbol rendered into a square of `pixels` device pixels and
// tinted with `color` (its shape's coverage keeps, its own colours don't).
// Nothing when the file is missing or not a valid SVG, or the square is empty.
std::optional<QImage> tintedSymbolImage(const QString& svgFile, int pixels, const QColor& color);

} // namespace tovi
