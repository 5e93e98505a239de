#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

namespace tovi::Spring {

// A damped spring released from rest at 0 towards 1, after `seconds`: its
// response is the period of the undamped spring, its damping the fraction of
// critical damping (below 1 it overshoots a little).
double position(double response, double damping, double seconds);

// How long the spring takes to settle within a thousandth of its target.
int settleMilliseconds(double response, double damping);

// The spring as an easing curve over settleMilliseconds(); the curve ends at 1
// exactly. Custom easing curves take a plain function, hence the parameters
// as template arguments.
template <double Response, double Damping>
QEasingCurve curve() {
    QEasingCurve easing;
    easing.setCustomType([](qreal progress) -> qreal {
        if (progress >= 1) return 1;
        return position(Response, Damping, progress * settleMilliseconds(Response, Damping) / 1000.0);
    });
    return easing;
}

// Gives the animation the spring's curve and duration.
template <double Response, double Damping>
void apply(QVariantAnimation& animation) {
    animation.setEasingCurve(curve<Response, Damping>());
    animation.setDuration(settleMilliseconds(Response, Damping));
}

// The spring, or where motion is reduced a plain ease-out of that length.
template <double Response, double Damping>
void applyUnlessReduced(QVariantAnimation& animation, bool reduceMotion, int reducedMilliseconds) {
    if (reduceMotion) {
        animation.setDuration(reducedMilliseconds);
        animation.setEasingCurve(QEasingCurve::OutCubic);
    } else {
        apply<Response, Damping>(animation);
    }
}

// A new animation moving so, for the transitions that take it over.
template <double Response, double Damping>
QVariantAnimation* animation(bool reduceMotion, int reducedMilliseconds) {
    auto* motion = new QVariantAnimation;
    applyUnlessReduced<Response, Damping>(*motion, reduceMotion, reducedMilliseconds);
    return motion;
}

} // namespace tovi::Spring
