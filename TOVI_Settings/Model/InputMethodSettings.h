#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovi {

// The desktop's own settings in which an input method is added: the first that
// is installed of GNOME's keyboard settings, the input-method framework's
// configuration tool (Fcitx 5, Fcitx) and its setup program (IBus).
struct InputMethodSettings {
    enum class Kind { gnome, fcitx5, fcitx, ibus };

    Kind kind;
    std::string program;  // found on PATH
    std::vector<std::string> arguments;

    // Nothing when none of them is installed.
    static std::optional<InputMethodSettings> find();
    // Starts the program on its own; false when it could not be started.
    bool open() const;
};

} // namespace tovi
