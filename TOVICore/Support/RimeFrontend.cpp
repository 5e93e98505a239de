#include "TOVICore/Support/RimeFrontend.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/SharedLibrary.h"
#include "TOVICore/Support/Unicode.h"

#include <ibus.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#define SD_BUS(function) TOVI_LIBRARY_FUNCTION(systemd, function)
#define IBUS(function) TOVI_LIBRARY_FUNCTION(ibus, function)
// GSettings of the desktop and GLib's own helpers, from GIO's library: the
// settings are no part of IBus's.
#define GIO(function) TOVI_LIBRARY_FUNCTION(gio, function)

namespace fs = std::filesystem;

namespace tovi {

namespace {

constexpr const char* kFcitxBusName = "org.fcitx.Fcitx5";
constexpr const char* kIBusBusName = "org.freedesktop.IBus";
constexpr const char* kFcitxController = "/controller";
constexpr const char* kFcitxControllerInterface = "org.fcitx.Fcitx.Controller1";
// The name both frameworks give the RIME engine (fcitx5-rime's input method
// and addon, ibus-rime's engine).
constexpr const char* kEngine = "rime";

constexpr uint64_t kQueryTimeout = 3'000'000;     // µs
constexpr uint64_t kCommandTimeout = 20'000'000;  // µs: a deploy may be asked while the engine is still starting
constexpr auto kIBusEngineWait = std::chrono::seconds(10);
// How long the engine may take to act on a request passed on by IBus.
constexpr auto kIBusActionWait = std::chrono::seconds(4);
// How long a call waits for IBus to answer, its engine's start included.
constexpr auto kIBusAnswerWait = std::chrono::seconds(30);
// How long a question about its engines may take.
constexpr auto kIBusQueryWait = std::chrono::seconds(5);

// --- Places --------------------------------------------------------------------

bool anyHolds(const std::vector<fs::path>& folders, const fs::path& file) {
    std::error_code error;
    return std::any_of(folders.begin(), folders.end(),
                       [&](const fs::path& folder) { return fs::is_regular_file(folder / file, error); });
}

// --- The session bus -------------------------------------------------------------

struct BusDeleter {
    void operator()(sd_bus* bus) const { SD_BUS(sd_bus_flush_close_unref)(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { SD_BUS(sd_bus_message_unref)(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// Nothing without a session bus (or without libsystemd, which amounts to the same).
Bus openSessionBus() {
    sd_bus* bus = nullptr;
    try {
        if (SD_BUS(sd_bus_open_user)(&bus) < 0) return nullptr;
    } catch (const SharedLibrary::LoadError&) {
        return nullptr;
    }
    return Bus(bus);
}

// The process owning a bus name; nothing when the name has no owner. Asking
// never starts the service the name may be activatable for.
std::optional<pid_t> ownerProcess(sd_bus* bus, const char* name) {
    sd_bus_creds* creds = nullptr;
    if (SD_BUS(sd_bus_get_name_creds)(bus, name, SD_BUS_CREDS_PID, &creds) < 0) return std::nullopt;
    pid_t pid = 0;
    const int r = SD_BUS(sd_bus_creds_get_pid)(creds, &pid);
    SD_BUS(sd_bus_creds_unref)(creds);
    return r < 0 ? std::nullopt : std::optional<pid_t>(pid);
}

// --- Who answers on IBus's address -------------------------------------------------

// The file in which libibus's clients, the session's applications among them,
// find the address of the IBus they talk to: in the ibus/bus folder of the
// configuration home, named by the machine, the host and the display (libibus's
// own naming: "<machine id>-unix-0" without a display).
std::optional<fs::path> ibusAddressFile() {
    std::string host = "unix", display = "0";
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) {
        display = wayland;
    } else if (const char* x11 = std::getenv("DISPLAY")) {
        const std::string_view text = x11;
        const size_t colon = text.find(':');
        host = text.substr(0, colon);
        if (host.empty()) host = "unix";
        if (colon != std::string_view::npos) display = text.substr(colon + 1, text.find('.', colon) - colon - 1);
    }
    try {
        static const std::string machine = IBUS(ibus_get_local_machine_id)();
        return BaseDirectories::configHome() / "ibus/bus" / (machine + "-" + host + "-" + display);
    } catch (const SharedLibrary::LoadError&) {
        return std::nullopt;
    }
}

// The process that serves IBus's address to libibus's clients: the one the
// address file names, while it lives. IBUS_ADDRESS, which libibus takes before
// the file, has to be the file's address for the file to tell.
std::optional<pid_t> ibusAddressProcess() {
    const std::optional<fs::path> file = ibusAddressFile();
    const std::optional<std::string> text = file ? readFileIfPresent(*file) : std::nullopt;
    if (!text) return std::nullopt;
    const auto valueOf = [&](const std::string& key) -> std::optional<std::string> {
        const size_t start = text->starts_with(key + "=") ? 0 : text->find("\n" + key + "=");
        if (start == std::string::npos) return std::nullopt;
        const size_t from = text->find('=', start) + 1;
        return text->substr(from, text->find('\n', from) - from);
    };
    const std::optional<std::string> address = valueOf("IBUS_ADDRESS"), pid = valueOf("IBUS_DAEMON_PID");
    if (!address || !pid) return std::nullopt;
    if (const char* inEnvironment = std::getenv("IBUS_ADDRESS"); inEnvironment && *address != inEnvironment)
        return std::nullopt;
    const pid_t process = static_cast<pid_t>(std::atol(pid->c_str()));
    if (process <= 0 || ::kill(process, 0) != 0) return std::nullopt;
    return process;
}

// The command name of a process (/proc/<pid>/comm, at most 15 characters).
std::string commandOf(pid_t pid) {
    std::string name = readFileIfPresent("/proc/" + std::to_string(pid) + "/comm").value_or("");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// Who answers the session's applications on IBus's protocol: IBus's own
// daemon, or Fcitx 5 through its IBus frontend, which owns IBus's bus name on
// the session bus. The applications reach the process of IBus's address file:
// an IBus daemon started after Fcitx 5 writes its own address there, while
// Fcitx 5 keeps the bus name. Without such a process, the bus name's owner.
std::optional<RimeFrontend::Kind> ibusServedBy(sd_bus* bus) {
    using Kind = RimeFrontend::Kind;
    if (!bus) return std::nullopt;
    const std::optional<pid_t> fcitx = ownerProcess(bus, kFcitxBusName);
    if (const std::optional<pid_t> server = ibusAddressProcess()) {
        if (server == fcitx) return Kind::fcitx5;
        if (commandOf(*server) == "ibus-daemon") return Kind::ibus;
    }
    const std::optional<pid_t> owner = ownerProcess(bus, kIBusBusName);
    if (!owner) return std::nullopt;
    return owner == fcitx ? Kind::fcitx5 : Kind::ibus;
}

// Whether the framework runs, asked on a session bus (none: it doesn't).
// Fcitx 5 standing in for IBus is not IBus.
bool runsOn(sd_bus* bus, RimeFrontend::Kind kind) {
    if (!bus) return false;
    if (kind == RimeFrontend::Kind::fcitx5) return ownerProcess(bus, kFcitxBusName).has_value();
    return ibusServedBy(bus) == RimeFrontend::Kind::ibus;
}

// --- The session's input-method variables ------------------------------------------

using Reason = FrontendStatus::Reason;

// What GTK, Qt and X11 applications are told to type through. Values that
// name neither framework (xim, simple, none) say nothing.
constexpr const char* kInputMethodVariables[] = {"XMODIFIERS", "GTK_IM_MODULE", "QT_IM_MODULE"};

std::optional<RimeFrontend::Kind> kindNamedBy(const char* variable) {
    const char* set = std::getenv(variable);
    std::string value = lowercasedASCII(set ? set : "");
    if (std::strcmp(variable, "XMODIFIERS") == 0) {
        if (!value.starts_with("@im=")) return std::nullopt;
        value.erase(0, 4);
    }
    if (value == "ibus") return RimeFrontend::Kind::ibus;
    if (value == "fcitx" || value == "fcitx5") return RimeFrontend::Kind::fcitx5;
    return std::nullopt;
}

// The frameworks the variables name: none, one, or both when they disagree.
struct Named {
    bool fcitx5 = false, ibus = false;

    // The one they name, when they name one.
    std::optional<RimeFrontend::Kind> agreed() const {
        if (fcitx5 == ibus) return std::nullopt;
        return fcitx5 ? RimeFrontend::Kind::fcitx5 : RimeFrontend::Kind::ibus;
    }
};

Named namedByVariables() {
    Named named;
    for (const char* variable : kInputMethodVariables) {
        const std::optional<RimeFrontend::Kind> kind = kindNamedBy(variable);
        if (kind == RimeFrontend::Kind::fcitx5) named.fcitx5 = true;
        if (kind == RimeFrontend::Kind::ibus) named.ibus = true;
    }
    return named;
}

struct Running {
    std::optional<RimeFrontend> frontend;
    Reason reason = Reason::none;
};

// The framework the session's applications type through. Applications told
// "ibus" talk to whoever answers on IBus's address, Fcitx 5 included.
Running runningOn(sd_bus* bus) {
    using Kind = RimeFrontend::Kind;
    if (!bus) return {};
    const Named named = namedByVariables();
    const bool fcitx = runsOn(bus, Kind::fcitx5);
    const std::optional<Kind> ibusServer = ibusServedBy(bus);
    const bool ibus = ibusServer == Kind::ibus;
    if (named.agreed() == Kind::fcitx5 && fcitx) return {RimeFrontend{Kind::fcitx5}, Reason::session};
    if (named.agreed() == Kind::ibus && ibusServer)
        return {RimeFrontend{*ibusServer}, ibus ? Reason::session : Reason::fcitxAnswersForIBus};
    if (fcitx && ibus) return {RimeFrontend{Kind::fcitx5}, named.fcitx5 && named.ibus ? Reason::namedBoth : Reason::bothRun};
    if (fcitx || ibus) return {RimeFrontend{fcitx ? Kind::fcitx5 : Kind::ibus}, Reason::onlyOneRuns};
    return {};
}

std::string describe(int code, const sd_bus_error& error) {
    if (error.message && *error.message) return error.message;
    if (error.name && *error.name) return error.name;
    return std::strerror(-code);
}

// --- Fcitx 5 ---------------------------------------------------------------------

constexpr std::string_view kFcitxName = "Fcitx 5";
constexpr std::string_view kIBusName = "IBus";

using Appender = std::function<int(sd_bus_message*)>;

// A method of Fcitx 5's controller, called without starting Fcitx 5 when it
// doesn't run. Throws FrontendError.
Message callFcitx(sd_bus* bus, const char* member, uint64_t timeout, const Appender& append = {}) {
    sd_bus_message* call = nullptr;
    int r = SD_BUS(sd_bus_message_new_method_call)(bus, &call, kFcitxBusName, kFcitxController,
                                                   kFcitxControllerInterface, member);
    Message owned(call);
    if (r >= 0) r = SD_BUS(sd_bus_message_set_auto_start)(call, 0);
    if (r >= 0 && append) r = append(call);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (r >= 0) r = SD_BUS(sd_bus_call)(bus, call, timeout, &error, &reply);
    if (r < 0) {
        const bool gone = SD_BUS(sd_bus_error_has_name)(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                          SD_BUS(sd_bus_error_has_name)(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        const bool unanswered = r == -ETIMEDOUT || SD_BUS(sd_bus_error_has_name)(&error, SD_BUS_ERROR_TIMEOUT) ||
                                SD_BUS(sd_bus_error_has_name)(&error, SD_BUS_ERROR_NO_REPLY);
        std::string detail = describe(r, error);
        SD_BUS(sd_bus_error_free)(&error);
        using Kind = FrontendError::Kind;
        throw FrontendError(gone ? Kind::notRunning : unanswered ? Kind::notAnswering : Kind::failed, kFcitxName,
                            detail);
    }
    return Message(reply);
}

void checkRead(int r) {
    if (r < 0) throw FrontendError(FrontendError::Kind::failed, kFcitxName, std::strerror(-r));
}

std::string readText(sd_bus_message* reply) {
    const char* text = nullptr;
    checkRead(SD_BUS(sd_bus_message_read)(reply, "s", &text));
    return text ? text : "";
}

// An input-method group: its layout and its input methods with their layouts.
struct FcitxGroup {
    std::string name;
    std::string layout;
    std::vector<std::pair<std::string, std::string>> items;

    bool holdsEngine() const {
        return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.first == kEngine; });
    }
};

FcitxGroup currentFcitxGroup(sd_bus* bus) {
    FcitxGroup group;
    group.name = readText(callFcitx(bus, "CurrentInputMethodGroup", kQueryTimeout).get());
    Message info = callFcitx(bus, "InputMethodGroupInfo", kQueryTimeout, [&](sd_bus_message* call) {
        return SD_BUS(sd_bus_message_append)(call, "s", group.name.c_str());
    });
    group.layout = readText(info.get());
    checkRead(SD_BUS(sd_bus_message_enter_container)(info.get(), 'a', "(ss)"));
    for (;;) {
        const char* name = nullptr;
        const char* layout = nullptr;
        const int r = SD_BUS(sd_bus_message_read)(info.get(), "(ss)", &name, &layout);
        checkRead(r);
        if (r == 0) break;
        group.items.emplace_back(name ? name : "", layout ? layout : "");
    }
    return group;
}

struct FcitxAddon {
    std::string displayName;
    bool enabled = false;
};

// fcitx5-rime's addon as Fcitx 5 lists it; nothing when it isn't listed.
std::optional<FcitxAddon> fcitxRimeAddon(sd_bus* bus, uint64_t timeout = kQueryTimeout) {
    Message reply = callFcitx(bus, "GetAddonsV2", timeout);
    checkRead(SD_BUS(sd_bus_message_enter_container)(reply.get(), 'a', "(sssibbbasas)"));
    for (;;) {
        const int r = SD_BUS(sd_bus_message_enter_container)(reply.get(), 'r', "sssibbbasas");
        checkRead(r);
        if (r == 0) return std::nullopt;
        const char* uniqueName = nullptr;
        const char* name = nullptr;
        const char* comment = nullptr;
        int32_t category = 0;
        int configurable = 0, enabled = 0, onDemand = 0;
        checkRead(SD_BUS(sd_bus_message_read)(reply.get(), "sssibbb", &uniqueName, &name, &comment, &category,
                                              &configurable, &enabled, &onDemand));
        checkRead(SD_BUS(sd_bus_message_skip)(reply.get(), "asas"));
        checkRead(SD_BUS(sd_bus_message_exit_container)(reply.get()));
        if (uniqueName && std::strcmp(uniqueName, kEngine) == 0)
            return FcitxAddon{name ? name : "", enabled != 0};
    }
}

// Whether Fcitx 5 has its RIME addon, or can load it now: it answers for the
// configuration only of an addon it has, loading one that waits for its first
// use (so this is asked only where the engine is about to be used). An addon
// disabled when Fcitx 5 started, in its configuration or on its command line,
// stays unloaded until it restarts, though it may be listed as enabled since.
// Only an answer says so: a Fcitx 5 that doesn't answer in time is not answering.
bool fcitxRimeAddonLoadable(sd_bus* bus, uint64_t timeout = kQueryTimeout) {
    try {
        callFcitx(bus, "GetConfig", timeout, [](sd_bus_message* call) {
            return SD_BUS(sd_bus_message_append)(call, "s", "fcitx://config/addon/rime");
        });
        return true;
    } catch (const FrontendError& error) {
        if (error.kind() == FrontendError::Kind::notRunning || error.kind() == FrontendError::Kind::notAnswering)
            throw;
        return false;
    }
}


// The name Fcitx 5 shows for the engine in its list of input methods.
std::string fcitxEngineName(sd_bus* bus) {
    Message reply = callFcitx(bus, "AvailableInputMethods", kQueryTimeout);
    checkRead(SD_BUS(sd_bus_message_enter_container)(reply.get(), 'a', "(ssssssb)"));
    for (;;) {
        const char *uniqueName = nullptr, *name = nullptr, *nativeName = nullptr, *icon = nullptr,
                   *label = nullptr, *language = nullptr;
        int configurable = 0;
        const int r = SD_BUS(sd_bus_message_read)(reply.get(), "(ssssssb)", &uniqueName, &name, &nativeName, &icon,
                                                  &label, &language, &configurable);
        checkRead(r);
        if (r == 0) return {};
        if (uniqueName && std::strcmp(uniqueName, kEngine) == 0) return name ? name : "";
    }
}

Bus fcitxBus() {
    Bus bus = openSessionBus();
    if (!runsOn(bus.get(), RimeFrontend::Kind::fcitx5)) throw FrontendError(FrontendError::Kind::notRunning, kFcitxName);
    return bus;
}

std::optional<RimeFrontend::Engine> fcitxEngine(sd_bus* bus) {
    if (!runsOn(bus, RimeFrontend::Kind::fcitx5)) return std::nullopt;
    try {
        const std::optional<FcitxAddon> addon = fcitxRimeAddon(bus);
        if (!addon) return RimeFrontend::Engine{};
        std::string name = fcitxEngineName(bus);
        if (name.empty()) name = addon->displayName;  // a disabled addon lists no input method
        RimeFrontend::Engine engine{addon->enabled && currentFcitxGroup(bus).holdsEngine(), name};
        // Asked only of an engine in use: the question loads the addon.
        if (engine.enabled) engine.loadable = fcitxRimeAddonLoadable(bus);
        return engine;
    } catch (const FrontendError&) {
        return std::nullopt;
    }
}

// The session bus of a Fcitx 5 whose RIME addon is loaded; throws FrontendError.
// Asked before a request, with the request's patience: Fcitx 5 answers nothing
// while its engine deploys, as it does when it has just started.
Bus fcitxBusWithRime() {
    Bus bus = fcitxBus();
    const std::optional<FcitxAddon> addon = fcitxRimeAddon(bus.get(), kCommandTimeout);
    if (!addon) throw FrontendError(FrontendError::Kind::noEngine, kFcitxName);
    if (!addon->enabled || !fcitxRimeAddonLoadable(bus.get(), kCommandTimeout))
        throw FrontendError(FrontendError::Kind::needsRestart, kFcitxName);
    return bus;
}

// fcitx5-rime's own actions behind its configuration: "deploy" builds the
// user folder anew (checking every built file) and reloads it, its sessions
// included; "sync" syncs the user dictionaries.
void fcitxRimeAction(const char* action) {
    Bus bus = fcitxBusWithRime();
    const std::string uri = std::string("fcitx://config/addon/rime/") + action;
    callFcitx(bus.get(), "SetConfig", kCommandTimeout, [&](sd_bus_message* call) {
        return SD_BUS(sd_bus_message_append)(call, "sv", uri.c_str(), "s", "");
    });
}

// Reloading the addon's configuration starts its RIME engine afresh on the
// user folder before the call returns. librime then deploys only when the
// folder changed after the build time it recorded, so a build just made is
// loaded as it is instead of being checked file by file again.
void fcitxReloadRime() {
    Bus bus = fcitxBusWithRime();
    callFcitx(bus.get(), "ReloadAddonConfig", kCommandTimeout,
              [](sd_bus_message* call) { return SD_BUS(sd_bus_message_append)(call, "s", kEngine); });
}

void fcitxEnableEngine() {
    Bus bus = fcitxBus();
    const std::optional<FcitxAddon> addon = fcitxRimeAddon(bus.get());
    if (!addon) throw FrontendError(FrontendError::Kind::noEngine, kFcitxName);
    if (!addon->enabled) {
        callFcitx(bus.get(), "SetAddonsState", kCommandTimeout, [](sd_bus_message* call) {
            return SD_BUS(sd_bus_message_append)(call, "a(sb)", 1, kEngine, 1);
        });
    }
    FcitxGroup group = currentFcitxGroup(bus.get());
    if (!group.holdsEngine()) {
        group.items.emplace_back(kEngine, "");
        callFcitx(bus.get(), "SetInputMethodGroupInfo", kCommandTimeout, [&](sd_bus_message* call) {
            int r = SD_BUS(sd_bus_message_append)(call, "ss", group.name.c_str(), group.layout.c_str());
            if (r >= 0) r = SD_BUS(sd_bus_message_open_container)(call, 'a', "(ss)");
            for (const auto& [name, layout] : group.items)
                if (r >= 0) r = SD_BUS(sd_bus_message_append)(call, "(ss)", name.c_str(), layout.c_str());
            if (r >= 0) r = SD_BUS(sd_bus_message_close_container)(call);
            return r;
        });
    }
    // Enabling the addon takes effect at Fcitx 5's next start; until then
    // the engine can't type.
    if (!fcitxRimeAddonLoadable(bus.get())) throw FrontendError(FrontendError::Kind::needsRestart, kFcitxName);
}

// --- IBus --------------------------------------------------------------------------

struct IBusObjectDeleter {
    void operator()(void* object) const { IBUS(g_object_unref)(object); }
};
template <typename T>
using IBusObject = std::unique_ptr<T, IBusObjectDeleter>;

struct SettingsDeleter {
    void operator()(GSettings* settings) const { GIO(g_object_unref)(settings); }
};
using DesktopSettings = std::unique_ptr<GSettings, SettingsDeleter>;

// libibus keeps one bus per process, shared by whoever asks for one, and
// neither that bus nor its objects may be made or released by two threads at
// once; it also delivers the daemon's news (and GSettings its backend's) to
// the main context of the thread that asked. Every use of libibus in the
// process therefore runs on this one thread, which owns a main context of its
// own and runs it between uses.
class IBusThread {
public:
    // Runs the work on the thread and returns its result, or throws what it
    // threw. A daemon that doesn't answer holds the thread up; the caller
    // waits for the work at most `wait` once it has begun, and not at all
    // while the work before it has run past its own wait (the daemon hangs),
    // so the work must own all it uses.
    template <typename Work>
    static auto run(Work work, std::chrono::steady_clock::duration wait = kIBusAnswerWait) -> decltype(work()) {
        using Result = decltype(work());
        using Clock = std::chrono::steady_clock;
        IBusThread& thread = shared();
        if (std::this_thread::get_id() == thread.id_) return work();
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> result = task->get_future();
        IBUS(g_main_context_invoke_full)(
            thread.context_, G_PRIORITY_DEFAULT,
            [](gpointer job) {
                (*static_cast<std::function<void()>*>(job))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>([task, wait, self = &thread] {
                self->overdueAt_ = (Clock::now() + wait).time_since_epoch().count();
                (*task)();
                self->overdueAt_ = kIdle;
            }),
            [](gpointer job) { delete static_cast<std::function<void()>*>(job); });
        while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (Clock::now().time_since_epoch().count() > thread.overdueAt_)
                throw FrontendError(FrontendError::Kind::notAnswering, kIBusName);
        return result.get();
    }

private:
    // Started at the first use and kept for the life of the process.
    static IBusThread& shared() {
        try {
            static IBusThread* thread = new IBusThread;
            return *thread;
        } catch (const SharedLibrary::LoadError& error) {
            throw FrontendError(FrontendError::Kind::unavailable, kIBusName, error.description());
        }
    }

    IBusThread() : context_(IBUS(g_main_context_new)()) {
        std::promise<std::thread::id> started;
        std::thread([this, &started] {
            IBUS(g_main_context_push_thread_default)(context_);
            GMainLoop* loop = IBUS(g_main_loop_new)(context_, FALSE);
            started.set_value(std::this_thread::get_id());
            IBUS(g_main_loop_run)(loop);
        }).detach();
        id_ = started.get_future().get();
    }

    static constexpr std::chrono::steady_clock::rep kIdle = std::numeric_limits<std::chrono::steady_clock::rep>::max();

    GMainContext* context_;
    std::thread::id id_;
    // When the work the thread runs now will have taken longer than its
    // caller waits (a steady-clock count); kIdle between works.
    std::atomic<std::chrono::steady_clock::rep> overdueAt_{kIdle};
};

// A connection to the IBus daemon through libibus, on the IBus thread.
// Releasing it after each use lets the next use connect afresh to a daemon
// started in between. Fcitx 5 serves IBus's address too: it is asked as
// itself, never through libibus. `session` is the session bus to ask whether
// IBus runs.
IBusObject<IBusBus> ibusBus(sd_bus* session) {
    if (!runsOn(session, RimeFrontend::Kind::ibus)) throw FrontendError(FrontendError::Kind::notRunning, kIBusName);
    try {
        // libibus warns on standard error of every call that fails; the
        // failures here are reported as FrontendError instead.
        static const bool quiet = [] {
            IBUS(g_log_set_handler)("IBUS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                    nullptr);
            return true;
        }();
        (void)quiet;
        IBUS(ibus_init)();
        IBusObject<IBusBus> bus(IBUS(ibus_bus_new)());
        if (!bus || !IBUS(ibus_bus_is_connected)(bus.get()))
            throw FrontendError(FrontendError::Kind::notRunning, kIBusName);
        return bus;
    } catch (const SharedLibrary::LoadError& error) {
        throw FrontendError(FrontendError::Kind::unavailable, kIBusName, error.description());
    }
}

// The engine's name as IBus lists it; nothing when IBus has no such engine.
std::optional<std::string> ibusEngineName(IBusBus* bus) {
    const gchar* names[] = {kEngine, nullptr};
    IBusEngineDesc** descriptions = IBUS(ibus_bus_get_engines_by_names)(bus, names);
    if (!descriptions) return std::nullopt;
    std::optional<std::string> name;
    for (IBusEngineDesc** each = descriptions; *each; ++each) {
        if (!name) {
            const gchar* longName = IBUS(ibus_engine_desc_get_longname)(*each);
            name = longName ? longName : "";
        }
        IBUS(g_object_unref)(*each);
    }
    IBUS(g_free)(descriptions);
    return name;
}

// GSettings of a schema when it is installed.
DesktopSettings desktopSettings(const char* schemaID) {
    GSettingsSchemaSource* source = GIO(g_settings_schema_source_get_default)();
    if (!source) return nullptr;
    GSettingsSchema* schema = GIO(g_settings_schema_source_lookup)(source, schemaID, TRUE);
    if (!schema) return nullptr;
    GIO(g_settings_schema_unref)(schema);
    return DesktopSettings(GIO(g_settings_new)(schemaID));
}

// Where the user enables IBus engines: GNOME's input sources on GNOME, else
// IBus's preloaded engines (which its panel loads).
struct IBusEngineList {
    DesktopSettings settings;
    bool gnome = false;

    static IBusEngineList open() {
        try {
            if (onGnome())
                if (auto settings = desktopSettings("org.gnome.desktop.input-sources")) return {std::move(settings), true};
            return {desktopSettings("org.freedesktop.ibus.general"), false};
        } catch (const SharedLibrary::LoadError& error) {
            throw FrontendError(FrontendError::Kind::unavailable, kIBusName, error.description());
        }
    }

    bool holdsEngine() const {
        if (!settings) return false;
        bool found = false;
        if (gnome) {
            GVariant* sources = GIO(g_settings_get_value)(settings.get(), "sources");
            GVariantIter* iter = GIO(g_variant_iter_new)(sources);
            const gchar* type = nullptr;
            const gchar* id = nullptr;
            while (GIO(g_variant_iter_next)(iter, "(&s&s)", &type, &id))
                found = found || (std::strcmp(type, "ibus") == 0 && std::strcmp(id, kEngine) == 0);
            GIO(g_variant_iter_free)(iter);
            GIO(g_variant_unref)(sources);
        } else {
            gchar** engines = GIO(g_settings_get_strv)(settings.get(), "preload-engines");
            for (gchar** each = engines; *each; ++each) found = found || std::strcmp(*each, kEngine) == 0;
            GIO(g_strfreev)(engines);
        }
        return found;
    }

    void addEngine() const {
        if (!settings) throw FrontendError(FrontendError::Kind::failed, kIBusName, "没有找到 IBus 的设置");
        bool written = false;
        if (gnome) {
            GVariant* sources = GIO(g_settings_get_value)(settings.get(), "sources");
            GVariantBuilder builder;
            GIO(g_variant_builder_init)(&builder, reinterpret_cast<const GVariantType*>("a(ss)"));
            GVariantIter* iter = GIO(g_variant_iter_new)(sources);
            const gchar* type = nullptr;
            const gchar* id = nullptr;
            while (GIO(g_variant_iter_next)(iter, "(&s&s)", &type, &id))
                GIO(g_variant_builder_add)(&builder, "(ss)", type, id);
            GIO(g_variant_iter_free)(iter);
            GIO(g_variant_builder_add)(&builder, "(ss)", "ibus", kEngine);
            written = GIO(g_settings_set_value)(settings.get(), "sources", GIO(g_variant_builder_end)(&builder));
            GIO(g_variant_unref)(sources);
        } else {
            gchar** engines = GIO(g_settings_get_strv)(settings.get(), "preload-engines");
            std::vector<const gchar*> list(engines, engines + GIO(g_strv_length)(engines));
            list.push_back(kEngine);
            list.push_back(nullptr);
            written = GIO(g_settings_set_strv)(settings.get(), "preload-engines", list.data());
            GIO(g_strfreev)(engines);
        }
        GIO(g_settings_sync)();
        if (!written) throw FrontendError(FrontendError::Kind::failed, kIBusName, "无法写入 IBus 的设置");
    }
};

std::optional<RimeFrontend::Engine> ibusEngine(sd_bus* session) {
    try {
        if (!runsOn(session, RimeFrontend::Kind::ibus)) return std::nullopt;
        return IBusThread::run(
            []() -> std::optional<RimeFrontend::Engine> {
                IBusObject<IBusBus> bus = ibusBus(openSessionBus().get());
                const std::optional<std::string> name = ibusEngineName(bus.get());
                if (!name) return RimeFrontend::Engine{};
                return RimeFrontend::Engine{IBusEngineList::open().holdsEngine(), *name};
            },
            kIBusQueryWait);
    } catch (const FrontendError&) {
        return std::nullopt;
    }
}

// The context's engine. libibus hands over a new description with a floating
// reference that nobody holds: it is sunk here, so that it is freed with the value.
IBusObject<IBusEngineDesc> contextEngine(IBusInputContext* context) {
    IBusEngineDesc* engine = IBUS(ibus_input_context_get_engine)(context);
    if (engine) IBUS(g_object_ref_sink)(engine);
    return IBusObject<IBusEngineDesc>(engine);
}

bool usesEngine(IBusInputContext* context) {
    const IBusObject<IBusEngineDesc> engine = contextEngine(context);
    return engine && std::strcmp(IBUS(ibus_engine_desc_get_name)(engine.get()), kEngine) == 0;
}

// Activates the property; a call answered afterwards shows the daemon has
// passed it on to the engine.
void activate(IBusInputContext* context, const char* property) {
    IBUS(ibus_input_context_property_activate)(context, property, PROP_STATE_CHECKED);
    contextEngine(context);
}

// ibus-rime's actions behind its properties: "deploy" and "sync". IBus lets
// only a focused input context choose its engine, and tells another client
// nothing of an application's context: a context of our own takes the focus
// for the moment, with the engine, and gives IBus its global engine back before
// it goes. The application that had the focus gets it back with its next
// focus change.
void ibusRimeActionOn(sd_bus* session, const char* action) {
    IBusObject<IBusBus> bus = ibusBus(session);
    if (!ibusEngineName(bus.get())) throw FrontendError(FrontendError::Kind::noEngine, kIBusName);
    IBusObject<IBusInputContext> context(IBUS(ibus_bus_create_input_context)(bus.get(), "tovi"));
    if (!context) throw FrontendError(FrontendError::Kind::failed, kIBusName, "无法创建输入上下文");
    IBusEngineDesc* global = IBUS(ibus_bus_get_global_engine)(bus.get());
    const std::string previous = global ? IBUS(ibus_engine_desc_get_name)(global) : "";
    if (global) IBUS(g_object_unref)(global);
    // Only a context that says it takes the focus is given it.
    IBUS(ibus_input_context_set_capabilities)(context.get(), IBUS_CAP_FOCUS);
    IBUS(ibus_input_context_focus_in)(context.get());
    IBUS(ibus_input_context_set_engine)(context.get(), kEngine);
    // The daemon starts the engine's process when none runs yet, and only then
    // gives the context its engine.
    const auto end = std::chrono::steady_clock::now() + kIBusEngineWait;
    bool ready = false;
    while (!(ready = usesEngine(context.get())) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ready) activate(context.get(), action);
    if (!previous.empty() && previous != kEngine) IBUS(ibus_input_context_set_engine)(context.get(), previous.c_str());
    IBUS(ibus_input_context_focus_out)(context.get());
    IBUS(ibus_proxy_destroy)(reinterpret_cast<IBusProxy*>(context.get()));
    if (!ready) throw FrontendError(FrontendError::Kind::failed, kIBusName, "RIME 引擎没有启动");
}

void ibusRimeAction(const char* action) {
    IBusThread::run([action] { ibusRimeActionOn(openSessionBus().get(), action); });
}

// The files the engine writes as it acts, with their times: its records at
// the top of the user folder (installation.yaml when the last writer was
// another program, user.yaml at the end of each deploy) and the snapshots and
// copies of its sync folder, which may lie outside the user folder.
std::map<fs::path, fs::file_time_type> engineWrites(const fs::path& userDataDir, const fs::path& syncFolder) {
    std::map<fs::path, fs::file_time_type> writes;
    std::error_code error;
    for (const char* record : {"installation.yaml", "user.yaml"}) {
        const fs::file_time_type time = fs::last_write_time(userDataDir / record, error);
        if (!error) writes.emplace(record, time);
    }
    for (fs::recursive_directory_iterator it(syncFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored)) writes.emplace(it->path(), it->last_write_time(ignored));
    }
    return writes;
}

// ibus-rime restarts its engine for a deploy and syncs in its maintenance
// thread, writing into the user folder as it goes: a write after the request
// is the sign that the request arrived. The request is made once more when it
// doesn't come.
void confirmedIBusAction(const fs::path& userDataDir, const char* action, const fs::path& syncFolder) {
    const auto stamp = [&] { return engineWrites(userDataDir, syncFolder); };
    const auto before = stamp();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ibusRimeAction(action);
        const auto end = std::chrono::steady_clock::now() + kIBusActionWait;
        do {
            if (stamp() != before) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
    }
    const std::string menu = std::strcmp(action, "sync") == 0 ? "同步" : "部署";
    const std::string whatIsPending = std::strcmp(action, "sync") == 0 ? "用户词典还没有同步" : "还没有载入新配置";
    throw FrontendError(FrontendError::Kind::unconfirmed, kIBusName,
                        " 的 RIME 引擎两次都没有响应，" + whatIsPending + "；请在 IBus 的 RIME 菜单里点「" + menu +
                            "」，或重启 IBus（ibus restart）");
}

void ibusEnableEngine() {
    IBusThread::run([] {
        IBusObject<IBusBus> bus = ibusBus(openSessionBus().get());
        if (!ibusEngineName(bus.get())) throw FrontendError(FrontendError::Kind::noEngine, kIBusName);
        const IBusEngineList list = IBusEngineList::open();
        if (!list.holdsEngine()) list.addEngine();
    });
}

std::string errorText(FrontendError::Kind kind, std::string_view name, const std::string& detail) {
    const std::string framework(name);
    switch (kind) {
    case FrontendError::Kind::notRunning:
        return framework + " 没有运行";
    case FrontendError::Kind::noEngine:
        return framework + " 没有 RIME 引擎（请安装 " + (name == kFcitxName ? "fcitx5-rime" : "ibus-rime") + "）";
    case FrontendError::Kind::unavailable:
        return "无法连接 " + framework + (detail.empty() ? "" : "：" + detail);
    case FrontendError::Kind::unconfirmed:
        return framework + detail;
    case FrontendError::Kind::notAnswering:
        return framework + " 在运行，但没有应答（可能卡住了）；请重启 " + framework +
               (name == kFcitxName ? "（fcitx5 -r）" : "（ibus restart）") + "，然后再试";
    case FrontendError::Kind::needsRestart:
        return framework + " 还没有载入 RIME 插件：请在 " + framework +
               " 配置的「附加组件」里启用「Rime」（启动命令里也不要有 --disable=rime），然后重启 " + framework +
               "（fcitx5 -r）";
    case FrontendError::Kind::failed:
        break;
    }
    return framework + " 没有完成请求" + (detail.empty() ? "" : "：" + detail);
}

} // namespace

FrontendError::FrontendError(Kind kind, std::string_view frontendName, const std::string& detail)
    : Error(errorText(kind, frontendName, detail)), kind_(kind) {}

std::string_view RimeFrontend::name() const { return kind == Kind::fcitx5 ? kFcitxName : kIBusName; }

fs::path RimeFrontend::userDataDir() const {
    if (kind == Kind::fcitx5) return BaseDirectories::dataHome() / "fcitx5/rime";
    return BaseDirectories::configHome() / "ibus/rime";
}

bool RimeFrontend::isRunning() const { return runsOn(openSessionBus().get(), kind); }

bool RimeFrontend::isInstalled() const {
    if (kind == Kind::fcitx5) return anyHolds(BaseDirectories::dataFolders(), "fcitx5/addon/rime.conf");
    // IBus reads its components from IBUS_COMPONENT_PATH when that is set.
    const std::vector<fs::path> components = BaseDirectories::absolutePaths(std::getenv("IBUS_COMPONENT_PATH"));
    if (!components.empty()) return anyHolds(components, "rime.xml");
    return anyHolds(BaseDirectories::dataFolders(), "ibus/component/rime.xml");
}

namespace {

std::optional<RimeFrontend::Engine> engineOn(sd_bus* bus, const RimeFrontend& frontend) {
    return frontend.kind == RimeFrontend::Kind::fcitx5 ? fcitxEngine(bus) : ibusEngine(bus);
}

} // namespace

std::optional<RimeFrontend::Engine> RimeFrontend::engine() const { return engineOn(openSessionBus().get(), *this); }

void RimeFrontend::deploy() const {
    kind == Kind::fcitx5 ? fcitxRimeAction("deploy") : confirmedIBusAction(userDataDir(), "deploy", userDataDir() / "sync");
}

void RimeFrontend::reload() const {
    kind == Kind::fcitx5 ? fcitxReloadRime() : confirmedIBusAction(userDataDir(), "deploy", userDataDir() / "sync");
}

void RimeFrontend::sync(const fs::path& syncFolder) const {
    kind == Kind::fcitx5 ? fcitxRimeAction("sync") : confirmedIBusAction(userDataDir(), "sync", syncFolder);
}

void RimeFrontend::enableEngine() const { kind == Kind::fcitx5 ? fcitxEnableEngine() : ibusEnableEngine(); }

namespace {

constexpr RimeFrontend kFrontends[] = {{RimeFrontend::Kind::fcitx5}, {RimeFrontend::Kind::ibus}};

std::optional<RimeFrontend> first(const std::function<bool(const RimeFrontend&)>& test) {
    for (const RimeFrontend& frontend : kFrontends)
        if (test(frontend)) return frontend;
    return std::nullopt;
}

// The frontend in use, given the one that runs: that one when its RIME engine
// is installed (a framework running without it reads no RIME folder), else
// the installed one.
Running inUseOf(const Running& running) {
    if (running.frontend && running.frontend->isInstalled()) return running;
    const std::optional<RimeFrontend> installed = RimeFrontend::installed();
    if (!installed) return {};
    return {installed, installed == RimeFrontend::namedBySession() ? Reason::session : Reason::installed};
}

} // namespace

std::optional<RimeFrontend> RimeFrontend::running() { return runningOn(openSessionBus().get()).frontend; }

std::optional<RimeFrontend> RimeFrontend::installed() {
    const std::optional<RimeFrontend> named = namedBySession();
    if (named && named->isInstalled()) return named;
    return first([](const RimeFrontend& frontend) { return frontend.isInstalled(); });
}

std::optional<RimeFrontend> RimeFrontend::inUse() { return inUseOf(runningOn(openSessionBus().get())).frontend; }

std::optional<RimeFrontend> RimeFrontend::namedBySession() {
    const std::optional<Kind> kind = namedByVariables().agreed();
    return kind ? std::optional<RimeFrontend>(RimeFrontend{*kind}) : std::nullopt;
}

std::string RimeFrontend::sessionVariablesText() {
    std::string text;
    for (const char* variable : kInputMethodVariables)
        if (kindNamedBy(variable)) text += (text.empty() ? "" : ", ") + std::string(variable) + "=" + std::getenv(variable);
    return text;
}

std::optional<RimeFrontend> RimeFrontend::owning(const fs::path& userDataDir) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::absolute(userDataDir, error), error);
    return first([&](const RimeFrontend& frontend) {
        std::error_code ignored;
        return fs::weakly_canonical(frontend.userDataDir(), ignored) == folder;
    });
}

bool onGnome() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view rest = desktops ? desktops : "";
    while (true) {
        const size_t colon = rest.find(':');
        if (lowercasedASCII(std::string(rest.substr(0, colon))) == "gnome") return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

FrontendStatus::State FrontendStatus::stateOf(const RimeFrontend::Engine& engine) {
    if (!engine.enabled) return State::engineDisabled;
    return engine.loadable ? State::engineEnabled : State::needsRestart;
}

FrontendStatus FrontendStatus::detect() {
    const Bus bus = openSessionBus();
    const Running running = runningOn(bus.get());
    FrontendStatus status;
    // A framework that runs without its RIME engine is named, so that the
    // user learns which package it lacks.
    if (running.frontend && !running.frontend->isInstalled()) {
        status.frontend = running.frontend;
        status.reason = running.reason;
        return status;
    }
    const Running inUse = inUseOf(running);
    status.frontend = inUse.frontend;
    status.reason = inUse.reason;
    if (!status.frontend) return status;
    if (status.frontend != running.frontend) {
        status.state = State::notRunning;
        return status;
    }
    const std::optional<RimeFrontend::Engine> engine = engineOn(bus.get(), *status.frontend);
    if (!engine) {
        // It stopped since, or it hangs.
        status.state = runsOn(bus.get(), status.frontend->kind) ? State::notAnswering : State::notRunning;
        return status;
    }
    status.state = stateOf(*engine);
    status.engineName = engine->name;
    return status;
}

} // namespace tovi
