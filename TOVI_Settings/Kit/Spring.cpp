/*
 * Evaluates a damped spring in closed form; the header's easing curve samples position() over the
 * length settleMilliseconds() gives.
 */
#include "TOVI_Settings/Kit/Spring.h"

#include <cmath>
#include <numbers>

namespace tovi::Spring {

double position(double response, double damping, double seconds) {
    const double omega = 2 * std::numbers::pi / response;
    const double decay = damping * omega;
    // Damping above 1 is treated as critical. Critical damping needs its own formula, as damped
    // would be 0 and divide below.
    if (damping >= 1) return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

int settleMilliseconds(double response, double damping) {
    const double omega = 2 * std::numbers::pi / response;
    // The factor exp(-damping * omega * t) falls to 1/1000 after ln(1000) / (damping * omega):
    // response 0.5 and damping 0.8 give 0.6871 s, rounded up to 688 ms.
    return static_cast<int>(std::ceil(std::log(1000.0) / (std::min(damping, 1.0) * omega) * 1000));
}

} // namespace tovi::Spring
