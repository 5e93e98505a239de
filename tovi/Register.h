#pragma once

#include "tovi/TOVICommand.h"

#include <string>

namespace tovi {

// "tovi register": registers the input method bundle in the input-source
// registry and optionally enables its sources. Touches no workspace and
// always exits 0; the outcome is in its output.
struct Register {
    std::string app;
    bool enable = false;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
