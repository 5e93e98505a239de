#pragma once

#include "TOVICore/Maintenance/AppRelease.h"
#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovi {

// The update preferences and the outcome of the last check, kept in
// "tovi/update.json". Which release is offered is decided here.
struct AppUpdateState {
    bool autoCheck = true;
    bool receiveBeta = false;
    std::optional<Date> lastCheck;
    std::optional<AppRelease> available;  // newer, acceptable and supported when found
    std::optional<std::string> skipped;   // the description of a skipped release version

    bool operator==(const AppUpdateState&) const = default;

    static std::filesystem::path file(const TOVIPaths& paths) { return paths.toviDir() / "update.json"; }

    // The stored state; the defaults when the file is missing or anything in it
    // fails to decode.
    static AppUpdateState load(const TOVIPaths& paths);
    // Throws std::filesystem::filesystem_error.
    void save(const TOVIPaths& paths) const;

    // The chosen channel's release manifest; nothing without an update server.
    std::optional<Url> manifestURL() const;
    bool accepts(const AppRelease& release) const;
    // A change of channel drops the found release, the skipped version and the
    // time of the last check. The caller saves.
    void setReceiveBeta(bool value);
    // The available release when the channel accepts it, it is newer than the
    // running version and it was not skipped.
    std::optional<AppRelease> pending(const AppVersion& current) const;
    bool isDue(Date now, double interval) const;
};

} // namespace tovi
