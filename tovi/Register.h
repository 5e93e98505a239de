#pragma once

#include "tovi/TOVICommand.h"

namespace tovi {

// "tovi register": on this platform the input method is the desktop's RIME
// frontend, so nothing is registered; the command reports the frontend found
// and, with --enable, adds the RIME engine to the running framework's input
// methods. Touches no workspace and always exits 0; the outcome is in its output.
struct Register {
    bool enable = false;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
