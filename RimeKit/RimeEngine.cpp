/*
 * Wraps librime's C function table in one main-thread object that takes the library through setup,
 * initialisation, deployment and teardown. Traits become C structs whose strings are kept alive
 * here, and each initialize finalizes the former state first. Sessions are handed out as shared
 * pointers but tracked weakly, so finalize, a sync or a cleanup can invalidate the wrappers before
 * librime closes what they stand for. Notifications enter through a static callback and are posted
 * to MainQueue, where the handler runs. The long deploy runs in a forked child that reports
 * through its exit status.
 */
#include "RimeKit/RimeEngine.h"

#include "RimeKit/MainQueue.h"
#include "RimeKit/ParallelDeploy.h"
#include "RimeKit/RimeConfigReader.h"
#include "RimeKit/RimeError.h"
#include "RimeKit/RimeSession.h"
#include "RimeKit/RimeText.h"
#include "TOVICore/Support/FileDescriptor.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/SharedLibrary.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <rime_api.h>
#include <rime_levers_api.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace tovi {

namespace {

// Set by the constructor for cleanUpAtExit: std::atexit takes a function without arguments, so the
// engine can't be passed to it.
RimeEngine* instance = nullptr;
// Keeps a repeated initialize from registering the exit handler again; std::atexit would run it
// once per registration.
bool cleanUpAtExitRegistered = false;

// The search resumes where the cut was made, so neighbouring occurrences go too, but one formed
// across a cut stays: taking "ab" out of "aabb" leaves "ab". An empty part would loop for ever.
void removeAll(std::string& text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

} // namespace

RimeEngine& RimeEngine::shared() {
    MainQueue::requireMainThread("RimeEngine::shared");
    // Never destroyed: librime keeps the engine as its notification context.
    static RimeEngine* engine = new RimeEngine;
    return *engine;
}

RimeEngine::RimeEngine() : api_(TOVI_LIBRARY_FUNCTION(rime, rime_get_api)()) {
    if (!api_) {
        std::fprintf(stderr, "librime did not return an API table\n");
        std::abort();
    }
    instance = this;
}

// A deque doesn't move its elements when it grows at the end, so pointers given out earlier stay
// valid; in a vector, short strings held inside the string object would change address. Each
// makeRawTraits call adds fresh copies, even for equal traits.
const char* RimeEngine::retain(std::string text) {
    return retainedCStrings_.emplace_back(std::move(text)).c_str();
}

rime_traits_t RimeEngine::makeRawTraits(const tovi::RimeTraits& traits) {
    ::RimeTraits raw = {};
    // Records the struct's size, by which librime tells which members the caller knows; it has to
    // come before the struct is handed over.
    RIME_STRUCT_INIT(::RimeTraits, raw);
    raw.shared_data_dir = retain(traits.sharedDataDir.string());
    raw.user_data_dir = retain(traits.userDataDir.string());
    raw.distribution_name = retain(traits.distributionName);
    raw.distribution_code_name = retain(traits.distributionCodeName);
    raw.distribution_version = retain(traits.distributionVersion);
    raw.app_name = retain(traits.appName);
    raw.modules = nullptr;
    raw.min_log_level = traits.minLogLevel;
    // An unset log folder is passed as an empty text, while the two optional folders below are
    // passed as null, which leaves librime its own default for them.
    raw.log_dir = retain(traits.logDir ? traits.logDir->string() : std::string());
    raw.staging_dir = traits.stagingDir ? retain(traits.stagingDir->string()) : nullptr;
    raw.prebuilt_data_dir = traits.prebuiltDataDir ? retain(traits.prebuiltDataDir->string()) : nullptr;
    return raw;
}

void RimeEngine::setup(const tovi::RimeTraits& traits) {
    MainQueue::requireMainThread("RimeEngine::setup");
    auto raw = makeRawTraits(traits);
    if (!isSetUp_) {
        api_->setup(&raw);
        // initialize calls setup first when needed, so the handler is in place before librime's
        // first initialisation can send anything. The engine is the context that receive casts
        // back.
        api_->set_notification_handler(&RimeEngine::receive, this);
        isSetUp_ = true;
    }
    traits_ = traits;
}

void RimeEngine::initialize(const tovi::RimeTraits& traits) {
    MainQueue::requireMainThread("RimeEngine::initialize");
    if (!isSetUp_) setup(traits);
    // Does nothing the first time; later it invalidates the old sessions and shuts librime down,
    // so that it is never initialised on top of a running state.
    finalize();
    auto raw = makeRawTraits(traits);
    api_->initialize(&raw);
    if (!cleanUpAtExitRegistered) {
        // librime's static teardown closes the sessions still open after
        // objects they use are gone, and crashes; registered after librime's
        // first initialisation, this closes them before that teardown.
        std::atexit(&RimeEngine::cleanUpAtExit);
        cleanUpAtExitRegistered = true;
    }
    traits_ = traits;
    isInitialized_ = true;
    // The deployer was loaded with the former folders; clearing the flag makes the next
    // ensureDeployerLoaded load it again with the new ones.
    deployerLoaded_ = false;
}

void RimeEngine::ensureInitialized(const tovi::RimeTraits& traits) {
    if (isInitialized_ && traits_ == traits) return;
    initialize(traits);
}

void RimeEngine::finalize() {
    MainQueue::requireMainThread("RimeEngine::finalize");
    if (!isInitialized_) return;
    // The wrappers are invalidated while librime is still up, before their sessions disappear
    // under them.
    invalidateSessions();
    api_->finalize();
    isInitialized_ = false;
}

void RimeEngine::invalidateSessions() {
    for (const auto& weak : sessions_) {
        // lock() skips sessions whose owners have already let go and keeps the others alive during
        // the call.
        if (auto session = weak.lock()) session->invalidate();
    }
    sessions_.clear();
}

bool RimeEngine::startMaintenance(bool fullCheck) {
    MainQueue::requireMainThread("RimeEngine::startMaintenance");
    return api_->start_maintenance(fullCheck);
}

bool RimeEngine::isMaintaining() const {
    MainQueue::requireMainThread("RimeEngine::isMaintaining");
    return api_->is_maintenance_mode();
}

void RimeEngine::joinMaintenance() {
    MainQueue::requireMainThread("RimeEngine::joinMaintenance");
    api_->join_maintenance_thread();
}

void RimeEngine::deployAndWait(bool fullCheck) {
    if (startMaintenance(fullCheck)) joinMaintenance();
}

RimeEngine::DeployOutcome RimeEngine::deployInChildProcess(const tovi::RimeTraits& traits, const std::string& fileName,
                                                           const std::string& versionKey) {
    MainQueue::requireMainThread("RimeEngine::deployInChildProcess");
    if (!isInitialized_) throw RimeError::notInitialized();
    // installation_update runs as a task of librime's deployer, so the deployer has to be loaded
    // before it.
    ensureDeployerLoaded();
    api_->run_task("installation_update");
    auto raw = makeRawTraits(traits);
    // Text still buffered at the fork would be copied into the child, where any flush would write
    // it a second time.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    // Only the calling thread goes on in the child, with a copy of librime's state. Finalising
    // librime there leaves this process's sessions and flags untouched.
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "start the deploy");
    if (child == 0) {
        // Ends with this process, killed or not: it shares the workspace lock,
        // and its build is of use to nobody else.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that ends after the prctl call. If it ended
        // before, the child already has another parent, the ids differ and the child leaves here.
        if (::getppid() != parent) ::_exit(0);
        // Ctrl-C in the terminal reaches the whole process group: it ends the child at once.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // Bit 0 stands for the workspace and bit 1 for the config file: 3 means both were
        // deployed, 2 only the file, 0 neither. The parent takes the bits apart again at the end.
        int status = 0;
        try {
            // librime's components take their folders when they are made.
            api_->finalize();
            api_->initialize(&raw);
            api_->deployer_initialize(&raw);
            if (deployWorkspaceInParallel(api_, raw, std::thread::hardware_concurrency())) status |= 1;
            if (api_->deploy_config_file(fileName.c_str(), versionKey.c_str())) status |= 2;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "librime: %s\n", error.what());
            // An exception from the second step would otherwise leave bit 0 set; clearing it makes
            // a child that throws report nothing deployed.
            status = 0;
        }
        // Nothing of this process's exit handlers, buffers or librime's teardown runs twice.
        ::_exit(status);
    }
    // The child's end wakes the wait at once; the timeout is for an interruption.
    const FileDescriptor childEnd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    int status = 0;
    for (;;) {
        // WNOHANG gives 0 while the child runs, so the loop goes on to look for an interruption. A
        // wait cut short by a signal takes the same path, and other errors throw.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait for the deploy");
        if (interruptionSignal() != 0) {
            ::kill(child, SIGKILL);
            // Reaps the killed child before the exception leaves, or it would remain as a zombie;
            // a signal during this wait just repeats it.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            throwIfInterrupted();
        }
        // With a pidfd, the child's end makes the descriptor readable. If none could be opened,
        // poll gets no entries and acts as a 20 ms sleep, so the loop still works by asking
        // waitpid again.
        pollfd wait{.fd = childEnd.get(), .events = POLLIN, .revents = 0};
        ::poll(&wait, childEnd.get() >= 0 ? 1 : 0, 20);
    }
    // Both deploy fields keep their false defaults here, whatever the child had finished before
    // the crash.
    if (WIFSIGNALED(status)) return {.crashSignal = WTERMSIG(status)};
    if (!WIFEXITED(status)) return {};
    return {(WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

void RimeEngine::ensureDeployerLoaded() {
    // Runs once per initialisation, as initialize resets the flag. Without stored traits there are
    // no folders to pass, so it returns and the flag stays false.
    if (deployerLoaded_ || !traits_) return;
    auto raw = makeRawTraits(*traits_);
    api_->deployer_initialize(&raw);
    deployerLoaded_ = true;
}

bool RimeEngine::deployConfigFile(const std::string& fileName, const std::string& versionKey) {
    MainQueue::requireMainThread("RimeEngine::deployConfigFile");
    ensureDeployerLoaded();
    return api_->deploy_config_file(fileName.c_str(), versionKey.c_str());
}

bool RimeEngine::syncUserData() {
    MainQueue::requireMainThread("RimeEngine::syncUserData");
    ensureDeployerLoaded();
    // librime takes the sync folder from installation.yaml; without that file it
    // would sync into "sync" of the working directory. Recording the
    // installation first puts the folder into the user data directory.
    std::error_code error;
    // The error_code overload doesn't throw; a failed check counts as a missing file, so the
    // installation is then recorded again.
    if (traits_ && !std::filesystem::exists(traits_->userDataDir / "installation.yaml", error)) {
        api_->run_task("installation_update");
    }
    // librime closes every session before it syncs; their ids may be reused.
    invalidateSessions();
    return api_->sync_user_data();
}

std::string RimeEngine::userDataSyncDir() const {
    MainQueue::requireMainThread("RimeEngine::userDataSyncDir");
    std::array<char, 4096> buffer{};
    api_->get_user_data_sync_dir(buffer.data(), buffer.size());
    return textFromNullTerminated(buffer);
}

bool RimeEngine::restoreUserDictionary(const std::filesystem::path& snapshot) {
    MainQueue::requireMainThread("RimeEngine::restoreUserDictionary");
    // The restore is refused while maintenance runs, as well as before initialisation.
    if (!isInitialized_ || api_->is_maintenance_mode()) return false;
    ensureDeployerLoaded();
    RimeModule* module = api_->find_module("levers");
    // The first macro checks by the struct's recorded size that the module has a get_api member at
    // all, before the pointer is read. The levers table gets the same kind of check below.
    if (!module || !RIME_STRUCT_HAS_MEMBER(*module, module->get_api) || !module->get_api) return false;
    auto* levers = reinterpret_cast<RimeLeversApi*>(module->get_api());
    if (!levers || !RIME_API_AVAILABLE(levers, restore_user_dict)) return false;
    return levers->restore_user_dict(snapshot.c_str());
}

std::shared_ptr<RimeSession> RimeEngine::createSession() {
    MainQueue::requireMainThread("RimeEngine::createSession");
    if (!isInitialized_) throw RimeError::notInitialized();
    const RimeSessionId id = api_->create_session();
    // librime gives 0 instead of an id when it can't create a session.
    if (id == 0) throw RimeError::sessionCreationFailed();
    std::shared_ptr<RimeSession> session(new RimeSession(*this, id));
    // Dropping dead entries at each creation keeps the list from growing with every session ever
    // made.
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    sessions_.push_back(session);
    return session;
}

void RimeEngine::cleanupAllSessions() {
    MainQueue::requireMainThread("RimeEngine::cleanupAllSessions");
    invalidateSessions();
    api_->cleanup_all_sessions();
}

std::vector<RimeSchemaInfo> RimeEngine::schemaList() const {
    MainQueue::requireMainThread("RimeEngine::schemaList");
    RimeSchemaList list = {};
    if (!api_->get_schema_list(&list)) return {};
    std::vector<RimeSchemaInfo> schemas;
    for (std::size_t i = 0; i < list.size; ++i) {
        const auto& item = list.list[i];
        // An entry without an id can't be selected and is left out.
        if (!item.schema_id) continue;
        schemas.push_back({decodedUTF8(item.schema_id), textFromCString(item.name)});
    }
    // The list's memory is librime's, so it is freed only after the texts have been copied; a
    // failed call above leaves nothing to free.
    api_->free_schema_list(&list);
    return schemas;
}

// Shared by the three open functions, which differ only in the librime function they pass. On
// success the config isn't closed here, because its pointer goes to the reader.
std::unique_ptr<RimeConfigReader> RimeEngine::open(const std::string& name,
                                                   int (*opener)(const char*, RimeConfig*)) {
    MainQueue::requireMainThread("RimeEngine::open");
    RimeConfig config = {};
    if (!opener(name.c_str(), &config)) throw RimeError::configNotFound(name);
    return std::unique_ptr<RimeConfigReader>(new RimeConfigReader(*this, config.ptr));
}

std::unique_ptr<RimeConfigReader> RimeEngine::readYAML(const std::string& text) {
    MainQueue::requireMainThread("RimeEngine::readYAML");
    if (ConfigValue::holdsAliases(text)) return nullptr;
    RimeConfig config = {};
    if (!api_->config_load_string(&config, text.c_str())) {
        // A failed load may already have allocated the config. No reader takes it over on this
        // path, so it is closed here.
        if (config.ptr) api_->config_close(&config);
        return nullptr;
    }
    return std::unique_ptr<RimeConfigReader>(new RimeConfigReader(*this, config.ptr));
}

std::unique_ptr<RimeConfigReader> RimeEngine::openConfig(const std::string& configID) {
    return open(configID, api_->config_open);
}

std::unique_ptr<RimeConfigReader> RimeEngine::openSchema(const std::string& schemaID) {
    return open(schemaID, api_->schema_open);
}

std::unique_ptr<RimeConfigReader> RimeEngine::openUserConfig(const std::string& configID) {
    return open(configID, api_->user_config_open);
}

bool RimeEngine::rememberSelectedSchema(const std::string& schemaID) {
    MainQueue::requireMainThread("RimeEngine::rememberSelectedSchema");
    RimeConfig config = {};
    if (!api_->user_config_open("user", &config)) return false;
    const bool written = api_->config_set_string(&config, "var/previously_selected_schema", schemaID.c_str());
    // Closed whether or not the write succeeded; the result tells only of the write.
    api_->config_close(&config);
    return written;
}

std::string RimeEngine::builtVersion() { return TOVI_BUILT_LIBRIME_VERSION; }

std::string RimeEngine::version() const {
    const char* text = RIME_API_AVAILABLE(api_, get_version) ? api_->get_version() : nullptr;
    return text ? decodedUTF8(text) : "unknown";
}

std::optional<std::filesystem::path> RimeEngine::libraryURL() const {
    if (!RIME_API_AVAILABLE(api_, get_version)) return std::nullopt;
    Dl_info info = {};
    // dladdr finds the loaded file that holds a given address, here that of a librime function.
    if (!dladdr(reinterpret_cast<void*>(api_->get_version), &info) || !info.dli_fname) return std::nullopt;
    std::error_code error;
    // Resolves symbolic links, so plugins are sought beside the real file: a link /a/librime.so to
    // /b/librime.so leads to /b/rime-plugins. If that fails, the loader's own path is used.
    auto path = std::filesystem::canonical(info.dli_fname, error);
    if (error) return std::filesystem::path(info.dli_fname);
    return path;
}

std::vector<std::string> RimeEngine::availablePlugins() const {
    const auto library = libraryURL();
    if (!library) return {};
    return pluginsIn(library->parent_path() / "rime-plugins");
}

std::vector<std::string> RimeEngine::pluginsIn(const std::filesystem::path& folder) {
    std::vector<std::string> plugins;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.ends_with(".so")) continue;
        // Occurrences inside the name go as well, so "x.so.b.so" becomes "x.b"; a file without the
        // prefix is still listed.
        removeAll(name, "librime-");
        removeAll(name, ".so");
        plugins.push_back(std::move(name));
    }
    // A missing folder, or an error half-way through, gives an empty list and not a partial one.
    if (error) return {};
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(plugins.begin(), plugins.end());
    return plugins;
}

// librime may call this from its maintenance thread, so it only copies the texts and posts them.
// The copies are made before posting because the task runs after librime's call has returned. The
// captured engine pointer stays good, as the engine is never destroyed.
void RimeEngine::receive(void* context, std::uintptr_t, const char* type, const char* value) {
    if (!context || !type) return;
    RimeNotification notification(decodedUTF8(type), textFromCString(value));
    auto* engine = static_cast<RimeEngine*>(context);
    MainQueue::shared().post([engine, notification = std::move(notification)] {
        // A copy, so that a handler may replace itself while it runs.
        if (auto handler = engine->notificationHandler) handler(notification);
    });
}

void RimeEngine::cleanUpAtExit() {
    // After finalize no session is left to close, so the handler does nothing.
    if (!instance || !instance->isInitialized_) return;
    instance->invalidateSessions();
    instance->api_->cleanup_all_sessions();
}

} // namespace tovi
