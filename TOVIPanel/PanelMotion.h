#pragma once

#include <QEasingCurve>
#include <functional>

class QObject;
class QVariantAnimation;

namespace tovi {

// The panel's timing curves.
QEasingCurve easeOut();             // (0, 0)–(0.58, 1)
QEasingCurve easeInEaseOut();       // (0.42, 0)–(0.58, 1)
QEasingCurve transitionCurve();     // (0.2, 0.9)–(0.2, 1.0)
// A spring of damping 22, stiffness 320 and mass 1 over 0.4 s:
// 1 − e^(−11t)(cos ωt + (11/ω) sin ωt), ω = √199.
QEasingCurve springCurve();
constexpr double kSpringSeconds = 0.4;

// An animation of a progress from 0 to 1 over `seconds`, owned by `owner`,
// reporting each value; started at once, deleted when it stops.
QVariantAnimation* animateProgress(QObject* owner, double seconds, const QEasingCurve& curve,
                                   std::function<void(double progress)> update);

} // namespace tovi
