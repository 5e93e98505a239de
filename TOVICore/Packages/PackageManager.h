#pragma once

#include "TOVICore/Packages/DictionaryPackage.h"
#include "TOVICore/Packages/DictionaryRegistry.h"
#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Packages/InstalledPackage.h"
#include "TOVICore/Packages/PackageError.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVICore/Support/Url.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Installs registry packages into a workspace and removes them again. Every
// installation is verified against the registry's SHA-256, unpacked in a private
// staging folder, copied in with displaced files kept, and recorded in
// "tovi/packages/<id>.json". Callers keep two operations from running on one
// workspace at once (the tool holds the workspace lock).
class PackageManager {
public:
    // The whole body of a GET for the address; fails on a status outside 200-299.
    using Fetch = std::function<std::string(const Url&)>;
    using DownloadFile = std::function<HTTPFileResult(const HTTPRequest&)>;
    using Progress = std::function<void(const std::string&)>;

    struct RemovalResult {
        std::vector<std::string> removed;
        std::vector<std::string> kept;
    };

    // Without a fetch function, downloads stream to a file through the core's
    // HTTP client; with one, they go through it.
    PackageManager(TOVIPaths paths, DictionaryRegistry registry, std::optional<Fetch> fetch = std::nullopt);
    PackageManager(TOVIPaths paths, DictionaryRegistry registry, DownloadFile download);

    TOVIPaths paths;
    DictionaryRegistry registry;
    DownloadFile downloadFile;
    CodeHostingRoots codeHosting;

    const Fetch& fetch() const { return fetch_; }
    bool usesInjectedFetch() const { return usesInjectedFetch_; }
    // Replaces the data download and sends downloads through it from now on.
    void setFetch(Fetch fetch);

    // The core's HTTP client, and a file URL's local file (the shipped schema
    // packages are addressed so).
    static std::string defaultFetch(const Url& url);
    static HTTPFileResult defaultDownloadFile(const HTTPRequest& request);

    // Manifests.
    std::filesystem::path manifestURL(const std::string& id) const;
    std::optional<InstalledPackage> installed(const std::string& id) const;
    std::vector<InstalledPackage> installedPackages() const;
    static std::string encodeManifest(const InstalledPackage& record);
    static std::optional<InstalledPackage> decodeManifest(std::string_view text);
    // Names never taken from a package and never searched for content.
    static const std::set<std::string>& protectedNames();

    // Download and verification.
    std::filesystem::path download(const DictionaryPackage& package, const Progress& progress = {}) const;
    // Lower-case hexadecimal SHA-256; the file is read in 1 MiB chunks.
    static std::string sha256OfFile(const std::filesystem::path& file);
    static std::string sha256OfData(std::string_view data);
    static void verify(const DictionaryPackage& package, const std::filesystem::path& payload);
    static void verifyModelSize(const DictionaryPackage& package, uint64_t actual);

    // Installation and removal. A package is installed together with the
    // packages it requires that are not installed yet, in one operation: they
    // are all downloaded and unpacked first, and a failure while copying, or
    // Ctrl-C, takes back the files of all of them.
    InstalledPackage install(const std::string& id, const Progress& progress = {}) const;
    // The package from a file on disk; what it requires is downloaded.
    InstalledPackage install(const DictionaryPackage& package, const std::filesystem::path& archive,
                             const Progress& progress = {}) const;
    // The records of the required packages installed first, then the package's.
    // Without an archive the package is downloaded too.
    std::vector<InstalledPackage> installWithRequirements(const std::string& id,
                                                          const std::optional<std::filesystem::path>& archive = {},
                                                          const Progress& progress = {}) const;
    std::vector<InstalledPackage> installWithRequirements(const DictionaryPackage& package,
                                                          const std::optional<std::filesystem::path>& archive,
                                                          const Progress& progress = {}) const;
    // The packages the package requires, directly or through others, that are
    // not installed, each after the ones it requires. Throws unknownPackage for
    // a requirement the registry lacks.
    std::vector<DictionaryPackage> missingRequirements(const DictionaryPackage& package) const;
    // The installed packages whose registry entry requires the package.
    std::vector<DictionaryPackage> installedDependents(const std::string& id) const;
    // Refuses (PackageError::requiredBy) a package an installed package requires.
    RemovalResult uninstall(const std::string& id) const;
    std::set<std::string> filesOwnedByOtherPackages(const std::string& id) const;
    // Throws PackageError::extractionFailed when the address's folder lies
    // outside the user data directory or the address is a symbolic link.
    void ensureInsideWorkspace(const std::filesystem::path& address) const;
    static std::filesystem::path contentRoot(const std::filesystem::path& folder);
    static std::vector<std::string> installableFiles(const std::filesystem::path& root);
    // Unpacks the regular files and folders of a zip archive below `folder`.
    static void unzip(const std::filesystem::path& archive, const std::filesystem::path& folder);

    // Limits of unzip against archives that unpack without end.
    static constexpr uint64_t maxArchiveEntries = 100'000;
    static constexpr uint64_t maxArchiveBytes = 4ull << 30;

private:
    struct Installation;  // one package on its way in
    Installation stage(const DictionaryPackage& package, const std::filesystem::path& archive,
                       const Progress& progress) const;
    void copyIn(Installation& installation, const Progress& progress) const;
    const std::filesystem::path& backupFolder(Installation& installation) const;
    InstalledPackage record(Installation& installation) const;
    // Deletes what the installations copied and moves back what they displaced,
    // the last installation first; failures are ignored.
    static void rollBack(const std::vector<Installation>& installations);

    Fetch fetch_;
    bool usesInjectedFetch_ = false;
};

} // namespace tovi
