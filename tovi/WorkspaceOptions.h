#pragma once

#include "RimeKit/RimeTraits.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVICore/Workspace/WorkspaceLock.h"

#include <filesystem>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace tovi {

// The options every workspace command takes: which user data folder, which
// shared data folder, and whether librime logs its INFO messages.
struct WorkspaceOptions {
    static constexpr const char* userDirHelp =
        "TOVI user data directory (default: $TOVI_USER_DIR, else the RIME folder of Fcitx 5 or IBus, "
        "else $XDG_DATA_HOME/tovi/rime, by default ~/.local/share/tovi/rime).";
    static constexpr const char* sharedDirHelp = "Shared data directory (default: bundled SharedSupport).";
    static constexpr const char* verboseHelp = "Log librime INFO messages to stderr.";

    std::optional<std::string> userDir;
    std::optional<std::string> sharedDir;
    bool verbose = false;

    void attach(CLI::App& command);

    // The workspace's paths, with the shared data folder when one is found.
    // Worked out once: the default workspace depends on the frontend running,
    // and one command must not write one folder and reload another.
    const TOVIPaths& paths() const;
    // Before the first write into a RIME folder the programs did not make: a
    // backup of it, with the snapshots of the user dictionaries (librime's sync
    // here when no running frontend holds them), and a line on standard error
    // saying where it is. The root command calls it before every run that
    // writes into the workspace.
    void backUpForeignFolder() const;
    // The workspace lock, taken without waiting; a ValidationError when another
    // process (the input method or another tovi) holds it, a FileError naming
    // the lock file (DiskFullError for a full disk) when that can't be made or
    // opened.
    static WorkspaceLock lockWithoutWaiting(const TOVIPaths& paths);
    // The librime traits of the tool, logging into the workspace's log folder;
    // creates the user data and log folders when missing. Throws
    // ValidationError when no shared data folder can be found.
    RimeTraits traits(std::optional<std::filesystem::path> stagingDir) const;

private:
    mutable std::optional<TOVIPaths> paths_;
};

} // namespace tovi
