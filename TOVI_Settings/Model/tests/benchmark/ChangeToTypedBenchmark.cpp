// From a change of the page size to the new page in what an application
// types, through the desktop's real Fcitx 5 and IBus on a private bus, while
// another application holds a RIME session:
// - Tool: `tovi set menu.page_size N --deploy` from its start;
// - Model: the settings model's change, its wait before deploying included;
// - OwnDeploy: the same change written by hand into the frontend's folder and
//   loaded with the framework's own Deploy, from the request (the anchor).
// Each is measured two ways ("field"):
// - open: an application's field, open before the change, typed into again and
//   again until its list shows the new page;
// - new: as a user sees it, a new field (a new input context) opened after
//   the change and typed into, again and again, until the first one whose
//   list shows the new page; the time runs to that list.
// Each run changes the page size (8 and 6 in turn). Each case reports the
// median of its runs ("median_s"; the time column is their mean), the median
// until the tool, the model's run or the request returned ("request_median_s";
// the rest is the framework's reload and the next list of candidates) and the
// machine's load average over the last minute at the end ("load").
//
// The cases are named by their arguments: framework 0 is Fcitx 5, 1 IBus;
// field 0 is the open field, 1 the new one.
//
// Run: build/TOVI_Settings/Model/tests/ChangeToTypedBenchmark

#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include <QCoreApplication>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Kind = RimeFrontend::Kind;

constexpr int kRuns = 9;
// Where the run asking the framework's own Deploy notes when it asked.
constexpr const char* kOwnDeployRequested = "own-deploy-requested";

// A program run in the background, its output dropped.
class Child {
public:
    explicit Child(std::vector<std::string> arguments) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Child() { wait(); }

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = 0;
        return false;
    }
    void wait() {
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// The desktop of one case: the framework, the application holding a session
// and the one typing, the input method bundle whose tool the model runs.
struct Desktop {
    explicit Desktop(Kind kind) : kind(kind) {
        const fs::path bundle = TOVIInstallations::userURL(session.home());
        writeTOVIBundle(bundle, "0.1.12", "1");
        fs::create_directory_symlink(sharedSupport(), bundle / "Contents/SharedSupport");
        writeFile(bundle / "Contents/Helpers/tovi", "#!/bin/sh\nexec '" TOVI_TEST_TOOL "' \"$@\"\n");
        fs::permissions(bundle / "Contents/Helpers/tovi", fs::perms::owner_all);
        if (kind == Kind::fcitx5) writeFcitxProfile(true);
        else writeIBusPreloadEngines({"rime"});
        framework = std::make_unique<RunningFramework>(kind);
        holder = TypingClient::open(kind);
        typist = TypingClient::open(kind);
        if (!holder->typeUntil("zhongguo", [](const TypedState& state) { return !state.candidates.empty(); }))
            throw std::runtime_error("the framework shows no candidates:\n" + framework->log());
    }

    fs::path folder() const { return RimeFrontend{kind}.userDataDir(); }

    // Types into the open field until its list shows `size` candidates,
    // running `pump` between tries; whether it did within the minute.
    bool waitForPage(size_t size, const std::function<void()>& pump) {
        const auto end = Clock::now() + 60s;
        while (Clock::now() < end) {
            pump();
            typist->escape();
            typist->type("zhongguo");
            const auto tried = Clock::now() + 30ms;
            do {
                if (typist->state().candidates.size() == size) return true;
                std::this_thread::sleep_for(2ms);
            } while (Clock::now() < tried);
        }
        return false;
    }

    // Opens a new field and types into it until one shows a list of `size`
    // candidates, running `pump` between tries; whether one did within the
    // minute. A field whose list shows another page, or none (the engine
    // still loading), is closed and the next one opened, one every 25 ms at
    // most.
    bool waitForPageInNewField(size_t size, const std::function<void()>& pump) {
        const auto end = Clock::now() + 60s;
        auto next = Clock::now();
        while (Clock::now() < end) {
            while (Clock::now() < next) {
                pump();
                std::this_thread::sleep_for(2ms);
            }
            next = Clock::now() + 25ms;
            pump();
            std::unique_ptr<TypingClient> field;
            try {
                field = TypingClient::open(kind);
            } catch (const std::exception&) {
                std::this_thread::sleep_for(2ms);  // the framework is busy reloading
                continue;
            }
            field->type("zhongguo");
            const auto tried = Clock::now() + 300ms;
            do {
                pump();
                const size_t shown = field->state().candidates.size();
                if (shown == size) return true;
                if (shown != 0) break;
                std::this_thread::sleep_for(2ms);
            } while (Clock::now() < tried);
        }
        return false;
    }

    Kind kind;
    DesktopSession session;
    std::unique_ptr<RunningFramework> framework;
    std::unique_ptr<TypingClient> holder;
    std::unique_ptr<TypingClient> typist;
};

std::string sharedArgument() { return sharedSupport().string(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The machine's load average over the last minute.
double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

Kind framework(const benchmark::State& state) { return static_cast<Kind>(state.range(0)); }
bool newField(const benchmark::State& state) { return state.range(1) != 0; }

// A change under way: whether its request has returned, and when the request
// was made when that is later than the start of the change.
struct Change {
    std::function<bool()> returned;
    std::function<std::optional<Clock::time_point>()> requested = [] { return std::nullopt; };
};

// Runs the change `runs` times, each to a page size other than the one shown
// (8 and 6 in turn); `start` begins a change. Reports the median from the
// change (or its request) to the new page and the median until the request
// returned.
void measure(benchmark::State& state, Desktop& desktop, const std::function<Change(size_t size)>& start,
             const std::function<void()>& pump = [] {}) {
    if (!desktop.typist->typeUntil("zhongguo", [](const TypedState& shown) { return !shown.candidates.empty(); }))
        return state.SkipWithError("no candidates");
    size_t shown = desktop.typist->state().candidates.size();
    std::vector<double> totals, requests;
    for (auto _ : state) {
        const size_t size = shown == 8 ? 6 : 8;
        const auto began = Clock::now();
        const Change change = start(size);
        std::optional<Clock::time_point> returnedAt;
        const auto pumping = [&] {
            pump();
            if (!returnedAt && change.returned()) returnedAt = Clock::now();
        };
        // New fields are opened once the request has returned: each takes
        // the focus, and on IBus the request's own input context needs it
        // until the engine has its request. Until then no new field could
        // show the change (a Fcitx 5 reload returns as the tool exits).
        if (newField(state)) waitUntil([&] { return pumping(), returnedAt.has_value(); }, 120s);
        const bool ok = newField(state) ? desktop.waitForPageInNewField(size, pumping)
                                        : desktop.waitForPage(size, pumping);
        const auto shownAt = Clock::now();
        waitUntil(change.returned, 120s);
        if (!returnedAt) returnedAt = Clock::now();
        if (!ok) return state.SkipWithError(("the new page did not show:\n" + desktop.framework->log()).c_str());
        const Clock::time_point anchor = change.requested().value_or(began);
        const double seconds = std::chrono::duration<double>(shownAt - anchor).count();
        state.SetIterationTime(seconds);
        totals.push_back(seconds);
        requests.push_back(std::chrono::duration<double>(*returnedAt - anchor).count());
        shown = size;
    }
    state.counters["median_s"] = median(totals);
    state.counters["request_median_s"] = median(requests);
    state.counters["load"] = loadAverage();
}

void tool(benchmark::State& state) {
    Desktop desktop(framework(state));
    Child(std::vector<std::string>{TOVI_EXECUTABLE, "deploy", "--shared-dir", sharedArgument()}).wait();
    std::unique_ptr<Child> tovi;
    measure(state, desktop, [&](size_t size) {
        tovi.reset();
        tovi = std::make_unique<Child>(std::vector<std::string>{TOVI_EXECUTABLE, "set", "menu.page_size",
                                                                std::to_string(size), "--deploy", "--shared-dir",
                                                                sharedArgument()});
        return Change{[&] { return !tovi->running(); }};
    });
}

void model(benchmark::State& state) {
    Desktop desktop(framework(state));
    clearUserDefaults();
    const ScopedEnv userDir("TOVI_USER_DIR", desktop.folder().string());
    SettingsModel model;
    const auto pageSize = *model.catalog().setting("menu.page_size");
    using StateKind = SettingsModel::DeployState::Kind;
    const auto settled = [&] {
        return !model.hasPendingChanges() && model.deployState().kind != StateKind::deploying;
    };
    await(model.deploy(false), 120s);
    measure(
        state, desktop,
        [&](size_t size) {
            model.set(ConfigValue(static_cast<int64_t>(size)), pageSize);
            return Change{settled};
        },
        [] { QCoreApplication::processEvents(); });
}

// The framework's own Deploy, asked by this program run again with
// "--own-deploy=<framework>" (IBus's request goes through an input context of
// its own, as its menu's does). The time runs from the request, which that
// run notes in the home folder once it has started.
void ownDeploy(benchmark::State& state) {
    Desktop desktop(framework(state));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path requestedFile = desktop.session.home() / kOwnDeployRequested;
    std::unique_ptr<Child> request;
    measure(state, desktop, [&](size_t size) {
        const fs::path patch = desktop.folder() / "default.custom.yaml";
        // librime tells a changed file by its time in whole seconds: a write
        // within the second of the last one would go unseen.
        waitUntil([&] {
            struct stat status {};
            return ::stat(patch.c_str(), &status) != 0 || status.st_mtime < std::time(nullptr);
        }, 5s);
        writeFile(patch, "patch:\n  menu/page_size: " + std::to_string(size) + "\n");
        fs::remove(requestedFile);
        request.reset();
        request = std::make_unique<Child>(
            std::vector<std::string>{self, "--own-deploy=" + std::to_string(state.range(0))});
        return Change{[&] { return !request->running(); },
                      [&]() -> std::optional<Clock::time_point> {
                          const auto noted = readFileIfPresent(requestedFile);
                          if (!noted || noted->empty()) return std::nullopt;
                          return Clock::time_point(Clock::duration(std::stoll(*noted)));
                      }};
    });
}

void arguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"framework", "field"})
        ->ArgsProduct({{static_cast<int>(Kind::fcitx5), static_cast<int>(Kind::ibus)}, {0, 1}})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns);
}

BENCHMARK(tool)->Apply(arguments);
BENCHMARK(model)->Apply(arguments);
BENCHMARK(ownDeploy)->Apply(arguments);

} // namespace
} // namespace tovi

int main(int argc, char** argv) {
    constexpr std::string_view ownDeploy = "--own-deploy=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(ownDeploy)) {
        const int kind = std::atoi(argv[1] + ownDeploy.size());
        try {
            // The monotonic clock is the machine's, the same in every process.
            const auto now = tovi::test::Clock::now().time_since_epoch().count();
            tovi::test::writeFile(std::filesystem::path(std::getenv("HOME")) / tovi::kOwnDeployRequested,
                                  std::to_string(now));
            tovi::RimeFrontend{static_cast<tovi::RimeFrontend::Kind>(kind)}.deploy();
        } catch (const std::exception&) {
            return 1;
        }
        return 0;
    }
    tovi::test::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
