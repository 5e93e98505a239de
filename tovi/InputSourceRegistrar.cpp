/*
 * Reads and changes the state of the input method's two sources, the bundle's own and its mode, in
 * the current user's registry. Listing, status and enabling each open the registry anew at its
 * default place, so nothing is cached between calls.
 */
#include "tovi/InputSourceRegistrar.h"

#include "TOVICore/Workspace/TOVIPaths.h"

#include <algorithm>
#include <optional>

namespace tovi {

using Source = InputSourceRegistry::Source;

namespace {

// Whether the source is enabled; nothing when it is not listed.
std::optional<bool> isEnabled(const std::vector<Source>& sources, const std::string& id) {
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const Source& s) { return s.id == id; });
    if (source == sources.end()) return std::nullopt;
    return source->enabled;
}

} // namespace

InputSourceRegistry InputSourceRegistrar::registry() {
    return InputSourceRegistry(InputSourceRegistry::defaultURL(TOVIPaths::homeDirectory()));
}

std::vector<Source> InputSourceRegistrar::sources(bool includeAll) {
    return registry().list(bundleSourceID, includeAll);
}

std::string InputSourceRegistrar::status() {
    // Disabled sources are included, as otherwise a registered but disabled input method would
    // look unregistered.
    const std::vector<Source> all = sources(true);
    if (all.empty()) return "not registered (run `tovi register`)";
    // A mode that isn't listed counts as not enabled.
    if (!isEnabled(all, simplifiedModeID).value_or(false))
        return "registered (enable it in System Settings › Keyboard › Input Sources)";
    // Here a missing entry counts as enabled: with the mode enabled, only a bundle source that is
    // listed and disabled leads to "pending".
    if (isEnabled(all, bundleSourceID).value_or(true)) return "registered, enabled";
    return "registered, pending (log out and back in once so the system lists TOVI)";
}

bool InputSourceRegistrar::enable() {
    InputSourceRegistry sourceRegistry = registry();
    bool enabled = false;
    for (const Source& source : sourceRegistry.list(bundleSourceID, true))
        if (source.id == simplifiedModeID || source.id == bundleSourceID)
            enabled = sourceRegistry.enable(source.id) == InputSourceRegistry::ok || enabled;
    return enabled;
}

} // namespace tovi
