#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Kind = RimeFrontend::Kind;

extern "C" char** environ;

// The program on the offscreen platform, its output into `log`.
pid_t startOffscreen(const fs::path& log) {
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const char* arguments[] = {TOVI_SETTINGS_PROGRAM, "--pane", "overview", nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, arguments[0], &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("can't start the program");
    return pid;
}

// The program's first start on the RIME folder of a user of the desktop's
// real framework, with no TOVI_USER_DIR: it detects the framework and takes
// the folder over (having the engine sync its user dictionaries) at once,
// on threads of its own.
class FirstStartTests : public testing::TestWithParam<Kind> {
protected:
    DesktopSession session;
    ScopedEnv sharedDir{"TOVI_SHARED_DIR", sharedSupport().string()};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", std::nullopt};
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "XFCE"};
};

TEST_P(FirstStartTests, TwentyFirstStartsOnANewUsersFolderNeverAbort) {
    const RimeFrontend frontend{GetParam()};
    if (frontend.kind == Kind::ibus) writeIBusPreloadEngines({"rime"});
    else writeFcitxProfile(true);
    const ScopedEnv module("GTK_IM_MODULE", frontend.kind == Kind::ibus ? "ibus" : "fcitx");
    RunningFramework framework(frontend.kind);
    const fs::path folder = frontend.userDataDir();
    {
        const auto client = TypingClient::open(frontend.kind);
        ASSERT_TRUE(learnAWord(*client)) << framework.log();
    }
    // The folder as the new user left it, for each start.
    const fs::path original = session.home() / "original";
    fs::copy(folder, original, fs::copy_options::recursive);

    for (int start = 0; start < 20; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        fs::remove_all(folder);
        fs::copy(original, folder, fs::copy_options::recursive);
        fs::remove_all(BaseDirectories::dataHome() / "tovi");

        const fs::path log = session.home() / ("start-" + std::to_string(start + 1) + ".log");
        const pid_t app = startOffscreen(log);
        int status = 0;
        // Taken over once the folder is marked as TOVI's: the framework's
        // status was asked and its engine synced by then.
        eventually([&] { return fs::exists(folder / "tovi") || waitpid(app, &status, WNOHANG) == app; },
                   std::chrono::seconds(120));
        const bool running = kill(app, 0) == 0 && waitpid(app, &status, WNOHANG) == 0;
        if (running) {
            kill(app, SIGTERM);
            waitpid(app, &status, 0);
        }
        ASSERT_TRUE(running && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << "status " << status << ":\n" << readFile(log);
        EXPECT_EQ(readFile(log).find("assertion failed"), std::string::npos) << readFile(log);
    }
}

INSTANTIATE_TEST_SUITE_P(Frameworks, FirstStartTests, testing::Values(Kind::ibus),
                         [](const auto& info) { return std::string(info.param == Kind::ibus ? "IBus" : "Fcitx5"); });

} // namespace
} // namespace tovi::test
