#pragma once

#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/Error.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// Keeps a workspace's own data (layers, subscriptions, packages, feature flags,
// snippets, schemas, dictionaries, scripts, phrases, user folders, user
// dictionary snapshots and, when asked, the usage statistics) in one
// ".tovibackup" zip, checks such an archive without touching the workspace, and
// restores it behind an automatic backup with a full rollback on failure.
class BackupManager {
public:
    // What an archive takes of the user data folder. The workspace's own data
    // is what a backup carries between installations: everything a deploy
    // reads (configurations and dictionaries at any depth, the setup's own
    // default.yaml and what its schemas include, scripts, OpenCC data, phrase
    // tables), but not what is rebuilt or live: "build", the managed patch
    // files (their layers are kept), the live user dictionaries
    // ("<name>.userdb", for which the snapshots in "sync" stand in), librime's
    // record and state ("installation.yaml", "user.yaml"), "trash" and logs.
    // A whole folder is every file a program may change or replace there,
    // kept before TOVI first writes into a folder another program made:
    // besides the workspace's data the root files, the whole sync folder and
    // the folders the workspace's data leaves out. Neither takes the compiled
    // "build" folder, the live user dictionaries (which an open engine may
    // hold half-written), hidden items or links.
    enum class Contents { workspaceData, wholeFolder };

    // The record "manifest.json" in the archive's folder "TOVI Backup".
    struct Manifest {
        std::string format;
        int64_t version = 0;
        Date created;
        std::optional<std::string> appVersion;
        bool includesStats = false;
        std::map<std::string, std::string> files;  // member path to lower-case SHA-256
        std::optional<std::vector<std::string>> directories;
        // "contents": "wholeFolder" in the JSON; left out for the workspace's data.
        Contents contents = Contents::workspaceData;

        bool operator==(const Manifest&) const = default;

        int settingsCount() const;
        int phraseCount() const;
        int frequencyCount() const;
        int statsCount() const;

        // Throws std::invalid_argument (or nlohmann's errors) for anything but a
        // manifest object.
        static Manifest fromJSON(const nlohmann::json& object);
        nlohmann::json toJSON() const;
    };

    // An archive unpacked and accepted, waiting for restore() or close().
    struct Opened {
        Manifest manifest;
        std::filesystem::path content;  // the unpacked "TOVI Backup" folder
        std::filesystem::path staging;  // removing it discards the opened backup
    };

    class BackupError : public Error {
    public:
        enum class Kind { damaged, archiveFailed, unsafePath, rollbackFailed, notABackup, resourceLimit };

        static BackupError damaged(const std::string& path);
        static BackupError archiveFailed(const std::string& output);
        static BackupError unsafePath(const std::string& path);
        static BackupError rollbackFailed(const std::string& setAside);
        static BackupError notABackup();
        static BackupError resourceLimit();

        Kind kind() const { return kind_; }
        const std::string& payload() const { return payload_; }
        bool operator==(const BackupError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

    private:
        BackupError(Kind kind, std::string description, std::string payload = {});

        Kind kind_;
        std::string payload_;
    };

    static constexpr const char* fileExtension = "tovibackup";
    static constexpr const char* format = "tovi-backup";
    static constexpr const char* rootFolder = "TOVI Backup";
    static constexpr size_t maximumMembers = 20'000;
    static constexpr uint64_t maximumBytes = 512ull * 1024 * 1024;
    static const std::set<std::string>& excludedRootDirectories();
    static const std::vector<std::string>& toviEntries();
    static const std::vector<std::string>& replacementDirectories();

    // Without a safety folder, defaultSafetyDirectory().
    BackupManager(TOVIPaths paths, std::filesystem::path statsDirectory,
                  std::optional<std::filesystem::path> safetyDirectory = std::nullopt);
    // "backups" in TOVI's data folder, whichever workspace: never beside the
    // user data folder, which is often a desktop frontend's, inside its folder.
    static std::filesystem::path defaultSafetyDirectory();

    TOVIPaths paths;
    std::filesystem::path statsDirectory;
    std::filesystem::path safetyDirectory;

    // MARK: Creation

    // Where librime writes this installation's user-dictionary snapshots:
    // "<sync folder>/<installation id>", the sync folder being the record's
    // "sync_dir" or "sync" in the user data folder. Nothing while the record
    // names no usable id.
    static std::optional<std::filesystem::path> snapshotFolder(const TOVIPaths& paths);

    // What a backup takes: (member path, source file) in archive order. A
    // whole folder's archive also takes this installation's snapshots from a
    // sync folder outside the user data folder, as "rime/sync/<id>/…".
    // A whole folder's archive also takes the live user dictionaries named in
    // `unreadableDictionaries` (whose snapshots couldn't be written) as they
    // are on disk, as "rime/<name>.unreadable/…": a restore puts them beside
    // the live ones, never in their place, where an engine may hold them.
    std::vector<std::pair<std::string, std::filesystem::path>> plan(
        bool includeStats, Contents contents = Contents::workspaceData,
        const std::vector<std::string>& unreadableDictionaries = {}) const;
    // Writes the archive (replacing a file at the destination only once the new
    // one is complete) and returns its manifest. An archive that opening would
    // refuse (more than `maximumMembers` items or `maximumBytes`) is not made:
    // BackupError::resourceLimit.
    Manifest create(const std::filesystem::path& destination, bool includeStats, std::optional<std::string> appVersion,
                    Date now, Contents contents = Contents::workspaceData,
                    const std::vector<std::string>& unreadableDictionaries = {}) const;

    // "托维输入法备份 " + stamp + ".tovibackup".
    static std::string suggestedName(Date now);
    // "yyyy-MM-dd HH.mm.ss" in the local time zone.
    static std::string stamp(Date now);
    // Top-level files a backup takes: configurations (".yaml") but librime's
    // record and state, texts (".txt": phrase tables and other tables), Lua scripts.
    static bool isRootFile(std::string_view name);
    // The member rule every path in an archive of these contents must pass. A
    // whole folder's archive also allows any other path below "rime/" outside
    // "tovi"; in neither can a path climb out, name a hidden item, or reach into
    // a "build" folder or a live user dictionary.
    static bool isAllowedFile(std::string_view path, Contents contents = Contents::workspaceData);

    // MARK: Opening

    // Unpacks the archive into a private staging folder and judges it there.
    Opened open(const std::filesystem::path& archive) const;
    // Discards an opened backup; never fails.
    static void close(const Opened& opened);
    // Allows only folders and regular files, at most `maximumMembers` of them
    // and `maximumBytes` of file data.
    static void validateTree(const std::filesystem::path& root, size_t maximumMembers, uint64_t maximumBytes);

    // MARK: Restore

    // Puts the opened backup into the workspace after saving the current state
    // (the same contents as the opened backup's) as an automatic backup in the
    // safety folder, whose path it returns. Any failure while replacing is
    // undone. The opened backup is spent.
    std::filesystem::path restore(const Opened& opened, Date now) const;
    // Refuses a target that lies outside the root or behind a symbolic link.
    static void validateTarget(const std::filesystem::path& target, const std::filesystem::path& root);
};

} // namespace tovi
