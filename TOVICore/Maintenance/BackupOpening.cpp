/*
 * Turns an archive into an Opened that restore() can use. The steps of open() run in a fixed
 * order: unpack within the limits, check the tree on disk, read the manifest, then check each
 * listed file's path and hash. Staging is kept only once all of that has passed, so after a
 * successful open() the caller owns the folder and must end it with close() or restore(). Refusals
 * are thrown as BackupError, whose kind tells a foreign archive from a damaged or oversized one.
 */
#include "TOVICore/Maintenance/BackupManager.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/Support/TemporaryDirectory.h"
#include "TOVICore/Support/ZipArchive.h"

#include <algorithm>
#include <set>

namespace tovi {

namespace fs = std::filesystem;

namespace {

using BackupError = BackupManager::BackupError;

// Unpacks with the refusals an untrusted archive needs: nothing outside the
// staging folder, no links, and the limits checked before the data is written.
void unpack(const fs::path& archive, const fs::path& staging) {
    try {
        ZipArchive::extract(archive, staging, {BackupManager::maximumMembers, BackupManager::maximumBytes, true});
    } catch (const ZipError& error) {
        switch (error.kind()) {
        case ZipError::Kind::unsafeEntry: throw BackupError::unsafePath(error.subject());
        // Too many entries and too many bytes share one kind, the same one that create() reports
        // for an archive too large to open again.
        case ZipError::Kind::tooManyEntries:
        case ZipError::Kind::tooLarge: throw BackupError::resourceLimit();
        default: throw BackupError::archiveFailed(error.subject());
        }
    } catch (const fs::filesystem_error& error) {
        throw BackupError::archiveFailed(error.what());
    }
}

// A manifest that is absent, isn't JSON or has the wrong shape gives the same answer, notABackup;
// the parser's own errors don't reach the caller.
BackupManager::Manifest readManifest(const fs::path& content) {
    const auto text = readFileIfPresent(content / "manifest.json");
    if (!text) throw BackupError::notABackup();
    try {
        return BackupManager::Manifest::fromJSON(nlohmann::json::parse(*text));
    } catch (const std::exception&) {
        throw BackupError::notABackup();
    }
}

// symlink_status doesn't follow links, so a link to a folder is no folder here, and neither is a
// missing item.
bool isFolder(const fs::path& item) {
    std::error_code error;
    return fs::symlink_status(item, error).type() == fs::file_type::directory && !error;
}

bool isRegularFile(const fs::path& item) {
    std::error_code error;
    return fs::symlink_status(item, error).type() == fs::file_type::regular && !error;
}

void accept(const BackupManager::Manifest& manifest, const fs::path& content) {
    if (manifest.format != BackupManager::format || (manifest.version != 1 && manifest.version != 2))
        throw BackupError::notABackup();
    if (manifest.version == 2) {
        const auto& expected = BackupManager::replacementDirectories();
        const auto& listed = manifest.directories;
        // The order of the list is free, but the sizes are compared as well as the sets: against
        // an expected a, b the list a, b, b has the same set and is refused for its size of 3.
        if (!listed || listed->size() != expected.size() ||
            std::set(listed->begin(), listed->end()) != std::set(expected.begin(), expected.end()))
            throw BackupError::notABackup();
        // Each folder must be there even when it holds no files, because restore() replaces all of
        // them for a version 2 backup.
        for (const std::string& folder : *listed)
            if (!isFolder(content / folder)) throw BackupError::unsafePath(folder);
    }
    for (const auto& [path, hash] : manifest.files) {
        // The path rule comes first, so a path that breaks it is not looked up on disk.
        if (!BackupManager::isAllowedFile(path, manifest.contents) || !isRegularFile(content / path))
            throw BackupError::unsafePath(path);
        std::string actual;
        try {
            actual = SHA256::ofFile(content / path);
        } catch (const std::exception&) {
            // A file that can't be read counts as damaged, just like one whose hash differs.
            throw BackupError::damaged(path);
        }
        if (actual != hash) throw BackupError::damaged(path);
    }
}

} // namespace

BackupManager::Opened BackupManager::open(const fs::path& archive) const {
    TemporaryDirectory staging("tovi-restore-");
    unpack(archive, staging.path());
    validateTree(staging.path(), maximumMembers, maximumBytes);
    const fs::path content = staging.path() / rootFolder;
    Manifest manifest = readManifest(content);
    accept(manifest, content);
    return {std::move(manifest), content, staging.keep()};
}

void BackupManager::close(const Opened& opened) {
    std::error_code ignored;
    fs::remove_all(opened.staging, ignored);
}

// The parameters hide the class constants of the same names, so the limits are the caller's.
// Folders wait in a list instead of being visited by recursion, so deep nesting can't exhaust the
// stack.
void BackupManager::validateTree(const fs::path& root, size_t maximumMembers, uint64_t maximumBytes) {
    if (fs::symlink_status(root).type() != fs::file_type::directory)
        throw BackupError::unsafePath(root.filename().string());
    std::vector<fs::path> folders{root};
    size_t members = 0;
    uint64_t bytes = 0;
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Folders count as members too; the root itself doesn't.
            if (++members > maximumMembers) throw BackupError::resourceLimit();
            const auto status = fs::symlink_status(entry.path());
            if (status.type() == fs::file_type::directory) {
                folders.push_back(entry.path());
            } else if (status.type() == fs::file_type::regular) {
                const uint64_t size = fs::file_size(entry.path());
                // Compares with what is left instead of adding first, so a huge size can't
                // overflow the sum. With a limit of 100 and 70 used, a file of 30 passes and one
                // of 31 is refused.
                if (size > maximumBytes - bytes) throw BackupError::resourceLimit();
                bytes += size;
            } else {
                throw BackupError::unsafePath(entry.path().filename().string());
            }
        }
    }
}

} // namespace tovi
