/*
 * Draws the ring from an alpha mask: the strokes are rasterised in black, cached, and tinted on
 * each paint by a conic gradient. The animations started by show() and fadeIn() write opacity_,
 * turn_ and sheenOffset_ and then call changed_, and the next paint() or paintSheen() reads those
 * values. hide() stops the animations and puts the values back to rest. The animation callbacks
 * capture this, so the ring has to keep its address and outlive them.
 */
#include "TOVIPanel/GlowRing.h"

#include "TOVIPanel/PanelMotion.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <cmath>

namespace tovi {

namespace {

constexpr double kSheenCrossing = 1.3;  // seconds the band takes to cross
constexpr double kSheenCycle = 3.4;

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A band of `color` between the gradient locations (start, start + 0.3,
// start + 0.6) of the rectangle's width, transparent at both ends.
void paintBand(QPainter& painter, const QRectF& rect, double start, double width, const QColor& color) {
    // Both points share y = 0, so the colour varies only from left to right. With a rectangle from
    // x = 0, 200 wide, start −0.6 and width 0.6 give a band from −120 to 0, just outside the left
    // edge.
    QLinearGradient gradient(rect.left() + rect.width() * start, 0, rect.left() + rect.width() * (start + width), 0);
    QColor clear = color;
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, color);
    gradient.setColorAt(1, clear);
    // The whole rectangle can be filled because a linear gradient repeats its end colours beyond
    // its two points, and both ends here are transparent.
    painter.fillRect(rect, gradient);
}

} // namespace

// The list reads the same in both directions. Its first and last colours match, so the conic
// gradient closes without a seam. The seven entries sit at sixths of the turn: 0, 1/6, 2/6 and so
// on to 1.
const std::vector<QColor>& GlowRing::colors() {
    static const std::vector<QColor> colors{
        QColor::fromRgbF(0.10f, 0.60f, 1.00f), QColor::fromRgbF(0.13f, 0.83f, 0.93f),
        QColor::fromRgbF(0.20f, 0.83f, 0.60f), QColor::fromRgbF(0.98f, 0.75f, 0.14f),
        QColor::fromRgbF(0.20f, 0.83f, 0.60f), QColor::fromRgbF(0.13f, 0.83f, 0.93f),
        QColor::fromRgbF(0.10f, 0.60f, 1.00f),
    };
    return colors;
}

// The strokes share one centre line, so half of each width falls outside the rectangle. The
// widest, 23, reaches 11.5 outwards, and a spread below that would cut the halo at the mask's
// edge.
const std::vector<GlowRing::Stroke>& GlowRing::busyStrokes() {
    static const std::vector<Stroke> strokes{{3, 0.85}, {6, 0.22}, {9, 0.15}, {12, 0.10},
                                             {15, 0.07}, {19, 0.04}, {23, 0.025}};
    return strokes;
}

const std::vector<GlowRing::Stroke>& GlowRing::heroStrokes() {
    static const std::vector<Stroke> strokes{{1.5, 0.95}, {4, 0.20}, {7, 0.11}, {10, 0.05}};
    return strokes;
}

GlowRing::GlowRing(QObject* owner, std::function<void()> changed) : owner_(owner), changed_(std::move(changed)) {}

QRectF GlowRing::frame() const { return rect_.adjusted(-spread_, -spread_, spread_, spread_); }

void GlowRing::show(const QRectF& rect, double radius, double spread, const std::vector<Stroke>& strokes, double period,
                    std::optional<QColor> sheen, bool animated) {
    const bool wasAttached = attached_;
    // Only the size counts, not the position: the mask is drawn in its own coordinates, so a ring
    // that merely moves keeps it.
    const bool reshaped = rect.size() != rect_.size() || radius != radius_ || spread != spread_;
    rect_ = rect;
    radius_ = radius;
    spread_ = spread;
    strokes_ = strokes;
    if (reshaped || !wasAttached) strokesImage_ = QImage();
    if (!sheen) stop(sweep_);
    sheen_ = sheen;
    attached_ = true;

    if (animated && !wasAttached) {
        // Zero before the first tick, so a repaint in between doesn't flash the full ring. Without
        // animation, opacity_ keeps its initial 1 or the 1 that hide() left.
        opacity_ = 0;
        fade_ = animateProgress(owner_, 0.35, easeOut(), [this](double progress) {
            opacity_ = progress;
            changed_();
        });

        auto* spin = new QVariantAnimation(owner_);
        spin->setStartValue(0.0);
        spin->setEndValue(1.0);
        spin->setDuration(static_cast<int>(std::lround(period * 1000)));
        // Loops until hide() stops it. Turn 1 is the same angle as turn 0, so the restart causes
        // no jump.
        spin->setLoopCount(-1);
        QObject::connect(spin, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
            turn_ = value.toDouble();
            changed_();
        });
        spin->start(QAbstractAnimation::DeleteWhenStopped);
        spin_ = spin;

        if (sheen_) {
            // The band crosses in 1.3 s and rests for the rest of each 3.4 s cycle.
            auto* group = new QSequentialAnimationGroup(owner_);
            // The pause lies outside the looping child, so it delays only the first crossing.
            group->addPause(250);
            auto* cycle = new QVariantAnimation(group);
            cycle->setStartValue(0.0);
            // The end value equals the duration in seconds, which makes the linear value the
            // seconds elapsed in the cycle.
            cycle->setEndValue(kSheenCycle);
            cycle->setDuration(static_cast<int>(kSheenCycle * 1000));
            cycle->setLoopCount(-1);
            QObject::connect(cycle, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
                // At 0.65 s the ratio is 0.5 and the offset about 0.5. From 1.3 s on the ratio is
                // held at 1, which keeps the band parked past the right edge until the cycle
                // restarts.
                sheenOffset_ = easeInEaseOut().valueForProgress(std::min(value.toDouble() / kSheenCrossing, 1.0));
                changed_();
            });
            group->addAnimation(cycle);
            group->start(QAbstractAnimation::DeleteWhenStopped);
            sweep_ = group;
        }
    }
    changed_();
}

void GlowRing::fadeIn(double delay) {
    // A fade still running would write opacity_ too and fight with the new one.
    stop(fade_);
    opacity_ = 0;
    auto* group = new QSequentialAnimationGroup(owner_);
    // The delay is in seconds: 0.2 becomes a pause of 200 ms, followed by the 300 ms fade. paint()
    // draws nothing while opacity_ is 0, but the sheen doesn't depend on it.
    group->addPause(static_cast<int>(std::lround(delay * 1000)));
    auto* fade = new QVariantAnimation(group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(300);
    fade->setEasingCurve(easeOut());
    QObject::connect(fade, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        changed_();
    });
    group->addAnimation(fade);
    group->start(QAbstractAnimation::DeleteWhenStopped);
    fade_ = group;
    changed_();
}

void GlowRing::hide() {
    if (!attached_) return;
    stop(fade_);
    stop(spin_);
    stop(sweep_);
    attached_ = false;
    // Full opacity at rest lets a later show() without animation appear at once.
    opacity_ = 1;
    turn_ = 0;
    sheenOffset_ = 0;
    changed_();
}

void GlowRing::stop(QPointer<QAbstractAnimation>& animation) {
    // A fade that has run to its end is deleted by Qt, and the QPointer is then null.
    if (animation) animation->stop();  // deletes it
    animation = nullptr;
}

// Returns the cached mask while the scale matches. A different device pixel ratio rebuilds it, so
// the ring stays sharp. A rectangle of 200×40 with spread 12 at scale 2 has a frame of 224×64 and
// a mask of 448×128 pixels.
const QImage& GlowRing::strokesImage(qreal scale) const {
    if (!strokesImage_.isNull() && strokesScale_ == scale) return strokesImage_;
    const QSizeF size = frame().size();
    strokesImage_ = QImage(static_cast<int>(std::ceil(size.width() * scale)),
                           static_cast<int>(std::ceil(size.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so the path and pen widths below are in logical units.
    strokesImage_.setDevicePixelRatio(scale);
    strokesImage_.fill(Qt::transparent);
    QPainter painter(&strokesImage_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = roundedRect(QRectF(QPointF(spread_, spread_), rect_.size()), radius_);
    // The strokes build up where they overlap: alphas 0.85 and 0.22 together give 1 − 0.15 × 0.78
    // = 0.883. The line is therefore densest at its centre and thins outwards.
    for (const Stroke& stroke : strokes_) {
        QColor black(Qt::black);
        black.setAlphaF(static_cast<float>(stroke.alpha));
        painter.strokePath(path, QPen(black, stroke.width));
    }
    strokesScale_ = scale;
    return strokesImage_;
}

void GlowRing::paint(QPainter& painter) const {
    if (!attached_ || opacity_ <= 0) return;
    // Tinting overwrites the pixels, so it works on a copy and the cached mask stays black.
    QImage ring = strokesImage(painter.device()->devicePixelRatioF()).copy();
    QPainter tint(&ring);
    // SourceIn takes the gradient's colour and multiplies it by the mask's alpha, which keeps the
    // shape of the strokes.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Colour 1 at twelve o'clock at rest; the spin turns it clockwise.
    const QSizeF size = frame().size();
    // Qt measures the angle counter-clockwise from three o'clock, so 90 is the top and subtracting
    // turns clockwise. At turn_ 0.25 the angle is 0, three o'clock.
    QConicalGradient gradient(QPointF(size.width() / 2, size.height() / 2), 90 - 360 * turn_);
    const auto& palette = colors();
    for (size_t i = 0; i < palette.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(palette.size() - 1), palette[i]);
    tint.fillRect(QRectF(QPointF(0, 0), size), gradient);
    // The painter has to release the image before the image is drawn.
    tint.end();
    painter.save();
    // Multiplied rather than set, so an opacity already on the painter still applies.
    painter.setOpacity(painter.opacity() * opacity_);
    painter.drawImage(frame().topLeft(), ring);
    painter.restore();
}

void GlowRing::paintSheen(QPainter& painter) const {
    if (!hasSheen()) return;
    painter.save();
    // Intersecting keeps the caller's clip in force while the rounded corners limit the band.
    painter.setClipPath(roundedRect(rect_, radius_), Qt::IntersectClip);
    // The band's locations move from (−0.6, −0.3, 0) to (1.0, 1.3, 1.6).
    paintBand(painter, rect_, -0.6 + 1.6 * sheenOffset_, 0.6, *sheen_);
    painter.restore();
}

} // namespace tovi
