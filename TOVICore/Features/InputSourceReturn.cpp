/*
 * Accepts the bundle identifier itself or a dotted extension of it, so
 * "app.brelt.inputmethod.tovix" doesn't match.
 */
#include "TOVICore/Features/InputSourceReturn.h"

namespace tovi::InputSourceReturn {

bool isTOVI(std::string_view inputSourceID) {
    if (!inputSourceID.starts_with(bundleID)) return false;
    return inputSourceID.size() == bundleID.size() || inputSourceID[bundleID.size()] == '.';
}

} // namespace tovi::InputSourceReturn
