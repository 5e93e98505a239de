#pragma once

#include <QPixmap>

namespace tovi {

// A soft shadow under a rounded body: black at `opacity` under the body, then
// `blur` rings a point wide around it, each fainter by `(1 - ring / (blur + 1))`
// raised to `fadePower`. The picture is `blur` points larger than the body on
// each side.
struct ShadowShape {
    double radius;
    int blur;
    double opacity;
    int fadePower;
};

QPixmap shadowPicture(QSize body, const ShadowShape& shape, qreal ratio);

} // namespace tovi
