/*
 * Keeps the last press until the next deactivation, which consumes it and compares the time
 * between the two.
 */
#include "TOVICore/Features/CapsLockSourceSwitch.h"

#include <utility>

namespace tovi {

void CapsLockSourceSwitch::pressed(bool asciiBefore, Date at) {
    pressedAt_ = at;
    asciiBeforePress_ = asciiBefore;
}

std::optional<bool> CapsLockSourceSwitch::deactivated(Date at) {
    // Cleared even when the press turns out too old, so a second deactivation gets nothing.
    const auto pressedAt = std::exchange(pressedAt_, std::nullopt);
    if (!pressedAt) return std::nullopt;
    const double elapsed = std::chrono::duration<double>(at - *pressedAt).count();
    if (elapsed < pressToDeactivate) return asciiBeforePress_;
    return std::nullopt;
}

} // namespace tovi
