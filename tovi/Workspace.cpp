#include "tovi/Workspace.h"

#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeError.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Support/UUID.h"
#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace tovi {

namespace fs = std::filesystem;

std::vector<ConfigTarget> Workspace::shippedTargets(const std::optional<fs::path>& shared) {
    std::vector<ConfigTarget> targets{ConfigTarget::defaultConfig(), ConfigTarget::frontend()};
    if (!shared) return targets;
    std::error_code error;
    for (fs::directory_iterator it(*shared / "tovi/defaults", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 5 || !name.ends_with(".yaml")) continue;
        const std::string stem = name.substr(0, name.size() - 5);
        if (stem != "default" && stem != "tovi") targets.push_back(ConfigTarget::schema(stem));
    }
    return targets;
}

namespace {

std::vector<std::string> listedSchemas(const std::optional<ConfigValue>& builtDefault) {
    std::vector<std::string> schemas;
    if (!builtDefault) return schemas;
    const ConfigValue* list = builtDefault->valueAt("schema_list");
    if (!list || !list->listValue()) return schemas;
    for (const ConfigValue& element : *list->listValue()) {
        const ConfigValue* schema = element["schema"];
        if (auto id = schema ? schema->stringValue() : std::nullopt) schemas.push_back(*id);
    }
    return schemas;
}

// Whole MB, or whole KB below 1 MB: rounded up for what is needed and down for
// what is free, so that neither is told as smaller, or larger, than it is.
std::string sizeText(uintmax_t bytes, bool roundUp) {
    const bool megabytes = bytes >= (1 << 20);
    const uintmax_t unit = megabytes ? 1 << 20 : 1 << 10;
    return std::to_string((bytes + (roundUp ? unit - 1 : 0)) / unit) + (megabytes ? " MB" : " KB");
}

} // namespace

DeployError DeployError::insufficientSpace(const fs::path& folder, uintmax_t needed, uintmax_t available) {
    return DeployError("not enough free space for the deploy: it needs about " + sizeText(needed, true) + " in " +
                       folder.string() + ", " + sizeText(available, false) + " are free");
}

void Workspace::ensureRoomToBuild(const fs::path& built) {
    uintmax_t held = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(built, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) held += it->file_size(sizeError);
    }
    // The folder may not exist yet: its nearest existing parent tells the file system.
    fs::path folder = built;
    while (!fs::exists(folder, error) && folder.has_relative_path()) folder = folder.parent_path();
    const fs::space_info space = fs::space(folder, error);
    if (error) return;  // nothing known: librime finds out for itself
    const uintmax_t needed = held + buildMargin;
    if (space.available < needed) throw DeployError::insufficientSpace(built, needed, space.available);
}

void Workspace::installShippedFiles(const TOVIPaths& paths) {
    if (!paths.sharedDataDir) return;
    for (const char* name : shippedRimeFiles) {
        const auto shipped = readFileIfPresent(*paths.sharedDataDir / name);
        if (!shipped) continue;
        const fs::path installed = paths.userDataDir / name;
        // Rewritten only when it changed: librime rebuilds what depends on a
        // source whose modification time moved.
        if (readFileIfPresent(installed) != shipped) writeFileAtomically(installed, *shipped);
    }
}

Workspace::DeployResult Workspace::deploy(const RimeTraits& traits, const TOVIPaths& paths) {
    const auto start = std::chrono::steady_clock::now();
    ConfigLayers layers(paths);
    // librime replaces a record it can't read, losing the installation id and
    // the sync folder: refuse before it sees one.
    SettingsStore(paths, SettingCatalog::bundled()).installationRecord();
    const fs::path built = traits.stagingDir.value_or(paths.stagingDir());
    // Checked before the preparation hands the pending list over.
    ensureRoomToBuild(built);

    // The last moment to stop: the preparation removes the built files it
    // replaces, so from here on the deploy runs to its end.
    throwIfInterrupted();
    RimeEngine& engine = RimeEngine::shared();
    engine.initialize(traits);

    installShippedFiles(paths);
    layers.prepareForDeploy(shippedTargets(paths.sharedDataDir));
    // librime's own synchronous deploy runs the tasks of a full-check
    // maintenance (installation, workspace, user dictionaries, trash) on this
    // thread. Handing them to librime's maintenance thread and joining it
    // costs a thread start and a wake-up, which a busy machine stretches to
    // tens of milliseconds; the outcome is the deploy's own answer.
    bool librimeDeployed = true;
    try {
        engine.deploySynchronously();
    } catch (const RimeError& error) {
        if (error.kind() != RimeError::Kind::deployFailed) throw;
        librimeDeployed = false;
    }
    const bool frontendDeployed = engine.deployConfigFile("tovi.yaml", "config_version");

    const std::optional<ConfigValue> builtDefault = ConfigValue::loadIfReadable(built / "default.yaml");

    DeployResult result;
    result.schemas = listedSchemas(builtDefault);
    for (const std::string& schema : result.schemas) {
        std::error_code error;
        if (!fs::exists(built / (schema + ".schema.yaml"), error)) result.failedSchemas.push_back(schema);
    }
    result.succeeded = librimeDeployed && frontendDeployed && builtDefault && result.failedSchemas.empty();
    if (result.succeeded) layers.markDeployed();
    if (traits.logDir) removeOldLogFiles(*traits.logDir);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void Workspace::removeOldLogFiles(const fs::path& logDir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, ".%Y%m%d", &local);

    std::error_code error;
    for (fs::directory_iterator it(logDir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        if (!name.starts_with("rime.") || name.find(today) != std::string::npos ||
            !it->is_regular_file(statusError) || it->is_symlink(statusError))
            continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

namespace {

bool leftOutOfDryRun(const std::string& name) {
    return name == "build" || name == "sync" || name.ends_with(".userdb") || name.starts_with(".");
}

// Removes the copy however the dry run ends.
struct RemovedOnExit {
    fs::path folder;
    ~RemovedOnExit() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

} // namespace

Workspace::DeployResult Workspace::dryRun(const WorkspaceOptions& options) {
    const TOVIPaths real = options.paths();
    const RemovedOnExit copy{fs::temp_directory_path() / ("tovi-dry-run-" + randomUUIDString())};
    // Private from the start: the copy holds the user's phrases and settings.
    if (::mkdir(copy.folder.c_str(), 0700) != 0)
        throw fs::filesystem_error("create the dry-run copy", copy.folder, std::error_code(errno, std::generic_category()));

    std::error_code listError;
    for (fs::directory_iterator it(real.userDataDir, listError), end; !listError && it != end;
         it.increment(listError)) {
        const std::string name = it->path().filename().string();
        if (leftOutOfDryRun(name)) continue;
        fs::copy(it->path(), copy.folder / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        throwIfInterrupted();
    }

    const TOVIPaths copyPaths(copy.folder, std::nullopt, real.sharedDataDir);
    const ConfigLayers layers(copyPaths);
    for (const ConfigTarget& target : layers.managedTargets()) layers.invalidateBuild(target);

    RimeTraits traits = options.traits(std::nullopt);
    traits.userDataDir = copy.folder;
    DeployResult result = deploy(traits, copyPaths);
    throwIfInterrupted();
    return result;
}

void Workspace::reportSavedHandEdits() {
    for (const ConfigLayers::SavedHandEdit& edit : ConfigLayers::takeSavedHandEdits()) {
        std::cerr << edit.file.string() << " 有手工修改，已移到 " << edit.copy.string()
                  << " 后重新生成；手写的补丁请放在 " << edit.importedLayer.string() << "\n";
    }
}

void Workspace::reloadFrontend(const TOVIPaths& paths) {
    const std::optional<RimeFrontend> frontend = RimeFrontend::owning(paths.userDataDir);
    if (!frontend) return;
    const std::string name(frontend->name());
    if (!frontend->isRunning()) {
        std::cout << "input method: " << name << " is not running; the change takes effect when it next starts\n"
                  << std::flush;
        return;
    }
    try {
        frontend->deploy();
    } catch (const FrontendError& error) {
        std::cerr << "input method: " << name << " did not reload: " << error.description() << "\n";
        throw FailureExit{};
    }
    // Fcitx 5 answers once its engine has begun the reload; IBus passes the
    // request on to its engine without an answer.
    std::cout << "input method: " << name << (frontend->kind == RimeFrontend::Kind::ibus ? " was asked to reload\n" : " reloaded\n")
              << std::flush;
}

} // namespace tovi
