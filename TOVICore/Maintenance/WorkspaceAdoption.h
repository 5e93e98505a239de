#pragma once

#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// The programs' first write into a RIME folder they did not make (the desktop
// frontend's, holding the user's own files but no "tovi" folder yet) comes
// after a backup of it, once.
struct WorkspaceAdoption {
    // The user data folder is the RIME folder of a desktop frontend (Fcitx 5's
    // or IBus's), holds something, and has no "tovi" folder.
    static bool isForeign(const TOVIPaths& paths);
    // Writes the snapshots of the folder's user dictionaries into its sync
    // folder; the tool has librime do it.
    using SnapshotWriter = std::function<void(const TOVIPaths&)>;

    // For a foreign folder: writes a backup archive of the whole folder in the
    // backup format ("接管前自动备份 <stamp>.tovibackup" in the automatic
    // backups' folder of TOVI's data, numbered when that name is taken), which the app's restore
    // puts back, then makes its "tovi" folder, so that the next call finds
    // nothing to do; returns the archive. Nothing for any other folder.
    // The learned words live in the user dictionaries ("<name>.userdb"), which
    // no archive can take while an engine holds them: first the running
    // frontend syncs them (the archive waits for its snapshots), or, with no
    // frontend that can, `writeSnapshots` does. A writer may take the folder
    // over itself (the settings app has the tool sync it): then nothing more
    // is archived here. A dictionary `writeSnapshots` can't read (damaged, or
    // with a snapshot of another installation it can't merge) stops nothing:
    // the archive keeps it as it is on disk, and takeUnreadableNotice() says
    // so. Throws what the frontend's sync or the backup throws, before
    // anything of the folder but its snapshots has been changed.
    static std::optional<std::filesystem::path> backUpIfForeign(const TOVIPaths& paths, Date now,
                                                                const SnapshotWriter& writeSnapshots = {});
    // What the programs say of the user dictionaries the last takeover of
    // this process kept as they are on disk, for want of a snapshot: what
    // librime couldn't read, and what to do. Nothing when it kept none.
    static std::optional<std::string> takeUnreadableNotice();
    // The line the programs show about that archive.
    static std::string notice(const TOVIPaths& paths, const std::filesystem::path& archive);
    // The line they show next, of the schema list the folder keeps (or that
    // it had none, so the shipped one applies).
    static std::string schemaListNotice(const TOVIPaths& paths);
};

} // namespace tovi
