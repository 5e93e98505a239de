/*
 * Builds the easing curves and starts progress animations that hand each value to a callback. The
 * Bézier curves run from (0, 0) to (1, 1) with the given control points, while the spring is
 * computed by a function.
 */
#include "TOVIPanel/PanelMotion.h"

#include <QPointF>
#include <QVariantAnimation>
#include <cmath>

namespace tovi {

namespace {

QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// Scales progress to seconds, so the curve fits an animation lasting kSpringSeconds. It overshoots
// to about 1.09 near t = 0.22 and is about 0.996 at the end, so users must accept values above 1.
qreal spring(qreal progress) {
    const double omega = std::sqrt(199.0);
    const double t = progress * kSpringSeconds;
    return 1 - std::exp(-11 * t) * (std::cos(omega * t) + 11 / omega * std::sin(omega * t));
}

} // namespace

QEasingCurve easeOut() { return bezier({0, 0}, {0.58, 1}); }

QEasingCurve easeInEaseOut() { return bezier({0.42, 0}, {0.58, 1}); }

QEasingCurve transitionCurve() { return bezier({0.2, 0.9}, {0.2, 1.0}); }

QEasingCurve springCurve() {
    QEasingCurve curve;
    curve.setCustomType(spring);
    return curve;
}

QVariantAnimation* animateProgress(QObject* owner, double seconds, const QEasingCurve& curve,
                                   std::function<void(double progress)> update) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    animation->setEasingCurve(curve);
    // The connection lasts as long as the animation, so whatever update captures must live that
    // long.
    QObject::connect(animation, &QVariantAnimation::valueChanged,
                     [update = std::move(update)](const QVariant& value) { update(value.toDouble()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace tovi
