// Starts the real settings program on a deployed workspace, offscreen, and
// measures from outside the time from starting the process to its first
// painted frame: the first flush of the window that Qt's painting log
// reports on standard error. Prints the median of several starts, and the
// page faults the program had taken by then (on a virtual machine a fault of
// a fresh page can cost 10 µs or more).

#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVICore/tests/SessionBus.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tovi;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int startCount = 11;

struct Start {
    double milliseconds = -1; // negative when it ended or stayed silent for 20 seconds first
    long pageFaults = 0;
};

// Minor and major page faults the process has taken so far.
long pageFaults(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    if (name == std::string::npos) return 0;
    // The fields after the command's name, which is in parentheses and may hold spaces.
    std::istringstream fields(line.substr(name + 1));
    std::string field;
    long faults = 0;
    for (int index = 3; fields >> field && index <= 12; ++index)
        if (index == 10 || index == 12) faults += std::stol(field);
    return faults;
}

// From spawning the program to its first flushed frame.
Start timeToFirstFrame(const std::string& program) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments{const_cast<char*>(program.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    Start result;
    std::string pending;
    char buffer[65536];
    while (spawned == 0) {
        pollfd watch{channel[0], POLLIN, 0};
        if (::poll(&watch, 1, 20000) <= 0) break;
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count <= 0) break;
        pending.append(buffer, static_cast<size_t>(count));
        if (pending.find("qt.widgets.painting: Flushing QRegion(") != std::string::npos) {
            result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            result.pageFaults = pageFaults(child);
            break;
        }
        // Keep only a tail long enough to hold a marker cut in two.
        if (pending.size() > 4096) pending.erase(0, pending.size() - 256);
    }
    ::close(channel[0]);
    if (spawned == 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    return result;
}

} // namespace

int main() {
    test::PrivateSessionBus bus;
    test::KitWorkspace workspace(true);
    workspace.model.reset();
    // A finished first-run assistant, so the window opens on the overview.
    const auto config = std::filesystem::path(std::getenv("HOME")) / "config";
    test::writeFile(config / "app.brelt/TOVI Settings.conf", "[General]\nonboarding.completed=true\n");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_LOGGING_RULES", "qt.widgets.painting=true", 1);

    std::vector<double> times;
    std::vector<long> faults;
    for (int i = 0; i < startCount; ++i) {
        const Start start = timeToFirstFrame(TOVI_SETTINGS_PROGRAM);
        if (start.milliseconds < 0) {
            std::printf("cold start: the program painted no frame\n");
            return 1;
        }
        times.push_back(start.milliseconds);
        faults.push_back(start.pageFaults);
    }
    std::sort(times.begin(), times.end());
    std::sort(faults.begin(), faults.end());
    std::printf("cold start to the first painted frame: median %.1f ms (of %d starts; fastest %.1f, slowest %.1f); "
                "%ld page faults by then (median)\n",
                times[times.size() / 2], startCount, times.front(), times.back(), faults[faults.size() / 2]);
    return 0;
}
