/*
 * Checks the picture that shadowPicture computes against a slower reference drawn with QPainter.
 * The reference fills the body and then one ring for each unit of blur, and the test compares
 * size, pixel ratio, alpha and colour pixel by pixel over a table of bodies, shapes and ratios.
 */
#include "TOVI_Settings/Kit/ShadowPicture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tovi;

namespace {

// The shadow as antialiased fills of the body and of each ring would paint it.
QImage paintedRings(QSize body, const ShadowShape& shape, qreal ratio) {
    // The blur margin is added on both sides before scaling: a 27×27 body with blur 6 gives 39×39
    // pixels at ratio 1 and 78×78 at ratio 2.
    QImage picture((body + 2 * QSize(shape.blur, shape.blur)) * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(shape.blur, shape.blur), QSizeF(body));
    const auto grown = [&](int spread) {
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-spread, -spread, spread, spread), shape.radius + spread,
                            shape.radius + spread);
        return path;
    };
    painter.fillPath(grown(0), QColor::fromRgbF(0, 0, 0, static_cast<float>(shape.opacity)));
    for (int spread = 1; spread <= shape.blur; ++spread) {
        // Dividing by blur + 1 keeps the outermost ring visible: with blur 6 and power 1 the first
        // ring has 6/7 of the opacity and the sixth 1/7.
        const double fade = std::pow(1 - static_cast<double>(spread) / (shape.blur + 1), shape.fadePower);
        // Cutting out the previous outline keeps the fills from piling up, so a place inside a
        // ring takes that ring's opacity and not a sum.
        painter.fillPath(grown(spread).subtracted(grown(spread - 1)),
                         QColor::fromRgbF(0, 0, 0, static_cast<float>(shape.opacity * fade)));
    }
    return picture;
}

} // namespace

TEST(ShadowPicture, MatchesTheRingsPaintedOneByOne) {
    const struct {
        QSize body;
        ShadowShape shape;
        qreal ratio;
    } cases[] = {
        {{27, 27}, {12, 6, 0.04, 1}, 1},   // a card's corners, stretched over the card
        {{27, 27}, {12, 6, 0.04, 1}, 2},
        {{300, 120}, {8, 14, 0.10, 2}, 1}, // the overview's panel preview
        {{300, 120}, {0, 14, 0.10, 2}, 1.5},
        {{40, 24}, {12, 14, 0.10, 2}, 2},  // a pill: no straight side left and right
    };
    for (const auto& c : cases) {
        const QImage computed = shadowPicture(c.body, c.shape, c.ratio).toImage();
        const QImage painted = paintedRings(c.body, c.shape, c.ratio);
        // Stops the test on a mismatch, because the loop below reads the computed picture at the
        // painted one's coordinates.
        ASSERT_EQ(computed.size(), painted.size());
        EXPECT_EQ(computed.devicePixelRatio(), c.ratio);
        int worst = 0;
        bool black = true;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb pixel = computed.pixel(x, y);
                // Counted in alpha levels of 255; up to 2 levels of difference pass, which leaves
                // room for rounding.
                worst = std::max(worst, std::abs(qAlpha(pixel) - qAlpha(painted.pixel(x, y))));
                black = black && qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
            }
        const std::string what = std::to_string(c.body.width()) + "×" + std::to_string(c.body.height()) + " at " +
                                 std::to_string(c.ratio);
        EXPECT_LE(worst, 2) << what;
        EXPECT_TRUE(black) << what;
    }
}
