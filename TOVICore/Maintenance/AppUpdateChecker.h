#pragma once

#include "TOVICore/Maintenance/AppRelease.h"
#include "TOVICore/Maintenance/AppUpdateError.h"
#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovi {

// Looks up the newest release on the maker's update server, accepting a release
// manifest only when its detached Ed25519 signature verifies, records the
// outcome in the update state, and downloads a release's installer, proven by
// the manifest's SHA-256.
class AppUpdateChecker {
public:
    using Fetch = std::function<HTTPDataResult(const HTTPRequest&)>;
    using Stream = std::function<HTTPResponse(const HTTPRequest&, const HTTPClient::ResponseHandler&,
                                              const HTTPClient::BodyHandler&)>;

    static constexpr const char* product = "tovi";
    // Installers are hashed, written and reported in chunks of this size.
    static constexpr size_t transferUnit = 65'536;

    // Without an address each check fetches the manifest of the channel stored
    // in the update state; with one, always that address.
    explicit AppUpdateChecker(std::optional<Url> manifestURL = std::nullopt, Fetch fetch = &HTTPClient::data,
                              Stream stream = &HTTPClient::stream);

    Fetch fetch;    // manifests and signatures
    Stream stream;  // installers

    const std::optional<Url>& manifestURL() const { return manifestURL_; }

    // The update server's root (TOVI_UPDATE_URL or the build's setting).
    static std::optional<Url> downloadBase();
    // Base64 of the 32-byte Ed25519 key manifests are verified with:
    // TOVI_UPDATE_PUBLIC_KEY, else the build's setting; empty when neither is set.
    static std::string manifestPublicKey();
    // The maker's developer team identifier (the build's TOVI_TEAM_ID).
    static const std::string& teamID();
    // "tovi/latest.json" or "tovi/latest-beta.json" under the update server.
    static std::optional<Url> manifestURL(bool receiveBeta);

    // The verified release of manifestURL().
    AppRelease fetchLatest() const;
    // Fetches and judges the newest release, records the time and the release
    // in the update state and returns the release to offer. Nothing is written
    // when the fetch fails or the channel was switched meanwhile.
    std::optional<AppRelease> check(const TOVIPaths& paths, const AppVersion& current, Date now) const;

    // Downloads the release's installer into "tovi/cache/updates/" and returns
    // its path; a cached copy with the manifest's digest is returned at once.
    // `progress` gets the fraction after every full chunk and 1.0 at the end.
    std::filesystem::path download(const AppRelease& release, const TOVIPaths& paths,
                                   std::function<void(double)> progress = {}) const;

    static std::filesystem::path downloadFolder(const TOVIPaths& paths) { return paths.cacheDir() / "updates"; }
    // Lower-case hexadecimal SHA-256 of a file.
    static std::string sha256(const std::filesystem::path& file);
    // Returns only when the installer package is signed by the maker's team;
    // throws AppUpdateError::untrustedPackage otherwise.
    static void verifySignature(const std::filesystem::path& package);
    // Whether the signature checker's report describes a trusted package.
    static bool isTrusted(const std::string& pkgutilOutput);

private:
    std::string request(const Url& url) const;
    AppRelease fetchLatest(const Url& url) const;

    std::optional<Url> manifestURL_;
    std::string verificationKey_;
    bool usesStoredChannel_;
};

} // namespace tovi
