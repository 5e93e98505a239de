#include "tovi/Workspace.h"

#include "RimeKit/RimeConfigReader.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeError.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/DiskFullError.h"
#include "TOVICore/Support/FileDescriptor.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"
#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

using LayerError = ConfigLayers::LayerError;

// The record must read the same to TOVI and to librime, so that every
// command takes it alike: TOVI's reader refuses what librime would read
// otherwise than it looks (a repeated key, of which librime keeps the last),
// and librime's refuses some records TOVI's takes (a list as a key, deep
// nesting). TOVI's reading names the line where it finds a fault, and tells a
// list that librime's interface can't tell from nothing.
Workspace::InstallationRecord readAsLibrimeDoes(const fs::path& file, const std::string& text) {
    std::optional<ConfigValue> ours;
    try {
        ours = ConfigValue::parse(text);
    } catch (const YAMLError& error) {
        throw LayerError::unreadable(file, error.description());
    }
    // librime writes no aliases into its record, and its reader can't be
    // trusted with them: it crashes on one that names its own collection.
    if (ConfigValue::holdsAliases(text))
        throw LayerError::unreadable(file, "含有 YAML 别名（*名称），RIME 读它会崩溃或耗尽内存");
    const auto librime =
        text.find('\0') == std::string::npos ? RimeEngine::shared().readYAML(text) : nullptr;
    if (!librime) throw LayerError::unreadable(file, "RIME 读不了它（见上面 librime 的消息）");
    if (librime->listSize("") > 0 || librime->stringValue("") || (ours && !ours->isNull() && !ours->entries()))
        throw LayerError::unreadable(file, "内容不是映射（map）");
    Workspace::InstallationRecord record{librime->stringValue("installation_id"), librime->stringValue("sync_dir")};
    for (const auto& [key, value] : {std::pair("installation_id", record.installationID), {"sync_dir", record.syncDir}}) {
        const ConfigValue* our = ours ? (*ours)[key] : nullptr;
        const bool collection = librime->listSize(key) > 0 || !librime->mapKeys(key).empty() ||
                                (our && !our->isNull() && !our->stringValue());
        if (!value && collection) throw LayerError::unreadable(file, std::string(key) + " 不是文本");
    }
    // An id that names no folder of its own in the sync folder: librime would
    // sync into the sync folder itself or beside it, and a deploy would give
    // the installation a new id, and so a new folder, in its place.
    const ConfigValue* id = ours ? (*ours)["installation_id"] : nullptr;
    if (id && (!record.installationID || *record.installationID == "" || *record.installationID == "." ||
               *record.installationID == ".." || record.installationID->find('/') != std::string::npos)) {
        const std::string shown = record.installationID ? "“" + escapingControlCharacters(*record.installationID) + "”" : "空值";
        throw Error(file.string() + " 中的 installation_id 是 " + shown +
                    "：它必须是一个普通的名称（不为空，不是 . 或 ..，不含 /），本机在同步文件夹里的文件夹就以它命名。"
                    "请改正它，或删除这一行让 RIME 生成新的，然后重试。");
    }
    return record;
}

} // namespace

Workspace::InstallationRecord Workspace::checkInstallationRecord(const RimeTraits& traits, const TOVIPaths& paths,
                                                                 bool keepAside) {
    const fs::path file = paths.userDataDir / "installation.yaml";
    if (!itemExists(file)) return {};
    try {
        const auto text = readFileIfPresent(file);
        if (!text) throw LayerError::unreadable(file, "无法读取文件");
        RimeEngine::shared().setup(traits);
        return readAsLibrimeDoes(file, *text);
    } catch (const LayerError& error) {
        std::string kept;
        try {
            const auto copy = keepAside ? keepUndecodableBytes(file, [](const std::string&) { return false; })
                                        : std::nullopt;
            if (copy) kept = "，另存了一份在 " + copy->string();
        } catch (const std::exception&) {
        }
        throw Error(error.description() + "。RIME 读不了或会误读这样的记录（换掉安装 ID、丢掉同步目录），所以已停止：" +
                    "它原样留在原处" + kept + "。请修正或删除 " + file.string() + " 后重试。");
    }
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
    return DeployError("磁盘空间不足，无法部署：「" + folder.string() + "」需要约 " + sizeText(needed, true) + "，只有 " +
                       sizeText(available, false) + " 可用。请删除这个磁盘上不需要的文件，腾出一些空间，然后再试一次。");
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

namespace {

// The folder a build folder that is a symbolic link points at (through every
// link on the way); the folder itself otherwise.
fs::path linkedFolder(const fs::path& build) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(build, error))) return build;
    fs::path target = fs::read_symlink(build, error);
    if (error) return build;
    if (target.is_relative()) target = build.parent_path() / target;
    const fs::path resolved = fs::weakly_canonical(target, error);
    return error ? build : resolved;
}

// Fills the buffer from the file, short only at its end; -1 on a read error.
ssize_t readFully(int fd, std::vector<char>& buffer) {
    size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// Whether the two files hold the same bytes, read side by side a block at a
// time: the tables are megabytes, and most that differ do so early.
bool sameContent(const fs::path& one, const fs::path& other) {
    const FileDescriptor first(::open(one.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor second(::open(other.c_str(), O_RDONLY | O_CLOEXEC));
    if (first.get() < 0 || second.get() < 0) return false;
    std::vector<char> a(1 << 16), b(1 << 16);
    for (;;) {
        const ssize_t got = readFully(first.get(), a);
        if (got < 0 || readFully(second.get(), b) != got) return false;
        if (got == 0) return true;
        if (std::memcmp(a.data(), b.data(), static_cast<size_t>(got)) != 0) return false;
    }
}

// The build a deploy makes, beside the build in use ("build" becomes
// ".build.next"): a copy of it that librime brings up to date. It takes the
// place of the build in use only once it is known complete, so a refused,
// failed or interrupted deploy leaves the previous build whole; otherwise it is
// removed when it goes. A build folder that is a symbolic link stays one: the
// folder it points at is the build in use, and the new build is made beside
// that folder and takes its place.
class NextBuild {
public:
    explicit NextBuild(const fs::path& build)
        : inUse_(linkedFolder(build)), folder_(inUse_.parent_path() / ("." + inUse_.filename().string() + ".next")) {
        // Left by a deploy that was killed.
        fs::remove_all(folder_);
        if (fs::exists(inUse_)) {
            copyItemKeepingLinks(inUse_, folder_);
            copies_ = filesIn(folder_);
        } else {
            fs::create_directory(folder_);
        }
    }
    ~NextBuild() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    NextBuild(const NextBuild&) = delete;
    NextBuild& operator=(const NextBuild&) = delete;

    const fs::path& folder() const { return folder_; }

    // Swaps the two folders in one step; the old build, now in folder(), goes
    // with this object. A file librime left as it was stays the same file (its
    // inode and time), as it would had librime built in place: a frontend
    // rebuilds nothing for it.
    void takePlace() const {
        keepUnchangedFiles();
        const bool exchanged = ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, inUse_.c_str(), RENAME_EXCHANGE) == 0;
        if (!exchanged && (errno != ENOENT || ::rename(folder_.c_str(), inUse_.c_str()) != 0))
            throw fs::filesystem_error("put the new build in place", folder_, inUse_,
                                       std::error_code(errno, std::generic_category()));
    }

private:
    // A regular file as the file system knows it: a file librime rewrites or
    // replaces gets a new time or a new inode.
    struct FileStamp {
        ino_t inode = 0;
        timespec modified{};
        off_t size = 0;
        bool operator==(const FileStamp& other) const {
            return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
                   modified.tv_nsec == other.modified.tv_nsec && size == other.size;
        }
    };

    static std::optional<FileStamp> stampOf(const fs::path& file) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return FileStamp{info.st_ino, info.st_mtim, info.st_size};
    }

    static std::map<fs::path, FileStamp> filesIn(const fs::path& folder) {
        std::map<fs::path, FileStamp> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (const auto stamp = stampOf(it->path())) files.emplace(it->path(), *stamp);
        return files;
    }

    void keepUnchangedFiles() const {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
            std::error_code fileError;
            const std::optional<FileStamp> stamp = stampOf(it->path());
            if (!stamp) continue;
            const fs::path old = inUse_ / it->path().lexically_relative(folder_);
            if (!fs::is_regular_file(fs::symlink_status(old, fileError))) continue;
            // A copy librime left alone is the old file's content without
            // reading the two (the tables are megabytes); one it wrote anew may
            // still hold the same bytes.
            const auto copied = copies_.find(it->path());
            const bool untouched = copied != copies_.end() && copied->second == *stamp;
            if (!untouched && (fs::file_size(old, fileError) != static_cast<std::uintmax_t>(stamp->size) ||
                               !sameContent(old, it->path())))
                continue;
            // Linked beside it first, so that a failed link (another user's file) leaves the copy.
            const fs::path link = it->path().string() + ".old";
            if (::link(old.c_str(), link.c_str()) != 0) continue;
            if (::rename(link.c_str(), it->path().c_str()) != 0) fs::remove(link, fileError);
        }
    }

    fs::path inUse_;
    fs::path folder_;
    std::map<fs::path, FileStamp> copies_;  // the copy's files as it was made
};

// librime's time to apply a layer's patch keys grows faster than their number:
// a few thousand take seconds, ten thousand half a minute.
constexpr size_t slowPatchKeys = 3000;

void warnOfSlowLayers(const ConfigLayers& layers) {
    for (const ConfigTarget& target : layers.managedTargets()) {
        for (const fs::path& file : {layers.importedURL(target), layers.generatedURL(target)}) {
            size_t keys = 0;
            try {
                keys = ConfigLayers::patchEntries(file).size();
            } catch (const std::exception&) {
            }
            if (keys <= slowPatchKeys) continue;
            std::cerr << "注意：" << file.lexically_relative(layers.paths.userDataDir).string() << " 有 " << keys
                      << " 个补丁键，librime 应用它们的时间增长得比键数快，这次部署会很慢（上万个键要几十秒）。"
                         "把同一处的键合并成一个映射可以减少键数。\n";
        }
    }
}

// Less room than this left on the build folder's disk after a failed deploy:
// librime stopped for want of space.
constexpr uintmax_t fullDisk = 1 << 20;

void reportLeftOutSchemas() {
    for (const std::string& id : ConfigLayers::takeLeftOutSchemaIDs())
        std::cerr << "方案 ID 不能用作文件名：“" << id << "”，已从方案列表中略去，其余方案照常部署。\n";
}

} // namespace

void Workspace::ensureWritableBuild(const fs::path& built) {
    std::error_code missing;
    if (!fs::exists(built, missing)) return;
    const int problem = !fs::is_directory(built, missing)              ? ENOTDIR
                        : ::access(built.c_str(), W_OK | X_OK) == 0 ? 0
                                                                      : errno;
    if (problem == 0) return;
    const fs::filesystem_error cause("write", built, std::error_code(problem, std::generic_category()));
    if (problem == ENOTDIR)
        throw DeployError("构建目录 " + built.string() + " 是一个文件，不是文件夹，部署没有进行。" +
                          FileError::from(cause).description());
    throw DeployError("无法写入构建目录 " + built.string() + "，部署没有进行，原有的构建未动。" +
                      FileError::from(cause).description() +
                      "（输入法曾用 sudo 运行过时，它属于 root：交还给当前用户或删除它即可。）");
}

void Workspace::refuseAliasesLibrimeCanNotRead(const fs::path& userDataDir) {
    std::string files;
    std::error_code error;
    for (fs::directory_iterator it(userDataDir, error), end; !error && it != end; it.increment(error)) {
        // A dictionary's YAML ends at "...": its table below is no YAML at all.
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".yaml") || name.ends_with(".dict.yaml")) continue;
        const auto text = readFileIfPresent(it->path());
        if (!text || !ConfigValue::holdsAliases(*text)) continue;
        try {
            ConfigValue::parse(*text);
        } catch (const YAMLError& problem) {
            if (problem.description().find("alias") != std::string::npos)
                files += "\n  " + escapingControlCharacters(it->path().string()) + ":" + problem.description();
        }
    }
    if (!files.empty())
        throw DeployError("部署没有进行，原有的构建未动：这些文件里的 YAML 别名（*名称）会让 librime 崩溃或耗尽内存，"
                          "请改正后重试：" + files);
}

void Workspace::checkAdoptable(const TOVIPaths& paths) {
    const ConfigLayers layers(paths);
    layers.checkAdoptable(layers.deployWrittenTargets(shippedTargets(paths.sharedDataDir)));
}

Workspace::DeployResult Workspace::deploy(const RimeTraits& traits, const TOVIPaths& paths) {
    const auto start = std::chrono::steady_clock::now();
    ConfigLayers layers(paths);
    checkAdoptable(paths);
    checkInstallationRecord(traits, paths);
    refuseAliasesLibrimeCanNotRead(paths.userDataDir);
    const fs::path built = traits.stagingDir.value_or(paths.stagingDir());
    // Checked before the preparation hands the pending list over.
    ensureRoomToBuild(built);
    ensureWritableBuild(built);

    throwIfInterrupted();
    RimeEngine& engine = RimeEngine::shared();
    engine.initialize(traits);

    installShippedFiles(paths);
    const NextBuild next(built);
    layers.prepareForDeploy(shippedTargets(paths.sharedDataDir), next.folder());
    reportLeftOutSchemas();
    warnOfSlowLayers(layers);
    // librime's own synchronous deploy runs the tasks of a full-check
    // maintenance (installation, workspace, user dictionaries, trash); the
    // outcome is the deploy's own answer.
    RimeTraits building = traits;
    building.stagingDir = next.folder();
    const RimeEngine::DeployOutcome deployed = engine.deployInChildProcess(building, "tovi.yaml", "config_version");

    const std::optional<ConfigValue> builtDefault = ConfigValue::loadIfReadable(next.folder() / "default.yaml");
    DeployResult result;
    result.schemas = listedSchemas(builtDefault);
    for (const std::string& schema : result.schemas) {
        std::error_code error;
        if (!fs::exists(next.folder() / (schema + ".schema.yaml"), error)) result.failedSchemas.push_back(schema);
    }
    result.succeeded =
        deployed.workspaceDeployed && deployed.configDeployed && builtDefault && result.failedSchemas.empty();
    result.buildFolder = built;
    result.librimeCrashSignal = deployed.crashSignal;
    if (!builtDefault) result.refusedConfigs.push_back(ConfigTarget::defaultConfig());
    if (!deployed.configDeployed) result.refusedConfigs.push_back(ConfigTarget::frontend());
    if (!result.succeeded) {
        // librime stops where a write fails, and tells no one why.
        std::error_code error;
        const fs::space_info space = fs::space(next.folder(), error);
        result.diskFull = !error && space.available < fullDisk;
    }
    if (result.succeeded) {
        // The last moment to stop: from here on the new build is the one in use.
        throwIfInterrupted();
        next.takePlace();
        layers.markDeployed();
    }
    if (traits.logDir) removeOldLogFiles(*traits.logDir);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void Workspace::reportFailure(const DeployResult& result, const TOVIPaths& paths) {
    if (result.succeeded) return;
    if (result.diskFull) {
        std::cerr << DiskFullError(result.buildFolder).description() << "（部署时磁盘写满了，原有的构建未动。）\n";
        return;
    }
    if (result.librimeCrashSignal != 0) {
        const char* name = ::sigabbrev_np(result.librimeCrashSignal);
        std::cerr << "librime 在部署中途崩溃了（信号 SIG" << (name ? name : std::to_string(result.librimeCrashSignal))
                  << "），原有的构建未动。它的消息见上面和 " << escapingControlCharacters(paths.logDir.string())
                  << "。\n";
        return;
    }
    const ConfigLayers layers(paths);
    for (const ConfigTarget& target : result.refusedConfigs) {
        std::string sources;
        for (const fs::path& file : {paths.userDataDir / (target.configID() + ".yaml"), layers.shimURL(target),
                                     layers.importedURL(target), layers.generatedURL(target)}) {
            std::error_code error;
            if (fs::exists(file, error)) sources += "\n  " + escapingControlCharacters(file.string());
        }
        std::cerr << "RIME 拒绝了配置 " << target.configID() << "（没有生成 " << target.configID()
                  << ".yaml），原有的构建未动。原因见上面 librime 的消息；这个配置由以下文件组成：" << sources << "\n";
    }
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
    checkInstallationRecord(options.traits(std::nullopt), real, false);
    refuseAliasesLibrimeCanNotRead(real.userDataDir);
    // Named where the user keeps them, not in the copy.
    checkAdoptable(real);
    const RemovedOnExit copy{fs::temp_directory_path() / ("tovi-dry-run-" + randomUUIDString())};
    // Private from the start: the copy holds the user's phrases and settings.
    if (::mkdir(copy.folder.c_str(), 0700) != 0)
        throw fs::filesystem_error("create the dry-run copy", copy.folder, std::error_code(errno, std::generic_category()));

    std::error_code listError;
    for (fs::directory_iterator it(real.userDataDir, listError), end; !listError && it != end;
         it.increment(listError)) {
        const std::string name = it->path().filename().string();
        if (leftOutOfDryRun(name)) continue;
        copyItemKeepingLinks(it->path(), copy.folder / name);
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
        frontend->reload();
    } catch (const FrontendError& error) {
        std::cerr << "input method: " << name << " did not reload: " << error.description() << "\n";
        throw FailureExit{};
    }
    std::cout << "input method: " << name << " reloaded\n" << std::flush;
}

} // namespace tovi
