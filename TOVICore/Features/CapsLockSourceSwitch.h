#pragma once

#include "TOVICore/Support/DateFormats.h"

#include <optional>

namespace tovi {

// Caps Lock that switches input sources turns the input method off right after
// the press; the ASCII state from before the press is handed back then, so the
// next activation can restore it.
class CapsLockSourceSwitch {
public:
    static constexpr double pressToDeactivate = 0.3;  // seconds

    void pressed(bool asciiBefore, Date at);
    // The state from before the last press when that press came less than
    // `pressToDeactivate` earlier. Every press is answered once at most.
    std::optional<bool> deactivated(Date at);

    bool operator==(const CapsLockSourceSwitch&) const = default;

private:
    std::optional<Date> pressedAt_;
    bool asciiBeforePress_ = false;
};

} // namespace tovi
