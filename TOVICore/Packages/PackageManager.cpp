/*
 * Installs, lists and removes packages in the user data folder, keeping one JSON manifest for each
 * as the record of what it put there. An install finds the missing requirements, downloads each
 * package into a cache checked by SHA-256, unpacks it into a staging folder, copies the files in
 * and finally writes the manifests. That order matters: the workspace is untouched until every
 * package is staged, and a failed copy undoes the copies of all of them. The digests in the
 * manifests later tell a package's own files from ones the user has changed.
 */
#include "TOVICore/Packages/PackageManager.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/ZipArchive.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace tovi {

namespace fs = std::filesystem;

namespace {

bool contains(std::string_view text, std::string_view fragment) { return text.find(fragment) != std::string_view::npos; }

// A package id names its manifest file, so an id that could name another place
// is taken for one that isn't there.
bool isUsableID(std::string_view id) {
    // The NUL needs an explicit length of 1: as a plain literal it would become an empty fragment,
    // which is found in every text, and every id would be refused.
    return !contains(id, "/") && !contains(id, std::string_view("\0", 1)) && !contains(id, "..");
}

// An empty name is refused too, because joined to a folder it would name the folder itself.
bool isUsableFileName(std::string_view name) {
    return !name.empty() && !contains(name, "/") && !contains(name, "..") &&
           !contains(name, std::string_view("\0", 1));
}

// A manifest path that stays below the folder it is joined to.
bool isPlainRelativePath(std::string_view path) {
    // Only a whole segment of ".." is refused below, so "a..b/c" passes while "a/../b" doesn't.
    if (path.empty() || path.front() == '/' || contains(path, std::string_view("\0", 1))) return false;
    const auto parts = pathSegments(path);
    return std::none_of(parts.begin(), parts.end(), [](const std::string& part) { return part == ".."; });
}

// Goes by the extension in any case, not by the content, so "A.ZIP" counts as an archive.
bool isZipFile(const fs::path& file) { return lowercasedASCII(file.extension().string()) == ".zip"; }

// Makes a prefix test respect folder borders: "/u/data2/" doesn't start with "/u/data/", though
// "/u/data2" does start with "/u/data".
std::string withTrailingSlash(const fs::path& path) {
    std::string text = path.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// Follows symbolic links in the part of the path that exists and keeps the rest as written, so it
// also works for folders not yet made. If that fails, the path is only tidied as text.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path).lexically_normal() : result;
}

// Removes the path (a folder with its contents) when the scope ends.
class RemovedAtExit {
public:
    // Copying is deleted so that one object alone answers for the path; where several holders are
    // needed, the object sits behind a shared pointer.
    explicit RemovedAtExit(fs::path path) : path_(std::move(path)) {}
    ~RemovedAtExit() {
        // The error is swallowed because a destructor that throws while another exception is under
        // way would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RemovedAtExit(const RemovedAtExit&) = delete;
    RemovedAtExit& operator=(const RemovedAtExit&) = delete;

private:
    fs::path path_;
};

// The file a file URL names, which must be a regular file (a FIFO or a device
// is never opened).
fs::path localFile(const Url& url) {
    const fs::path path = url.percentDecodedPath();
    std::error_code error;
    // This follows symbolic links, so a link to a regular file is accepted.
    const fs::file_status status = fs::status(path, error);
    if (error) throw PackageError::downloadFailed(path.string() + ": " + error.message());
    if (!fs::is_regular_file(status)) throw PackageError::downloadFailed(path.string() + ": not a regular file");
    return path;
}

// A file URL's file copied into the temporary directory, as a download leaves
// its body; there is no HTTP status.
HTTPFileResult copyLocalFile(const Url& url) {
    // Works on a copy because download moves the result into the cache and removes what is left at
    // that path, which must not happen to the user's own file.
    const fs::path source = localFile(url);
    const fs::path copy = fs::temp_directory_path() / ("tovi-download-" + randomUUIDString());
    copyFile(source, copy);
    return {.file = copy, .response = {}};
}

// A file moved out of the way of an installed one: where it stood and where it is now. With
// scratch set, it was an untouched file of the package's previous installation, needed only for a
// rollback and deleted once the copying has succeeded.
struct Displaced {
    fs::path original;
    fs::path backup;
    bool scratch;
};

} // namespace

// Moving the function out of fetch leaves the optional engaged, so has_value still tells whether
// the caller gave one.
PackageManager::PackageManager(TOVIPaths paths, DictionaryRegistry registry, std::optional<Fetch> fetch)
    : paths(std::move(paths)), registry(std::move(registry)), downloadFile(&PackageManager::defaultDownloadFile),
      fetch_(fetch ? std::move(*fetch) : Fetch(&PackageManager::defaultFetch)),
      usesInjectedFetch_(fetch.has_value()) {}

PackageManager::PackageManager(TOVIPaths paths, DictionaryRegistry registry, DownloadFile download)
    : paths(std::move(paths)), registry(std::move(registry)), downloadFile(std::move(download)),
      fetch_(&PackageManager::defaultFetch) {}

// Besides replacing the function, this switches download to its in-memory branch, so downloadFile
// is no longer used there.
void PackageManager::setFetch(Fetch fetch) {
    fetch_ = std::move(fetch);
    usesInjectedFetch_ = true;
}

std::string PackageManager::defaultFetch(const Url& url) {
    if (url.scheme() == "file") {
        const fs::path file = localFile(url);
        auto bytes = readFileIfPresent(file);
        if (!bytes) throw PackageError::downloadFailed(file.string() + ": could not be read");
        return std::move(*bytes);
    }
    // The whole body is held in memory, and any status outside 200 to 299 becomes an error rather
    // than content.
    HTTPDataResult result = HTTPClient::data(HTTPRequest(url));
    const int status = result.response.status;
    if (status < 200 || status > 299)
        throw PackageError::downloadFailed("HTTP " + std::to_string(status) + " for " + url.absoluteString());
    return std::move(result.body);
}

// The HTTP status is passed on unchecked; download judges it.
HTTPFileResult PackageManager::defaultDownloadFile(const HTTPRequest& request) {
    if (request.url.scheme() == "file") return copyLocalFile(request.url);
    return HTTPClient::download(request);
}

// MARK: Manifests

fs::path PackageManager::manifestURL(const std::string& id) const { return paths.packagesDir() / (id + ".json"); }

// An unusable id, an absent manifest and one that can't be decoded all give the same answer: not
// installed.
std::optional<InstalledPackage> PackageManager::installed(const std::string& id) const {
    if (!isUsableID(id)) return std::nullopt;
    const auto text = readFileIfPresent(manifestURL(id));
    return text ? decodeManifest(*text) : std::nullopt;
}

std::vector<InstalledPackage> PackageManager::installedPackages() const {
    std::vector<std::string> names;
    std::error_code error;
    // A missing packages folder sets error and ends the loop at once, which gives an empty list.
    for (fs::directory_iterator it(paths.packagesDir(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".json")) names.push_back(name);
    }
    // Directory order is unspecified, so sorting makes the result the same from run to run. The 5
    // below is the length of ".json": "luna.json" is looked up as "luna".
    std::sort(names.begin(), names.end());
    std::vector<InstalledPackage> records;
    for (const std::string& name : names)
        if (auto record = installed(name.substr(0, name.size() - 5))) records.push_back(std::move(*record));
    return records;
}

std::string PackageManager::encodeManifest(const InstalledPackage& record) { return encodeJSON(record.toJSON()); }

std::optional<InstalledPackage> PackageManager::decodeManifest(std::string_view text) {
    // The last argument turns parse exceptions off, so broken text gives a discarded value
    // instead.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return InstalledPackage::fromJSON(json);
}

// Names that no package may install, at any depth. They are also ignored when contentRoot looks
// for a single wrapping folder.
const std::set<std::string>& PackageManager::protectedNames() {
    static const std::set<std::string> names{"installation.yaml", "user.yaml", "build",    "sync",
                                             ".git",              ".github",   "__MACOSX", ".DS_Store"};
    return names;
}

// MARK: Download and verification

fs::path PackageManager::download(const DictionaryPackage& package, const Progress& progress) const {
    const auto report = [&](const std::string& text) {
        if (progress) progress(text);
    };
    const auto request = package.source.downloadRequest(codeHosting);
    if (!request) throw PackageError::noDownloadURL(package.id);
    fs::create_directories(paths.cacheDir());
    const std::string name = package.source.filename.value_or(request->url.lastPathComponent());
    if (!isUsableFileName(name)) throw PackageError::downloadFailed("invalid file name " + name);
    // The digest prefix keeps versions with the same file name apart: a digest starting
    // "0123456789abcdef" and the name "luna.zip" give "0123456789abcdef-luna.zip". The name comes
    // last so that the extension survives, because stage decides by it whether to unzip.
    const fs::path cacheFile = paths.cacheDir() / (package.sha256.substr(0, 16) + "-" + name);

    if (itemExists(cacheFile)) {
        try {
            // A cached file is checked like a fresh one, so an altered copy is never returned. A
            // failed check is no error for the caller, just a reason to download.
            verify(package, cacheFile);
            report("using cached " + name);
            return cacheFile;
        } catch (const std::exception&) {
            // A stale or damaged copy: download it again.
        }
    }
    report("downloading " + request->url.absoluteString());

    // A refused redirect said in the package's words.
    const auto refused = [&](const std::string& address) {
        return PackageError::downloadFailed(request->url.absoluteString() + " redirected to the unencrypted address " +
                                            address + "; not followed");
    };
    if (usesInjectedFetch_) {
        const std::string bytes = refusingInsecureRedirects([&] { return fetch_(request->url); }, refused);
        // The bytes are checked before they are written, so a rejected download never reaches the
        // cache.
        const std::string actual = sha256OfData(bytes);
        if (actual != package.sha256) throw PackageError::checksumMismatch(package.sha256, actual);
        verifyModelSize(package, bytes.size());
        writeFileAtomically(cacheFile, bytes);
        return cacheFile;
    }

    const HTTPFileResult result = refusingInsecureRedirects([&] { return downloadFile(*request); }, refused);
    // Cleans up when a check below throws. After a successful move nothing is left at this path
    // and the removal does nothing.
    const RemovedAtExit temporary(result.file);
    const int status = result.response.status;
    // Status 0 marks the copy of a file URL, which has no HTTP status to judge.
    if (status != 0 && (status < 200 || status > 299))
        throw PackageError::downloadFailed("HTTP " + std::to_string(status) + " for " +
                                           request->url.absoluteString());
    verify(package, result.file);
    // A cached copy that failed its check above may still be in the way of the move.
    if (itemExists(cacheFile)) fs::remove(cacheFile);
    moveItem(result.file, cacheFile);
    return cacheFile;
}

std::string PackageManager::sha256OfFile(const fs::path& file) { return SHA256::ofFile(file); }

std::string PackageManager::sha256OfData(std::string_view data) { return SHA256::ofData(data); }

// Throws on any difference and returns quietly otherwise. The digest is compared as text, so the
// registry's must be written in the same form as the computed one.
void PackageManager::verify(const DictionaryPackage& package, const fs::path& payload) {
    const std::string actual = sha256OfFile(payload);
    if (actual != package.sha256) throw PackageError::checksumMismatch(package.sha256, actual);
    if (package.kind == DictionaryPackage::Kind::model) verifyModelSize(package, fs::file_size(payload));
}

void PackageManager::verifyModelSize(const DictionaryPackage& package, uint64_t actual) {
    if (package.kind != DictionaryPackage::Kind::model || !package.size) return;
    // A negative size must be caught before the cast, which would turn -1 into
    // 18446744073709551615.
    if (*package.size < 0 || static_cast<uint64_t>(*package.size) != actual)
        throw PackageError::downloadFailed("model size mismatch: expected " + std::to_string(*package.size) +
                                           ", got " + std::to_string(actual));
}

// MARK: Installation and removal

// One package on its way in: unpacked into its staging folder, then copied
// into the workspace (with what it displaced noted, so that it can be undone),
// then recorded.
struct PackageManager::Installation {
    DictionaryPackage package;
    // Shared so that the struct can be moved and copied within a vector; the staging folder goes
    // with the last holder. It has to outlive copyIn, since root lies in that folder.
    std::shared_ptr<const RemovedAtExit> stagingRemoval;
    fs::path root;
    std::vector<std::string> files;
    // What was installed under this id before, read before any file changes. It decides what
    // counts as unchanged in copyIn and what is cleared away in record.
    std::optional<InstalledPackage> previous;
    Date now;
    fs::path backupFolder;
    std::vector<Displaced> displaced;
    std::vector<fs::path> copied;
    std::map<std::string, std::string> newFiles;
};

// Undoes copyIn for all packages, last one first, because a later package may have displaced a
// file that an earlier one had just copied. If A displaced the user's x and B then displaced A's
// x, undoing B brings back A's x, and undoing A removes it and restores the user's.
void PackageManager::rollBack(const std::vector<Installation>& installations) {
    std::error_code ignored;
    for (auto installation = installations.rbegin(); installation != installations.rend(); ++installation) {
        // The copies go first, so that the original places are free for the files moved back. One
        // failure doesn't stop the rest.
        for (const fs::path& file : installation->copied) fs::remove(file, ignored);
        for (auto it = installation->displaced.rbegin(); it != installation->displaced.rend(); ++it) {
            try {
                moveItem(it->backup, it->original);
            } catch (const std::exception&) {
            }
        }
    }
}

std::vector<DictionaryPackage> PackageManager::missingRequirements(const DictionaryPackage& package) const {
    std::vector<DictionaryPackage> missing;
    // Starting with the package itself keeps a circle of requirements from listing it as its own
    // requirement.
    std::set<std::string> visited{package.id};
    // Depth first, so that each package comes after the ones it requires.
    const std::function<void(const DictionaryPackage&)> visit = [&](const DictionaryPackage& dependent) {
        for (const std::string& id : dependent.requires_) {
            // An id already seen is skipped, which ends circles and lists a shared requirement
            // once.
            if (!visited.insert(id).second) continue;
            const auto required = isUsableID(id) ? registry.package(id) : std::nullopt;
            if (!required) throw PackageError::unknownPackage(id);
            // Installed requirements are visited as well, since something they require may be
            // missing. If A requires B and B requires C, with none installed, the result is C, B.
            visit(*required);
            if (!installed(id)) missing.push_back(*required);
        }
    };
    visit(package);
    return missing;
}

InstalledPackage PackageManager::install(const std::string& id, const Progress& progress) const {
    // The requested package is staged last and so recorded last, and it is always there, so back
    // is never called on an empty vector.
    return installWithRequirements(id, std::nullopt, progress).back();
}

// The given archive serves this package alone; missing requirements are still downloaded.
InstalledPackage PackageManager::install(const DictionaryPackage& package, const fs::path& archive,
                                         const Progress& progress) const {
    return installWithRequirements(package, archive, progress).back();
}

std::vector<InstalledPackage> PackageManager::installWithRequirements(const std::string& id,
                                                                      const std::optional<fs::path>& archive,
                                                                      const Progress& progress) const {
    const auto package = isUsableID(id) ? registry.package(id) : std::nullopt;
    if (!package) throw PackageError::unknownPackage(id);
    return installWithRequirements(*package, archive, progress);
}

std::vector<InstalledPackage> PackageManager::installWithRequirements(const DictionaryPackage& package,
                                                                      const std::optional<fs::path>& archive,
                                                                      const Progress& progress) const {
    const auto report = [&](const std::string& text) {
        if (progress) progress(text);
    };
    if (!isUsableID(package.id)) throw PackageError::unknownPackage(package.id);
    const std::vector<DictionaryPackage> requirements = missingRequirements(package);

    // Everything is downloaded and unpacked before the first file is copied.
    std::vector<Installation> installations;
    for (const DictionaryPackage& required : requirements) {
        report("installing " + required.id + ", which " + package.id + " requires");
        installations.push_back(stage(required, download(required, progress), progress));
    }
    installations.push_back(stage(package, archive ? *archive : download(package, progress), progress));

    // One rollback for all of them: a failure, or Ctrl-C, leaves the workspace as it was.
    try {
        // Requirements are copied before the package that needs them. The catch takes every
        // exception type and rethrows the same one, so the caller still sees the original cause.
        for (Installation& installation : installations) copyIn(installation, progress);
    } catch (...) {
        rollBack(installations);
        throw;
    }

    std::vector<InstalledPackage> records;
    // The order matters here too: a requirement's manifest is on disk before its dependent is
    // recorded, so a file that has moved from the dependent to the requirement counts as owned and
    // isn't cleared away.
    for (Installation& installation : installations) records.push_back(record(installation));
    return records;
}

PackageManager::Installation PackageManager::stage(const DictionaryPackage& package, const fs::path& archive,
                                                   const Progress& progress) const {
    const auto report = [&](const std::string& text) {
        if (progress) progress(text);
    };
    // An archive given by the caller hasn't been through download, so this is its only check
    // against the registry's digest.
    verify(package, archive);

    Installation installation{.package = package};
    const fs::path staging = fs::temp_directory_path() / ("tovi-pkg-" + randomUUIDString());
    fs::create_directories(staging);
    // Set up straight after the folder is made, so that any throw below removes it.
    installation.stagingRemoval = std::make_shared<const RemovedAtExit>(staging);

    if (package.kind == DictionaryPackage::Kind::model) {
        // A model is a single file stored under its registry name, whatever the archive is called,
        // so here the name is required and has no fallback.
        const auto& name = package.source.filename;
        if (!name || !name->ends_with(".gram") || contains(*name, "/") || contains(*name, "..") || isZipFile(archive))
            throw PackageError::extractionFailed("a model package must contain one named .gram file");
        copyFile(archive, staging / *name);
    } else if (isZipFile(archive)) {
        report("extracting");
        unzip(archive, staging);
    } else {
        const std::string name = package.source.filename.value_or(archive.filename().string());
        if (!isUsableFileName(name)) throw PackageError::extractionFailed("invalid file name " + name);
        copyFile(archive, staging / name);
    }

    // The root must be found after unpacking and before listing, because the paths in files are
    // relative to it and become the paths in the workspace.
    installation.root = contentRoot(staging);
    installation.files = installableFiles(installation.root);
    installation.previous = installed(package.id);
    // Cut to whole seconds because the manifest stores no more; the returned record then equals
    // the one read back later.
    installation.now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return installation;
}

// Claimed when the first of the user's files is displaced, so that an install
// that displaces none leaves no folder; a second install within the same
// second gets a numbered folder of its own.
const fs::path& PackageManager::backupFolder(Installation& installation) const {
    if (installation.backupFolder.empty()) {
        std::string stamp = iso8601String(installation.now);
        // Keeps colons out of the folder name: a time of "T10:20:30" becomes "T102030".
        std::erase(stamp, ':');
        installation.backupFolder = claimUnusedName(fs::absolute(paths.toviDir() / "backup"),
                                                    installation.package.id + "-" + stamp, "", KeptItem::folder);
    }
    return installation.backupFolder;
}

void PackageManager::copyIn(Installation& installation, const Progress& progress) const {
    if (progress) progress("installing " + std::to_string(installation.files.size()) + " files");
    const fs::path temporaryDir = fs::temp_directory_path();
    const auto& previous = installation.previous;
    for (const std::string& path : installation.files) {
        const fs::path destination = paths.userDataDir / path;
        // Checked before the parent folders are made, so that a folder link
        // inside the workspace can't make them appear elsewhere.
        ensureInsideWorkspace(destination);
        fs::create_directories(destination.parent_path());
        if (itemExists(destination)) {
            // Unchanged means that the previous manifest lists this path and the file still has
            // that digest. Such a file goes to the temporary folder; an edited, unlisted or
            // unreadable one counts as the user's and goes to the backup folder under its relative
            // path.
            bool unchanged = false;
            if (previous) {
                const auto listed = previous->files.find(path);
                try {
                    unchanged = listed != previous->files.end() && sha256OfFile(destination) == listed->second;
                } catch (const std::exception&) {
                }
            }
            const fs::path place =
                unchanged ? temporaryDir / ("tovi-pkg-old-" + randomUUIDString()) : backupFolder(installation) / path;
            fs::create_directories(place.parent_path());
            moveItem(destination, place);
            // Noted after the move, so a rollback only brings back what really was moved.
            installation.displaced.push_back({destination, place, unchanged});
        }
        // Noted before the copy, so a rollback also removes a file that was only partly written.
        installation.copied.push_back(destination);
        copyFile(installation.root / path, destination);
        // The digest of what now lies in the workspace; uninstall and the next update compare
        // against it.
        installation.newFiles[path] = sha256OfFile(destination);
        // Ctrl-C or SIGTERM (when the caller catches them) undoes the copies so far.
        throwIfInterrupted();
    }
}

// Runs once all packages are copied. It drops the scratch copies, clears files that the previous
// version had and this one lacks, and writes the manifest last.
InstalledPackage PackageManager::record(Installation& installation) const {
    const DictionaryPackage& package = installation.package;
    std::error_code ignored;
    for (const Displaced& item : installation.displaced)
        if (item.scratch) fs::remove_all(item.backup, ignored);

    const std::set<std::string> others = filesOwnedByOtherPackages(package.id);
    if (const auto& previous = installation.previous) {
        for (const auto& [path, digest] : previous->files) {
            // Reads newFiles, so this loop has to come before the map is moved into the record. If
            // the old version had a and b and the new one has only a, then b is removed, provided
            // no other package lists it and it still has its recorded digest.
            if (installation.newFiles.contains(path) || others.contains(path) || !isPlainRelativePath(path)) continue;
            const fs::path file = paths.userDataDir / path;
            try {
                ensureInsideWorkspace(file);
                if (sha256OfFile(file) == digest) fs::remove(file, ignored);
            } catch (const std::exception&) {
                // Gone, unreadable, changed by the user or outside the workspace: left alone.
            }
        }
    }

    InstalledPackage record;
    record.id = package.id;
    record.version = package.version();
    record.sha256 = package.sha256;
    record.installedAt = installation.now;
    record.files = std::move(installation.newFiles);
    // Stays unset when no file of the user's was displaced.
    if (!installation.backupFolder.empty()) record.backupDir = installation.backupFolder.string();
    if (const auto url = package.source.downloadURL(codeHosting)) record.sourceURL = url->absoluteString();
    record.license = package.license;
    record.licenseURL = package.licenseURL;
    record.attribution = package.attribution;

    fs::create_directories(paths.packagesDir());
    writeFileAtomically(manifestURL(package.id), encodeManifest(record));
    return record;
}

// Finds direct dependents only, and takes their requirements from the registry, not from the
// manifests. An installed package that the registry doesn't know is therefore not counted.
std::vector<DictionaryPackage> PackageManager::installedDependents(const std::string& id) const {
    std::vector<DictionaryPackage> dependents;
    for (const InstalledPackage& record : installedPackages()) {
        const auto package = registry.package(record.id);
        if (package && std::ranges::find(package->requires_, id) != package->requires_.end())
            dependents.push_back(*package);
    }
    return dependents;
}

PackageManager::RemovalResult PackageManager::uninstall(const std::string& id) const {
    const auto record = installed(id);
    if (!record) throw PackageError::notInstalled(id);
    // Checked before anything is deleted, so a refusal changes nothing; the error names the first
    // dependent, in manifest name order.
    if (const auto dependents = installedDependents(id); !dependents.empty())
        throw PackageError::requiredBy(id, dependents.front().id, dependents.front().title);
    const std::set<std::string> others = filesOwnedByOtherPackages(id);
    RemovalResult result;
    // Each path is either removed, when its content is as installed, or kept, when another package
    // lists it, it was changed or it fails the path checks. A file that is already gone appears in
    // neither list.
    for (const auto& [path, digest] : record->files) {
        if (others.contains(path)) {
            result.kept.push_back(path);
            continue;
        }
        bool safe = isPlainRelativePath(path);
        const fs::path file = paths.userDataDir / path;
        if (safe) {
            try {
                ensureInsideWorkspace(file);
            } catch (const PackageError&) {
                safe = false;
            }
        }
        bool matches = false;
        if (safe) {
            try {
                matches = sha256OfFile(file) == digest;
            } catch (const std::exception&) {
            }
        }
        if (matches) {
            fs::remove(file);
            result.removed.push_back(path);
        } else if (itemExists(file)) {
            result.kept.push_back(path);
        }
    }
    // The manifest goes last. If a removal above throws, the package still counts as installed and
    // uninstall can be run again, with the files already deleted taken as gone.
    fs::remove(manifestURL(id));
    return result;
}

// Compares the id inside each record, so the package's own manifest doesn't protect its files from
// itself.
std::set<std::string> PackageManager::filesOwnedByOtherPackages(const std::string& id) const {
    std::set<std::string> files;
    for (const InstalledPackage& record : installedPackages())
        if (record.id != id)
            for (const auto& entry : record.files) files.insert(entry.first);
    return files;
}

void PackageManager::ensureInsideWorkspace(const fs::path& address) const {
    // Both sides are resolved, so links count by where they lead. With the base "/u/data/", a file
    // in "/u/data/lua" passes and one in "/u/data2" is refused.
    const std::string base = withTrailingSlash(resolved(paths.userDataDir));
    const std::string parent = withTrailingSlash(resolved(address.parent_path()));
    if (!parent.starts_with(base))
        throw PackageError::extractionFailed("path escapes the user directory: " + address.string());
    std::error_code error;
    // Resolving the parent says nothing about the last component, so a link there is tested
    // separately and without following it. A path that doesn't exist yet passes.
    if (fs::is_symlink(fs::symlink_status(address, error)))
        throw PackageError::extractionFailed("refusing to overwrite symlink " + address.filename().string());
}

// Looks through a single wrapping folder, as archives often have: "luna-main/luna.schema.yaml"
// installs as "luna.schema.yaml". Several entries, none, or a lone file leave the folder itself as
// the root.
fs::path PackageManager::contentRoot(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!protectedNames().contains(name)) names.push_back(std::move(name));
    }
    if (names.size() != 1) return folder;
    const std::string& name = names.front();
    if (!fs::is_directory(fs::symlink_status(folder / name, error))) return folder;
    // These names are content rather than wrapping. Looking through "cn_dicts" would install
    // "cn_dicts/a.yaml" as "a.yaml" and lose the folder.
    if (name.ends_with("_dicts") || name == "lua" || name == "opencc") return folder;
    return folder / name;
}

std::vector<std::string> PackageManager::installableFiles(const fs::path& root) {
    std::vector<std::string> result;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error);
    if (error) return result;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const std::string relative = it->path().lexically_relative(root).generic_string();
        const std::vector<std::string> parts = pathSegments(relative);
        // Doesn't follow links, so a symbolic link is not a regular file here and is left out. An
        // entry whose status can't be read is skipped, whereas a failed step of the walk ends it
        // with the files found so far.
        const fs::file_status status = it->symlink_status(error);
        if (error) {
            error.clear();
            continue;
        }
        const auto isProtected = [](const std::string& part) { return protectedNames().contains(part); };
        if (std::any_of(parts.begin(), parts.end(), isProtected)) {
            // Without this the walk would go down into the protected folder and reject its entries
            // one at a time.
            if (fs::is_directory(status)) it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(status) || parts.empty()) continue;
        // Leaves out what belongs to the user or the program. "tovi" counts only as the first
        // segment, so "lua/tovi/x.lua" stays, while a ".userdb" segment counts at any depth;
        // "luna.custom.yaml" is dropped and "luna.schema.yaml" stays.
        const bool userData =
            parts.front() == "tovi" ||
            std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.ends_with(".userdb"); }) ||
            std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p == ".."; }) ||
            relative.starts_with("/") || relative.ends_with(".custom.yaml") || relative.ends_with(".userdb.txt");
        if (!userData) result.push_back(relative);
    }
    // The walk has no fixed order; sorting makes the copying repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

// MARK: Unpacking

void PackageManager::unzip(const fs::path& archive, const fs::path& folder) {
    // Turns archive and file system errors into extractionFailed, so that callers of install can
    // treat them as package errors. Other exceptions pass through unchanged.
    try {
        ZipArchive::extract(archive, folder, {maxArchiveEntries, maxArchiveBytes, false});
    } catch (const ZipError& error) {
        throw PackageError::extractionFailed(error.description());
    } catch (const fs::filesystem_error& error) {
        throw PackageError::extractionFailed(error.code().message() + ": " + error.path1().string());
    }
}

} // namespace tovi
