#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include "TOVICore/Features/ScriptConverter.h"
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Support/Unicode.h"

#include <gio/gio.h>
#include <ibus.h>
#include <systemd/sd-bus.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <string_view>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tovi::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                const std::function<void()>& pump) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pump) pump();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// --- The session -------------------------------------------------------------------

namespace {

// The desktop's settings (GSettings, kept by dconf) are the program's, not a
// session's. dconf's client library keeps its first session-bus connection, and
// GLib its first configuration and runtime folders, for the life of the process:
// settings read or written in the program after the first session would go to a
// bus that is gone and files that were removed. So the program has one session
// bus and one dconf folder, in a folder of its own; GLib's folders are fixed
// there before any test runs, each session's home links its dconf folders
// there, and each session starts with no settings.
class ProgramDesktop {
public:
    ProgramDesktop() {
        fs::create_directories(folder_ / "config/dconf");
        fs::create_directories(folder_ / "run/dconf");
        fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        const ScopedEnv config("XDG_CONFIG_HOME", (folder_ / "config").string());
        const ScopedEnv runtime("XDG_RUNTIME_DIR", (folder_ / "run").string());
        g_get_user_config_dir();
        g_get_user_runtime_dir();
    }
    ~ProgramDesktop() {
        bus_.reset();
        if (connection_) g_object_unref(connection_);
    }
    ProgramDesktop(const ProgramDesktop&) = delete;
    ProgramDesktop& operator=(const ProgramDesktop&) = delete;

    // Links the dconf folders of the session's home to the program's, and empties
    // the settings; the session's environment is in place.
    void enter(const fs::path& home) {
        if (g_get_user_config_dir() != (folder_ / "config").string())
            throw std::runtime_error("GLib's configuration folder was read before the tests started");
        fs::create_directories(home / ".config");
        fs::create_directory_symlink(folder_ / "config/dconf", home / ".config/dconf");
        fs::create_directory_symlink(folder_ / "run/dconf", home / "run/dconf");
        if (fs::exists(folder_ / "config/dconf/user")) run({"dconf", "reset", "-f", "/"});
    }

    // The program's session bus, started with the first session.
    const std::string& busAddress() {
        if (!bus_) start();
        return bus_->address();
    }

private:
    // The bus starts its services (dconf's among them) in the program's folder,
    // which outlives every session.
    void start() {
        const char* outside = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", outside ? std::optional<std::string>(outside) : std::nullopt);
        const ScopedEnv home("HOME", folder_.path().string());
        const ScopedEnv config("XDG_CONFIG_HOME", (folder_ / "config").string());
        const ScopedEnv runtime("XDG_RUNTIME_DIR", (folder_ / "run").string());
        bus_ = std::make_unique<PrivateSessionBus>();
        // GLib's connection to the session bus (GSettings reaches dconf through
        // it) ends the process when the bus goes; the bus goes with the program.
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }

    static void run(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("`" + arguments[0] + "` failed");
    }

    TempDir folder_;
    std::unique_ptr<PrivateSessionBus> bus_;
    GDBusConnection* connection_ = nullptr;
};

ProgramDesktop& programDesktop() {
    static ProgramDesktop desktop;
    return desktop;
}

// Before any test runs.
[[maybe_unused]] const bool programDesktopMade = (programDesktop(), true);

// GIO reads the data folders' settings schemas once a process, on first use.
// Tests point XDG_DATA_DIRS at folders of their own (a desktop without IBus,
// applications of their own): a first use under such a folder would leave the
// program without the desktop's schemas for every later test, and
// g_settings_new aborting. They are read now, before any test runs, as a
// desktop program reads them at its start.
[[maybe_unused]] const bool desktopSchemasRead = [] { return g_settings_schema_source_get_default() != nullptr; }();

} // namespace

DesktopSession::DesktopSession() {
    const fs::path home = home_.path();
    const std::vector<std::pair<const char*, std::optional<std::string>>> variables = {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_STATE_HOME", (home / ".local/state").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"DBUS_SESSION_BUS_ADDRESS", programDesktop().busAddress()},
        // The frameworks need no display: they serve applications over the bus.
        // Without one, IBus's address file is the same for every process here.
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XDG_CURRENT_DESKTOP", std::nullopt},
        {"TOVI_USER_DIR", std::nullopt},
        {"IBUS_ADDRESS", std::nullopt},
        {"IBUS_COMPONENT_PATH", std::nullopt},
        {"GTK_IM_MODULE", std::nullopt},
        {"QT_IM_MODULE", std::nullopt},
        {"XMODIFIERS", std::nullopt},
    };
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    for (const auto& [name, value] : variables) environment_.push_back(std::make_unique<ScopedEnv>(name, value));
    programDesktop().enter(home);
}

DesktopSession::~DesktopSession() {
    while (!environment_.empty()) environment_.pop_back();  // in reverse
}

// --- Framework processes -------------------------------------------------------------

namespace {

constexpr auto kStartLimit = std::chrono::seconds(120);

bool answers(RimeFrontend::Kind kind) {
    const RimeFrontend frontend{kind};
    return frontend.isRunning() && frontend.engine().has_value();
}

} // namespace

RunningFramework::RunningFramework(RimeFrontend::Kind kind, RimeAddon addon, IBusFrontend ibusFrontend)
    : kind_(kind) {
    const char* home = std::getenv("HOME");
    if (!home) throw std::runtime_error("no HOME");
    std::vector<std::string> arguments;
    if (kind == RimeFrontend::Kind::fcitx5) {
        log_ = fs::path(home) / "fcitx5.log";
        // Only what serves applications over the bus: no X11, Wayland or panel.
        const bool ibus = ibusFrontend == IBusFrontend::on;
        if (addon == RimeAddon::asConfigured)
            arguments = {"fcitx5", "--disable",
                         std::string(ibus ? "" : "ibusfrontend,") +
                             "fcitx4frontend,xim,xcb,wayland,waylandim,classicui,kimpanel,notificationitem,clipboard"};
        else
            arguments = {"fcitx5", "--disable", "all", "--enable",
                         std::string(addon == RimeAddon::enabled ? "dbus,dbusfrontend,keyboard,rime"
                                                                 : "dbus,dbusfrontend,keyboard") +
                             (ibus ? ",ibusfrontend" : "")};
    } else {
        log_ = fs::path(home) / "ibus.log";
        // A daemon stopped earlier in this session left its address behind,
        // which would be taken for the new one's.
        std::error_code ignored;
        fs::remove_all(fs::path(std::getenv("XDG_CONFIG_HOME")) / "ibus/bus", ignored);
        arguments = {"ibus-daemon", "--panel=disable", "--xim=false", "--emoji-extension=disable", "--replace"};
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // A process group of its own, so that stopping it stops what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Its temporary files (the RIME engine's logs among them) in the session's
    // home, which goes with the test, rather than the machine's temporary folder.
    const fs::path temporary = fs::path(home) / "tmp";
    fs::create_directories(temporary);
    std::string temporaryVariable = "TMPDIR=" + temporary.string();
    std::vector<char*> environment{temporaryVariable.data()};
    for (char** each = environ; *each; ++each)
        if (!std::string_view(*each).starts_with("TMPDIR=")) environment.push_back(*each);
    environment.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &files, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
    // libibus finds the daemon by a file it looks up once per process; the
    // address in the environment goes first, and this test's daemon is another.
    // Bounds for a busy machine: a framework deploys its engine's folder as it
    // starts, and answers nothing meanwhile.
    if (kind == RimeFrontend::Kind::ibus && eventually([&] { return ibusAddress().has_value(); }, kStartLimit))
        address_ = std::make_unique<ScopedEnv>("IBUS_ADDRESS", ibusAddress()->address);
    if (ibusFrontend == IBusFrontend::on) awaitFcitxIBusAddress();
    // Fcitx 5 deploys its engine's folder as it loads the engine, and answers
    // nothing while it waits for that deploy (as a later request to reload
    // makes it do): a test starts once it has ended.
    if (!eventually([&] { return answers(kind) && maintenanceIdle(); }, kStartLimit)) {
        const std::string text = log();
        stop();
        throw std::runtime_error(std::string(frontend().name()) + " did not answer:\n" + text);
    }
}

namespace {

size_t occurrences(const std::string& text, std::string_view word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

} // namespace

size_t RunningFramework::maintenancesEnded() const { return occurrences(log(), " tasks ran: "); }

bool RunningFramework::maintenanceIdle() const {
    const std::string text = log();
    return occurrences(text, "starting work thread for ") == occurrences(text, " tasks ran: ");
}

RunningFramework::~RunningFramework() { stop(); }

std::optional<RunningFramework::IBusAddress> RunningFramework::ibusAddress() {
    std::error_code error;
    const fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "ibus/bus";
    const auto valueOf = [](const std::string& text, const std::string& key) -> std::optional<std::string> {
        const size_t start = text.starts_with(key + "=") ? 0 : text.find("\n" + key + "=");
        if (start == std::string::npos) return std::nullopt;
        const size_t from = text.find('=', start) + 1;
        const size_t end = text.find('\n', from);
        // The process id is written last: a line not ended yet is still being written.
        if (end == std::string::npos) return std::nullopt;
        return text.substr(from, end - from);
    };
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string text = readFile(it->path());
        const std::optional<std::string> address = valueOf(text, "IBUS_ADDRESS"), pid = valueOf(text, "IBUS_DAEMON_PID");
        if (address && pid) return IBusAddress{*address, static_cast<pid_t>(std::atol(pid->c_str()))};
    }
    return std::nullopt;
}

// Fcitx 5's IBus frontend writes IBus's address files as it starts and, a
// moment later, checks them once more: an IBus daemon that wrote its own
// address there meanwhile is stopped, and the files written anew. They are
// removed as soon as they are written, so that the second check shows: each
// write names a new address. An IBus daemon started after that keeps
// running, as one the user starts later does.
void RunningFramework::awaitFcitxIBusAddress() {
    std::string first;
    const auto writtenBy = [&](const std::string& other) {
        const std::optional<IBusAddress> address = ibusAddress();
        if (!address || address->process != pid_ || address->address == other) return false;
        first = address->address;
        return true;
    };
    if (!eventually([&] { return writtenBy({}); }, kStartLimit))
        throw std::runtime_error("Fcitx 5 wrote no IBus address:\n" + log());
    std::error_code ignored;
    fs::remove_all(fs::path(std::getenv("XDG_CONFIG_HOME")) / "ibus/bus", ignored);
    const std::string started = first;
    if (!eventually([&] { return writtenBy(started); }, 60s))
        throw std::runtime_error("Fcitx 5 did not check IBus's address again:\n" + log());
}

void RunningFramework::stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 10s);
    if (!ended) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    ::kill(-pid_, SIGKILL);  // whatever of its group is left
    pid_ = 0;
}

std::string RunningFramework::log() const { return readFile(log_); }

std::optional<pid_t> RunningFramework::process(std::string_view command) const {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (::getpgid(pid) != pid_) continue;
        std::string comm = readFile(it->path() / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == command) return pid;
    }
    return std::nullopt;
}

void writeFcitxProfile(bool withRime) {
    std::string profile =
        "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" + std::string(withRime ? "rime" : "keyboard-us") +
        "\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n";
    if (withRime) profile += "[Groups/0/Items/1]\nName=rime\nLayout=\n\n";
    profile += "[GroupOrder]\n0=Default\n";
    writeFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "fcitx5/profile", profile);
}

void writeIBusPreloadEngines(const std::vector<std::string>& engines) {
    GSettings* settings = g_settings_new("org.freedesktop.ibus.general");
    std::vector<const gchar*> list;
    for (const std::string& engine : engines) list.push_back(engine.c_str());
    list.push_back(nullptr);
    g_settings_set_strv(settings, "preload-engines", list.data());
    g_settings_sync();
    g_object_unref(settings);
}

// --- Typing clients ----------------------------------------------------------------

bool TypingClient::typeUntil(std::string_view keys, const std::function<bool(const TypedState&)>& condition,
                             std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        escape();
        type(keys);
        // The engine answers each key at once; its lists reach the client shortly after.
        if (eventually([&] { return condition(state()); }, 1s)) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

namespace {

constexpr uint32_t kEscape = 0xff1b;

// An application of Fcitx 5's D-Bus frontend that draws the candidate list
// itself: Fcitx 5 sends it each list.
class FcitxClient : public TypingClient {
public:
    FcitxClient() {
        if (sd_bus_open_user(&bus_) < 0) throw std::runtime_error("no session bus");
        // Fcitx 5 answers nothing while its engine deploys; on a busy machine
        // that takes longer than sd-bus's 25 s.
        sd_bus_set_method_call_timeout(bus_, 120'000'000);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus_, "org.fcitx.Fcitx5", "/org/freedesktop/portal/inputmethod",
                               "org.fcitx.Fcitx.InputMethod1", "CreateInputContext", &error, &reply, "a(ss)", 1,
                               "program", "tovi-tests") < 0)
            throw std::runtime_error(std::string("CreateInputContext: ") + (error.message ? error.message : ""));
        const char* path = nullptr;
        sd_bus_message_read(reply, "o", &path);
        path_ = path;
        sd_bus_message_unref(reply);
        const std::string match =
            "type='signal',interface='org.fcitx.Fcitx.InputContext1',path='" + path_ + "'";
        sd_bus_add_match(bus_, nullptr, match.c_str(), &FcitxClient::received, this);
        // Client-side input panel: the candidates come to this client.
        constexpr uint64_t preedit = 1ull << 1, clientSidePanel = 1ull << 39;
        callContext("SetCapability", "t", preedit | clientSidePanel);
        focus();
        sd_bus_call_method(bus_, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", "SetCurrentIM",
                           nullptr, nullptr, "s", "rime");
    }
    ~FcitxClient() override {
        sd_bus_call_method(bus_, "org.fcitx.Fcitx5", path_.c_str(), "org.fcitx.Fcitx.InputContext1", "DestroyIC",
                           nullptr, nullptr, "");
        sd_bus_flush_close_unref(bus_);
    }

    void type(std::string_view keys) override {
        focus();
        for (const char key : keys) press(static_cast<unsigned char>(key));
    }
    void escape() override {
        focus();
        press(kEscape);
        state_.candidates.clear();
    }
    TypedState state() override {
        while (sd_bus_process(bus_, nullptr) > 0) {}
        return state_;
    }

private:
    template <typename... Arguments>
    void callContext(const char* member, const char* types, Arguments... arguments) {
        sd_bus_call_method(bus_, "org.fcitx.Fcitx5", path_.c_str(), "org.fcitx.Fcitx.InputContext1", member,
                           nullptr, nullptr, types, arguments...);
    }
    void focus() { callContext("FocusIn", ""); }
    void press(uint32_t keysym) {
        for (const int release : {0, 1}) callContext("ProcessKeyEvent", "uuubu", keysym, 0u, 0u, release, 0u);
    }

    static int received(sd_bus_message* message, void* self, sd_bus_error*) {
        auto& state = static_cast<FcitxClient*>(self)->state_;
        const char* member = sd_bus_message_get_member(message);
        if (std::strcmp(member, "CommitString") == 0) {
            const char* text = nullptr;
            if (sd_bus_message_read(message, "s", &text) >= 0 && text) state.committed += text;
        } else if (std::strcmp(member, "UpdateClientSideUI") == 0) {
            state.candidates.clear();
            if (sd_bus_message_skip(message, "a(si)ia(si)a(si)") < 0) return 0;
            sd_bus_message_enter_container(message, 'a', "(ss)");
            const char* label = nullptr;
            const char* text = nullptr;
            while (sd_bus_message_read(message, "(ss)", &label, &text) > 0) state.candidates.emplace_back(text);
        }
        return 0;
    }

    sd_bus* bus_ = nullptr;
    std::string path_;
    TypedState state_;
};

// An application on the IBus bus, through libibus.
class IBusClient : public TypingClient {
public:
    IBusClient() {
        ibus_init();
        bus_ = ibus_bus_new();
        if (!ibus_bus_is_connected(bus_)) throw std::runtime_error("IBus does not answer");
        context_ = ibus_bus_create_input_context(bus_, "tovi-tests");
        if (!context_) throw std::runtime_error("IBus made no input context");
        g_signal_connect(context_, "commit-text", G_CALLBACK(&IBusClient::committed), this);
        g_signal_connect(context_, "update-lookup-table", G_CALLBACK(&IBusClient::tableShown), this);
        g_signal_connect(context_, "hide-lookup-table", G_CALLBACK(&IBusClient::tableHidden), this);
        ibus_input_context_set_capabilities(
            context_, IBUS_CAP_FOCUS | IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_LOOKUP_TABLE | IBUS_CAP_PROPERTY);
        ibus_input_context_focus_in(context_);
        ibus_input_context_set_engine(context_, "rime");
    }
    ~IBusClient() override {
        ibus_proxy_destroy(IBUS_PROXY(context_));
        g_object_unref(context_);
        g_object_unref(bus_);
    }

    void type(std::string_view keys) override {
        ibus_input_context_focus_in(context_);
        for (const char key : keys) press(static_cast<unsigned char>(key));
    }
    void escape() override {
        ibus_input_context_focus_in(context_);
        press(kEscape);
        state_.candidates.clear();
    }
    TypedState state() override {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        return state_;
    }

private:
    void press(uint32_t keysym) {
        ibus_input_context_process_key_event(context_, keysym, 0, 0);
        ibus_input_context_process_key_event(context_, keysym, 0, IBUS_RELEASE_MASK);
    }

    static void committed(IBusInputContext*, IBusText* text, gpointer self) {
        static_cast<IBusClient*>(self)->state_.committed += ibus_text_get_text(text);
    }
    // ibus-rime shows one page, with empty entries standing for the pages
    // before and after it.
    static void tableShown(IBusInputContext*, IBusLookupTable* table, gboolean visible, gpointer self) {
        auto& candidates = static_cast<IBusClient*>(self)->state_.candidates;
        candidates.clear();
        if (!visible) return;
        for (guint i = 0; i < ibus_lookup_table_get_number_of_candidates(table); ++i) {
            const gchar* text = ibus_text_get_text(ibus_lookup_table_get_candidate(table, i));
            if (text && *text) candidates.emplace_back(text);
        }
    }
    static void tableHidden(IBusInputContext*, gpointer self) { static_cast<IBusClient*>(self)->state_.candidates.clear(); }

    IBusBus* bus_ = nullptr;
    IBusInputContext* context_ = nullptr;
    TypedState state_;
};

} // namespace

std::unique_ptr<TypingClient> TypingClient::open(RimeFrontend::Kind kind) {
    if (kind == RimeFrontend::Kind::fcitx5) return std::make_unique<FcitxClient>();
    return std::make_unique<IBusClient>();
}

std::optional<std::string> learnAWord(TypingClient& client) {
    std::optional<size_t> chosen;
    const bool shown = client.typeUntil("zhongguo", [&](const TypedState& state) {
        // The whole of the keys arrived: the page is that of 中国.
        if (state.candidates.empty() || ScriptConverter::simplified(state.candidates.front()) != "中国") return false;
        for (size_t i = 1; i < state.candidates.size() && i < 9 && !chosen; ++i)
            if (graphemeCount(state.candidates[i]) == 2) chosen = i;
        return chosen.has_value();
    });
    if (!shown) return std::nullopt;
    const std::string word = client.state().candidates[*chosen];
    client.type(std::to_string(*chosen + 1));
    if (!eventually([&] { return client.state().committed == word; })) return std::nullopt;
    return word;
}

std::vector<std::string> archivedSnapshotsHolding(const fs::path& archive, const fs::path& folder,
                                                  const std::string& word) {
    const BackupManager backups(TOVIPaths(folder), fs::path{});
    const BackupManager::Opened opened = backups.open(archive);
    std::vector<std::string> holding;
    for (const auto& [member, hash] : opened.manifest.files)
        if (member.starts_with("rime/sync/") && member.ends_with(".userdb.txt") &&
            readFile(opened.content / member).find("\t" + word + "\t") != std::string::npos)
            holding.push_back(member);
    BackupManager::close(opened);
    return holding;
}

} // namespace tovi::test
