#pragma once

#include <optional>
#include <string>

namespace tovi {

// Where the outside services live, as address roots (scheme, host, optional
// port and path, no trailing "/"). Each is a setting: an environment variable,
// when set and not empty, replaces the default, so the programs can be pointed
// at a mirror or, in tests, at a loopback server.
struct ServiceRoots {
    // The code-hosting service's web pages: TOVI_GITHUB_URL, else "https://github.com".
    static std::string codeHostingWeb();
    // Its raw file content: TOVI_GITHUB_RAW_URL, else "https://raw.githubusercontent.com".
    static std::string codeHostingRaw();
    // Its REST API: TOVI_GITHUB_API_URL, else "https://api.github.com".
    static std::string codeHostingAPI();
    // The maker's web site, which publishes the vocabulary catalogue:
    // TOVI_SITE_URL. There is no default: nothing is fetched without it.
    static std::optional<std::string> site();
    // The maker's update server: TOVI_UPDATE_URL, else the root the build was
    // configured with (the CMake setting of the same name, empty by default).
    // There is no default: nothing is fetched without it.
    static std::optional<std::string> updateServer();

    // The host part of a root, as written; nothing when it has none.
    static std::optional<std::string> host(const std::string& root);
};

} // namespace tovi
