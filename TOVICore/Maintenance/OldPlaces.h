#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// Earlier versions kept TOVI's files where the design's first platform keeps
// them: statistics and the API-key file in ~/Library/Application Support/TOVI,
// the workspace and its automatic backups in ~/Library/TOVI, logs in
// ~/Library/Logs/TOVI, and the automatic backups of a desktop frontend's RIME
// folder in a "Backups" folder beside it, inside that frontend's folder. The
// programs move what they find there to TOVI's data and log folders as they
// start, so that nothing stays behind in those places and nothing is lost.
struct OldPlaces {
    // One old folder and the folder its contents belong in.
    struct Place {
        std::filesystem::path from;
        std::filesystem::path to;
    };
    // In the order they are moved: a folder's renamed children before the rest of it.
    static std::vector<Place> places();

    // Where an old file goes when the new place already holds one of its name:
    // under its own name, in a folder named after the old place ("old-places"
    // in TOVI's data folder, then the old path below the home folder).
    static std::filesystem::path keptAsideFolder();

    // Moves the contents of every old place that exists into its new place,
    // folder by folder, never replacing anything there; an item that the new
    // place already holds (and is not a folder on both sides) is kept aside
    // instead. Emptied old folders go, with ~/Library's emptied parents. An
    // item that can't be moved stays where it is, for the next start. The
    // workspace the user names (`namedWorkspace`, a command's --user-dir, or
    // TOVI_USER_DIR) is theirs where it lies: nothing is moved into or out of
    // it. Returns where the kept-aside items now are; never throws.
    static std::vector<std::filesystem::path> moveAll(const std::optional<std::filesystem::path>& namedWorkspace = std::nullopt);

    // The one line the programs show after a move that kept items aside;
    // nothing when none was.
    static std::optional<std::string> notice(const std::vector<std::filesystem::path>& keptAside);
};

} // namespace tovi
