/*
 * Resolves the base address of each outside service from the environment at every call, with
 * nothing cached. Trailing slashes are cut so that callers can append a path beginning with "/".
 */
#include "TOVICore/Support/ServiceRoots.h"

#include "TOVICore/Support/Url.h"

#include <cstdlib>

namespace tovi {

namespace {

std::optional<std::string> setting(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, so the caller's default applies.
    if (!value || !*value) return std::nullopt;
    std::string root(value);
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

} // namespace

std::string ServiceRoots::codeHostingWeb() { return setting("TOVI_GITHUB_URL").value_or("https://github.com"); }

std::string ServiceRoots::codeHostingRaw() {
    return setting("TOVI_GITHUB_RAW_URL").value_or("https://raw.githubusercontent.com");
}

std::string ServiceRoots::codeHostingAPI() { return setting("TOVI_GITHUB_API_URL").value_or("https://api.github.com"); }

std::optional<std::string> ServiceRoots::site() { return setting("TOVI_SITE_URL"); }

std::optional<std::string> ServiceRoots::updateServer() {
    // The environment wins over the root compiled into the build.
    if (auto root = setting("TOVI_UPDATE_URL")) return root;
    std::string root = TOVI_BUILD_UPDATE_URL;
    while (!root.empty() && root.back() == '/') root.pop_back();
    // Tested after trimming, so a build root of just "/" also counts as none.
    if (root.empty()) return std::nullopt;
    return root;
}

std::optional<std::string> ServiceRoots::host(const std::string& root) {
    const auto url = Url::parse(root);
    return url ? url->host() : std::nullopt;
}

} // namespace tovi
