#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Where this platform keeps a user's files: the home folder, the XDG base
// directories, and TOVI's own folders in them. Every call reads the
// environment afresh; nothing is created by asking.
struct BaseDirectories {
    // HOME when it holds an absolute path, else the password database's entry.
    static std::filesystem::path home();
    // $XDG_DATA_HOME, $XDG_CONFIG_HOME and $XDG_STATE_HOME when they hold an
    // absolute path, else ~/.local/share, ~/.config and ~/.local/state.
    static std::filesystem::path dataHome();
    static std::filesystem::path configHome();
    static std::filesystem::path stateHome();
    // dataHome(), then each $XDG_DATA_DIRS folder (else /usr/local/share and /usr/share).
    static std::vector<std::filesystem::path> dataFolders();
    // The absolute paths of a colon-separated list such as $XDG_DATA_DIRS;
    // relative ones are ignored, as the base directory rules ask.
    static std::vector<std::filesystem::path> absolutePaths(const char* list);

    // TOVI's data: usage statistics, backup archives, the API-key file and the
    // workspace where no desktop frontend exists. Private to the user (0700).
    static std::filesystem::path toviData();
    // TOVI's logs.
    static std::filesystem::path toviLogs();

    // "~" and "~/..." become the home folder, "~name/..." that user's home folder;
    // anything else (and an unknown user) is returned unchanged.
    static std::string expandingTilde(std::string_view path);
    // The other way, for showing a place: a path inside the home folder as
    // "~/...", any other as it is.
    static std::string abbreviatingHome(const std::filesystem::path& path);
};

} // namespace tovi
