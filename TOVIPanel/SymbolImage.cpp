/*
 * Renders an SVG file into a transparent square and then replaces its colours with a single tint.
 */
#include "TOVIPanel/SymbolImage.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace tovi {

std::optional<QImage> tintedSymbolImage(const QString& svgFile, int pixels, const QColor& color) {
    if (pixels <= 0 || !QFile::exists(svgFile)) return std::nullopt;
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid()) return std::nullopt;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn multiplies the tint by the alpha already drawn, so a half-covered edge pixel
    // becomes the tint at half strength.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

} // namespace tovi
