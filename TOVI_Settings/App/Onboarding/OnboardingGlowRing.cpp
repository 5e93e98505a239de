/*
 * Paints a rounded outline in a turning conical gradient over a blurred copy of itself. An endless
 * animation feeds angle_ and asks for a repaint; it runs only while the widget is shown and the
 * system does not reduce motion. The costly blur is made once as a white mask and kept, so each
 * frame only has to colour a copy of it and stroke the sharp outline on top.
 */
#include "TOVI_Settings/App/Onboarding/OnboardingGlowRing.h"

#include "TOVIPanel/ReducedMotion.h"

#include <QConicalGradient>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovi {

OnboardingGlowRing::OnboardingGlowRing(double size, double lineWidth, double blur, QWidget* parent)
    : QWidget(parent), size_(size), lineWidth_(lineWidth), blur_(blur) {
    // The blur reaches about three radii beyond the outline.
    const int side = static_cast<int>(std::ceil(size + 6 * blur));
    // For a size of 100 and a blur of 10 the side is 160, which leaves 30 for the glow on each
    // side of the square.
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 0 and 360 degrees look the same, so the endless loop has no visible jump.
    turning_.setStartValue(0.0);
    turning_.setEndValue(360.0);
    turning_.setDuration(6000);
    turning_.setLoopCount(-1);
    connect(&turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
}

const std::vector<QColor>& OnboardingGlowRing::colors() {
    // The first and last stops are equal, which hides the seam where the gradient closes.
    static const std::vector<QColor> stops{
        QColor::fromRgbF(0.10f, 0.60f, 1.00f), QColor::fromRgbF(0.13f, 0.83f, 0.93f),
        QColor::fromRgbF(0.20f, 0.83f, 0.60f), QColor::fromRgbF(0.98f, 0.75f, 0.14f),
        QColor::fromRgbF(0.20f, 0.83f, 0.60f), QColor::fromRgbF(0.13f, 0.83f, 0.93f),
        QColor::fromRgbF(0.10f, 0.60f, 1.00f),
    };
    return stops;
}

void OnboardingGlowRing::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

QRectF OnboardingGlowRing::square() const {
    return {(width() - size_) / 2, (height() - size_) / 2, size_, size_};
}

QPainterPath OnboardingGlowRing::outline() const {
    // The border lies inside the square, centred on a line half its width in.
    const double inset = lineWidth_ / 2;
    QPainterPath path;
    // The radius shrinks with the inset so that the outer edge of the border keeps cornerRadius.
    // With a size of 100 and a line of 4, the path's radius is 26 - 2 = 24.
    path.addRoundedRect(square().adjusted(inset, inset, -inset, -inset), cornerRadius() - inset,
                        cornerRadius() - inset);
    return path;
}

const QImage& OnboardingGlowRing::glowMask() {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The widget's size is fixed, so in practice a new device pixel ratio is what makes the mask
    // stale.
    if (glowMask_.size() == pixels) return glowMask_;
    QImage sharp(pixels, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    {
        // The block ends this painter before the image is turned into a pixmap.
        QPainter painter(&sharp);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.strokePath(outline(), QPen(Qt::white, lineWidth_));
    }
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(sharp));
    auto* effect = new QGraphicsBlurEffect;
    // Qt's blur radius spans about twice the distance of a Gaussian radius.
    effect->setBlurRadius(2 * blur_ * ratio);
    effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(effect);
    glowMask_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    glowMask_.fill(Qt::transparent);
    QPainter painter(&glowMask_);
    scene.render(&painter, QRectF(glowMask_.rect()), QRectF(0, 0, pixels.width(), pixels.height()));
    painter.end();
    // Set only after rendering: until then the painter works in device pixels, matching the scene
    // one to one.
    glowMask_.setDevicePixelRatio(ratio);
    return glowMask_;
}

void OnboardingGlowRing::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    // Qt's conical gradient runs counter-clockwise: turning its start back
    // moves the colours clockwise.
    QConicalGradient gradient(QRectF(rect()).center(), -angle_);
    const auto& stops = colors();
    for (size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(stops.size() - 1), stops[i]);

    // A copy, so tinting it leaves the cached mask white for the next frame.
    QImage glow = glowMask();
    {
        QPainter tint(&glow);
        // SourceIn keeps the mask's alpha and takes the colour from the gradient.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(rect()), gradient);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.8 * opacity_);
    painter.drawImage(QPointF(0, 0), glow);
    painter.setOpacity(0.9 * opacity_);
    painter.strokePath(outline(), QPen(QBrush(gradient), lineWidth_));
}

void OnboardingGlowRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without motion the ring is still painted, at the angle it last had.
    if (!systemReducesMotion()) turning_.start();
}

void OnboardingGlowRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turning_.stop();
}

} // namespace tovi
