#include "TOVI_Settings/Kit/ShadowPicture.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace tovi {

namespace {

// How far a point lies outside a rounded rectangle centred on the origin
// (negative inside). The rectangle grown by a distance is the one whose
// corners' radius grew by as much, so the rings are bands of this distance.
double distanceOutside(double x, double y, const QSizeF& half, double radius) {
    const double qx = std::abs(x) - (half.width() - radius);
    const double qy = std::abs(y) - (half.height() - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

} // namespace

// Each pixel's opacity comes from its distance to the body: the bands'
// opacities weighted by how much of the pixel's width across them each
// covers, as antialiased fills of the rings, one after the other, would draw
// it. Qt hands every fill of a hundred spans or more to its thread pool, which
// at start-up costs more than the drawing; this draws no path at all. Rows and
// columns beside the body's straight sides repeat their neighbours, so only
// the corners are computed pixel by pixel.
QPixmap shadowPicture(QSize body, const ShadowShape& shape, qreal ratio) {
    const QSize size = (body + 2 * QSize(shape.blur, shape.blur)) * ratio;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> bands;  // band 0 is the body, band k the ring (k - 1, k] away
    for (int ring = 0; ring <= shape.blur; ++ring)
        bands.push_back(shape.opacity * std::pow(1 - static_cast<double>(ring) / (shape.blur + 1), shape.fadePower));
    const double halfPixel = 0.5 / ratio;
    const auto alphaAt = [&](double distance) {
        const double from = distance - halfPixel;
        const double to = distance + halfPixel;
        double sum = 0;
        const int last = std::min(shape.blur, std::max(0, static_cast<int>(std::ceil(to))));
        for (int ring = std::max(0, static_cast<int>(std::ceil(from))); ring <= last; ++ring) {
            const double low = ring == 0 ? from : ring - 1;
            sum += (std::min(to, static_cast<double>(ring)) - std::max(from, low)) * bands[static_cast<size_t>(ring)];
        }
        return qRgba(0, 0, 0, static_cast<int>(std::lround(sum / (to - from) * 255)));
    };
    const QSizeF half = QSizeF(body) / 2;
    const QPointF centre(shape.blur + half.width(), shape.blur + half.height());
    // As QPainterPath::addRoundedRect takes it: no larger than half the body.
    const double radius = std::clamp(shape.radius, 0.0, std::min(half.width(), half.height()));
    // Beyond these, a pixel's distance no longer depends on its row (or column).
    const double straightX = half.width() - radius - halfPixel;
    const double straightY = half.height() - radius - halfPixel;
    const QRgb* straightRow = nullptr;
    for (int row = 0; row < size.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        const double y = (row + 0.5) / ratio - centre.y();
        const bool straight = std::abs(y) <= straightY;
        if (straight && straightRow) {
            std::memcpy(line, straightRow, static_cast<size_t>(size.width()) * sizeof(QRgb));
            continue;
        }
        std::optional<QRgb> middle;
        for (int column = 0; column < size.width(); ++column) {
            const double x = (column + 0.5) / ratio - centre.x();
            if (std::abs(x) <= straightX) {
                if (!middle) middle = alphaAt(distanceOutside(x, y, half, radius));
                line[column] = *middle;
            } else {
                line[column] = alphaAt(distanceOutside(x, y, half, radius));
            }
        }
        if (straight) straightRow = line;
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(picture));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace tovi
