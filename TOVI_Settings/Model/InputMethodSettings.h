#pragma once

#include "TOVICore/Support/RimeFrontend.h"

#include <optional>
#include <string>
#include <vector>

namespace tovi {

// The settings in which the user adds input methods to the framework that
// runs: Fcitx 5's configuration tool; for IBus, GNOME's keyboard settings on
// GNOME (whose input sources decide IBus's engines there), else IBus's own
// preferences.
struct InputMethodSettings {
    enum class Kind { gnome, fcitx5, ibus };

    Kind kind;
    std::string program;  // found on PATH
    std::vector<std::string> arguments;

    // Which of them serves the framework on this desktop, installed or not.
    static Kind kindFor(RimeFrontend::Kind framework);
    // Nothing when that program is not installed.
    static std::optional<InputMethodSettings> find(RimeFrontend::Kind framework);
    // Starts the program on its own; false when it could not be started.
    bool open() const;
};

} // namespace tovi
