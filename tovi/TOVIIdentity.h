#pragma once

#include <filesystem>

namespace tovi {

// Where the input method is installed, for the commands that register it.
struct TOVIIdentity {
    // The preferred installation's bundle; without one, the per-user place
    // ("~/Library/Input Methods/TOVI.app") even though nothing is there.
    static std::filesystem::path installedApp();
};

} // namespace tovi
