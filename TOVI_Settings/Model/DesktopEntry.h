#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// What the application scan reads of a desktop entry file (freedesktop.org's
// ".desktop" format): the keys of its "Desktop Entry" group.
struct DesktopEntry {
    std::string type;
    std::string name;  // the Chinese Name (zh_CN, then zh), else the plain one
    std::string icon;  // a name in the icon theme, or an absolute path
    std::vector<std::string> categories;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    bool noDisplay = false;
    bool hidden = false;

    // Files larger than this are not desktop entries worth reading.
    static constexpr uintmax_t maxBytes = 256 * 1024;

    // Nothing unless the file is a regular file of at most `maxBytes` whose
    // first group is "Desktop Entry".
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);
    static std::optional<DesktopEntry> parse(std::string_view text);

    // An application a launcher would show on a desktop named by
    // `currentDesktops` ($XDG_CURRENT_DESKTOP, ":"-separated).
    bool isVisibleApplication(std::string_view currentDesktops) const;
    // The first of the desktop menu's main categories the entry names
    // ("Development", "System" …), if any.
    std::optional<std::string> mainCategory() const;

    // The desktop file id of a file below an "applications" folder: its path
    // from that folder with "/" as "-" and without ".desktop"
    // (".../applications/kde/konsole.desktop" is "kde-konsole"); a file
    // elsewhere has its own name.
    static std::string fileID(const std::filesystem::path& file);
};

} // namespace tovi
