#pragma once

#include "TOVICore/Support/InputSourceRegistry.h"

#include <string>
#include <vector>

namespace tovi {

// The input method's sources in the input-source registry: the bundle's own
// source and its Simplified-Chinese mode.
struct InputSourceRegistrar {
    static constexpr const char* bundleSourceID = "app.brelt.inputmethod.tovi";
    static constexpr const char* simplifiedModeID = "app.brelt.inputmethod.tovi.hans";

    // The registry at its default place for the current user.
    static InputSourceRegistry registry();
    // The input method's sources; only the enabled ones unless includeAll.
    static std::vector<InputSourceRegistry::Source> sources(bool includeAll);
    // One line on the state of the registration.
    static std::string status();
    // Enables the bundle's source and its mode; whether any was enabled.
    static bool enable();
};

} // namespace tovi
