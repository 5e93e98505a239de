#pragma once

#include "RimeKit/RimeTraits.h"
#include "TOVICore/Support/Error.h"
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

struct WorkspaceOptions;

// A deploy refused before librime starts.
class DeployError : public Error {
public:
    using Error::Error;
    // "磁盘空间不足，无法部署：「<folder>」需要约 <n> MB，只有 <m> MB 可用。请…"
    static DeployError insufficientSpace(const std::filesystem::path& folder, uintmax_t needed, uintmax_t available);
};

// The tool's deploy pipeline: prepare the layered configuration, have librime
// compile it, and check what was built.
struct Workspace {
    struct DeployResult {
        bool succeeded = false;
        std::vector<std::string> schemas;
        std::vector<std::string> failedSchemas;
        double seconds = 0;
        // The configurations librime refused to build ("default", "tovi").
        std::vector<ConfigTarget> refusedConfigs;
        // The signal that ended librime's deploy when it crashed; 0 otherwise.
        int librimeCrashSignal = 0;
        // The build folder's disk was full when librime stopped.
        bool diskFull = false;
        // The build folder as the user knows it.
        std::filesystem::path buildFolder;
    };
    // Why a deploy that ran did not succeed, in Chinese on standard error: a
    // full disk, librime's crash, or each configuration librime refused with
    // the files it is made of (several share a name, so each is named with its
    // folder).
    // Prints nothing for a deploy that succeeded.
    static void reportFailure(const DeployResult& result, const TOVIPaths& paths);

    // "installation_id" and "sync_dir" of installation.yaml as librime reads them.
    struct InstallationRecord {
        std::optional<std::string> installationID;
        std::optional<std::string> syncDir;
    };
    // Reads installation.yaml as TOVI and as librime read it, before librime or
    // a frontend gets to it: librime replaces a record it can't read with one
    // holding a new id and no "sync_dir". A record either refuses is kept
    // beside it as "installation.yaml.unreadable" (unless `keepAside` is false:
    // a dry run writes nothing) and the command stops with an Error that says
    // so. Sets librime up with the traits.
    static InstallationRecord checkInstallationRecord(const RimeTraits& traits, const TOVIPaths& paths,
                                                      bool keepAside = true);
    // librime's reader follows an alias that names its own collection until it
    // crashes, and copies nested aliases without bound. Throws DeployError,
    // naming each file and line, when a YAML file of the user data folder
    // (dictionaries aside: below their header is a table) holds aliases TOVI's
    // reader refuses: undefined at the point of use, or copying past its bounds.
    static void refuseAliasesLibrimeCanNotRead(const std::filesystem::path& userDataDir);
    // Adoption is all or nothing: throws LayerError::NotAdoptable for a
    // hand-written patch file a deploy would take in but can't, before
    // anything is moved or written.
    static void checkAdoptable(const TOVIPaths& paths);
    // Default and frontend, then one schema per "tovi/defaults/<id>.yaml" shipped.
    static std::vector<ConfigTarget> shippedTargets(const std::optional<std::filesystem::path>& shared);
    // librime writes its tables through memory maps, and a full disk ends the
    // process with SIGBUS: the build folder's file system must have room for
    // what the build folder holds now plus this margin. A fresh deploy of the
    // shipped schemas writes 2.6 MB; one that compiles the user's own copy of
    // luna_pinyin's dictionary 11.7 MB, and librime sizes its files generously
    // before it fills them.
    static constexpr uintmax_t buildMargin = 32ull << 20;
    // Throws DeployError::insufficientSpace when the build folder's file system
    // has less room than its contents plus buildMargin.
    static void ensureRoomToBuild(const std::filesystem::path& built);
    // The files of TOVI's shared data folder that librime compiles: they are
    // kept in the user data folder, where librime finds them whichever program
    // deploys, while its shared data folder is the frontends' own.
    static constexpr const char* shippedRimeFiles[] = {"tovi.yaml"};
    // Throws DeployError, naming the folder, when the build folder exists but
    // this process can't write it (read-only, or another user's after a
    // frontend ran under sudo): librime would keep the old build and only log
    // its failure.
    static void ensureWritableBuild(const std::filesystem::path& built);
    // Copies each of shippedRimeFiles from the shared data folder of `paths`
    // into its user data folder, leaving an unchanged copy as it is.
    static void installShippedFiles(const TOVIPaths& paths);
    // librime compiles with the traits' shared data folder; the layers come
    // from the user and shared data folders of `paths`. Ends by removing old log
    // files from the traits' log folder.
    static DeployResult deploy(const RimeTraits& traits, const TOVIPaths& paths);
    // librime's own clean-up of old logs, which its maintenance runs and its
    // synchronous deploy doesn't: the regular files (not links) whose names
    // begin with "rime." and don't hold today's date as ".YYYYMMDD" (local time).
    static void removeOldLogFiles(const std::filesystem::path& logDir);
    // Deploys a throwaway copy of the workspace and removes it on every path.
    static DeployResult dryRun(const WorkspaceOptions& options);
    // One line on standard error for each hand-edited managed patch file this
    // process moved to the backup folder before regenerating it.
    static void reportSavedHandEdits();
    // After a successful real deploy: when the workspace is the RIME folder of
    // a desktop frontend, asks that frontend, if it runs, to load the build, and
    // prints one line "input method: …" saying what came of it. A request that
    // failed goes to standard error and ends in FailureExit; the build stays.
    static void reloadFrontend(const TOVIPaths& paths);
};

} // namespace tovi
