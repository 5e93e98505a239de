#pragma once

#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// A RIME user folder of this machine that an existing setup can be imported
// from: another desktop frontend's, or a Squirrel folder copied here.
struct ImportSource {
    std::filesystem::path folder;
    // The program whose folder it is, as the texts name it: "Fcitx 5", "IBus",
    // "Fcitx 4" or "鼠须管".
    std::string program;

    // In the order they are offered: the RIME folders of Fcitx 5, IBus and
    // Fcitx 4 ($XDG_CONFIG_HOME/fcitx/rime) that are not the workspace's user
    // data folder, then ~/Library/Rime when it exists.
    static std::vector<ImportSource> candidates(const TOVIPaths& workspace);
    // The first candidate that holds RIME data: its import plan does more than
    // skip. Lists a few folders; nothing when none qualifies.
    static std::optional<ImportSource> first(const TOVIPaths& workspace);
    // The candidate that is this folder (links resolved), whether or not it
    // holds RIME data; nothing for a folder of no known program.
    static std::optional<ImportSource> named(const TOVIPaths& workspace, const std::filesystem::path& folder);

    bool operator==(const ImportSource&) const = default;
};

} // namespace tovi
