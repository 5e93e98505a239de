#pragma once

#include "TOVICore/Support/RimeFrontend.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// The places of one RIME workspace. Every store of the core is built from one
// value and finds its directories through it, never by other means. Asking for a
// derived location creates nothing on disk.
struct TOVIPaths {
    std::filesystem::path userDataDir;
    std::filesystem::path logDir;
    std::optional<std::filesystem::path> sharedDataDir;

    // Without a log folder the logs go to userDataDir/logs.
    explicit TOVIPaths(std::filesystem::path userDataDir,
                       std::optional<std::filesystem::path> logDir = std::nullopt,
                       std::optional<std::filesystem::path> sharedDataDir = std::nullopt);

    // The current user's default workspace: TOVI_USER_DIR when it is set and not
    // empty (logs in its "logs" folder); else the RIME folder of
    // RimeFrontend::inUse() (which asks the session bus); else "rime" in
    // TOVI's data folder. Those two keep their logs in TOVI's log folder.
    static TOVIPaths standard();
    // The folder TOVI_USER_DIR names, absolute; nothing when it names none.
    static std::optional<std::filesystem::path> namedUserDir();
    // The RIME data folder the desktop's frontends (fcitx5-rime, ibus-rime)
    // compile with: Debian's /usr/share/rime-data, everything installed in it.
    // librime gets it as its shared data folder in every program, so that a
    // deploy by the frontend and one by tovi see the same sources and neither
    // rebuilds what the other built.
    static std::filesystem::path rimeDataDir();
    // The user folder of an existing Squirrel installation: ~/Library/Rime.
    static std::filesystem::path squirrelUserDir();

    std::filesystem::path stagingDir() const { return userDataDir / "build"; }
    std::filesystem::path toviDir() const { return userDataDir / "tovi"; }
    std::filesystem::path importedDir() const { return toviDir() / "imported"; }
    std::filesystem::path generatedDir() const { return toviDir() / "generated"; }
    std::filesystem::path packagesDir() const { return toviDir() / "packages"; }
    std::filesystem::path cacheDir() const { return toviDir() / "cache"; }
    std::filesystem::path customPhraseFile() const { return userDataDir / "custom_phrase.txt"; }
    // The engine's built form of a configuration; takes a configuration id
    // ("default", "tovi", "luna_pinyin.schema"), adds nothing but ".yaml".
    std::filesystem::path builtConfig(std::string_view configID) const;

    bool operator==(const TOVIPaths&) const = default;
};

} // namespace tovi
