#pragma once

#include <string>

namespace tovi {

// A copy of a librime session's status.
struct RimeStatusSnapshot {
    std::string schemaID;
    std::string schemaName;
    bool isDisabled = false;
    bool isComposing = false;
    bool isASCIIMode = false;
    bool isFullShape = false;
    bool isSimplified = false;
    bool isTraditional = false;
    bool isASCIIPunct = false;

    bool operator==(const RimeStatusSnapshot&) const = default;
};

} // namespace tovi
