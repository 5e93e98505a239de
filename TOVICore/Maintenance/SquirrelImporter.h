#pragma once

#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/Error.h"
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

class ConfigLayers;

// Brings an existing RIME user folder (Squirrel's "~/Library/Rime" or one the
// user chose) into the workspace: plan() decides what happens to each top-level
// entry and reads nothing else; execute() carries the plan out and records what
// it did in "tovi/import-report.json". The source folder is only ever read.
class SquirrelImporter {
public:
    struct Action {
        enum class Kind { copy, importCustom, importSnapshots, skip };

        // Copy (phrase tables: merge) the top-level entry into the user data directory.
        static Action copy(std::string name);
        // Adopt a hand-written patch file as the target's imported layer.
        static Action importCustom(std::string name, ConfigTarget target);
        // The snapshots of a sync folder: relative to the source, or absolute.
        static Action importSnapshots(std::string folder);
        static Action skip(std::string name, std::string reason);

        Kind kind;
        std::string name;  // the entry name, or the folder of importSnapshots
        std::optional<ConfigTarget> target;  // importCustom only
        std::string reason;                  // skip only

        const std::string& path() const { return name; }
        bool operator==(const Action&) const = default;
    };

    struct Plan {
        std::filesystem::path source;
        std::vector<Action> actions;

        std::vector<std::string> copies() const;
        std::vector<std::pair<std::string, ConfigTarget>> customs() const;
        bool operator==(const Plan&) const = default;
    };

    // What the last import did: "tovi/import-report.json", for the settings
    // application to show.
    struct Report {
        std::string source;
        Date importedAt;
        std::vector<std::string> copied;
        std::vector<std::string> customLayers;
        std::vector<std::string> snapshots;
        std::vector<std::string> colorSchemesCarriedOver;
        std::vector<std::string> warnings;

        static std::filesystem::path url(const TOVIPaths& paths);
        // Nothing when the file is missing, unreadable or not a whole report.
        static std::optional<Report> load(const TOVIPaths& paths);
        // Atomically; throws on failure.
        void save(const TOVIPaths& paths) const;
        // Adds a warning to the saved report, once; of the merge-failure warnings
        // only the latest stays. Does nothing when there is no report; never throws.
        static void appendWarning(const std::string& warning, const TOVIPaths& paths);
        // The warning for snapshots that could not be merged after an import.
        static std::string mergeFailed(int count);

        bool operator==(const Report&) const = default;
    };

    class ImportError : public Error {
    public:
        enum class Kind { sameDirectory, planMismatch };

        static ImportError sameDirectory();
        static ImportError planMismatch();

        Kind kind() const { return kind_; }
        bool operator==(const ImportError& other) const { return kind_ == other.kind_; }

    private:
        ImportError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
        Kind kind_;
    };

    static constexpr const char* syncOverlapWarning = "同步目录与 TOVI 用户目录重叠，词频快照未导入。";
    static constexpr const char* syncUnreadableWarning = "同步目录不存在或无法完整读取，词频快照可能未导入：";
    // The warning for a sync folder without snapshots: how to make them in the
    // program whose RIME folder the source is ("Fcitx 5", "IBus", "Fcitx 4",
    // "鼠须管"), or in plain words for a folder of no known program ("").
    static std::string noSnapshotsWarning(std::string_view program);
    static constexpr const char* noSyncFolderWarning = "导入源没有 sync 目录，学习到的词频不会迁移。";

    SquirrelImporter(TOVIPaths paths, std::filesystem::path source)
        : paths(std::move(paths)), source(std::move(source)) {}

    TOVIPaths paths;
    std::filesystem::path source;

    // One action per top-level entry in code-point order (after NFC), plus the
    // custom sync folder's snapshots last. Throws when the source can't be listed.
    Plan plan() const;
    // The sync folder named by the source's installation.yaml ("sync_dir").
    std::optional<std::filesystem::path> customSyncDir() const;

    // Throws ImportError, file-system and layer errors; returns the saved report.
    Report execute(const Plan& plan) const;

    // Puts a copy of withCopyOf at target. Until the final move the old item is
    // untouched; a folder (or an item of another type) set aside for that move
    // is deleted afterwards.
    static void replace(const std::filesystem::path& target, const std::filesystem::path& withCopyOf);

private:
    // The folder's entry names, hidden ones included, in code-point order after
    // NFC. Throws std::filesystem::filesystem_error.
    static std::vector<std::string> sortedEntryNames(const std::filesystem::path& folder);
    // Dot segments and a trailing separator removed; links left alone.
    static std::filesystem::path standardized(const std::filesystem::path& path);
    std::vector<std::string> importSnapshots(const std::filesystem::path& syncFolder) const;
    std::vector<std::string> carryOverColorSchemes(const ConfigLayers& layers) const;
    std::string copyEntry(const std::string& name, const ConfigLayers& layers) const;
};

} // namespace tovi
