#pragma once

#include "TOVICore/tests/TestSupport.h"

#include <array>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovi::test {

struct ToviOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line; its exit status and standard output.
inline ToviOutcome runShell(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    ToviOutcome outcome;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) outcome.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Runs the built tovi with a shell-quoted argument text. `environment` is put in
// front of the command as given to env(1) (for example "-u TOVI_USER_DIR HOME=/x").
inline ToviOutcome runTovi(const std::string& arguments, const std::string& environment = "") {
    TempDir scratch;
    const auto errFile = scratch / "stderr";
    ToviOutcome outcome = runShell("env " + environment + " " + TOVI_EXECUTABLE + " " + arguments + " 2>'" +
                                   errFile.string() + "'");
    outcome.err = readFile(errFile);
    return outcome;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The workspace options every test deploy uses: a private user folder and the
// assembled shared data.
inline std::string workspaceArguments(const std::filesystem::path& userDir) {
    return "--user-dir " + quoted(userDir) + " --shared-dir " + quoted(sharedSupport());
}

// A shell command line run in the background (by exec, so that a signal sent to
// `pid` reaches the program itself), its standard output read line by line as
// it comes and its standard error kept in a file.
class BackgroundRun {
public:
    explicit BackgroundRun(const std::string& command) {
        // Made before the fork: the child of a threaded process only calls exec.
        const std::string line = "exec " + command + " 2>'" + (scratch_ / "stderr").string() + "'";
        int output[2];
        if (::pipe(output) != 0) throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(output[1], 1);
            ::close(output[0]);
            ::close(output[1]);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        output_ = output[0];
    }
    ~BackgroundRun() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
        ::close(output_);
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Reads standard output until it holds `text`; false when it ends first.
    bool waitForOutput(const std::string& text) {
        char buffer[4096];
        while (out.find(text) == std::string::npos) {
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) return false;
            out.append(buffer, static_cast<size_t>(count));
        }
        return true;
    }
    // The exit status, or 128 + the signal that ended the program.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        char buffer[4096];
        for (ssize_t count; (count = ::read(output_, buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<size_t>(count));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string err() const { return readFile(scratch_ / "stderr"); }

    pid_t pid = -1;
    std::string out;

private:
    TempDir scratch_;
    int output_ = -1;
};

// The command line of the built tool for BackgroundRun, as runTovi forms it.
inline std::string toviCommand(const std::string& arguments, const std::string& environment = "") {
    return "env " + environment + " " + TOVI_EXECUTABLE + " " + arguments;
}

// Runs the command line in the background, sends it the signal after the
// delay, and gives its exit status: 0 when it ended first, 128 + the signal
// when it stopped for it.
inline int interruptAfter(const std::string& command, std::chrono::microseconds delay, int signal) {
    BackgroundRun run(command);
    ::usleep(static_cast<useconds_t>(delay.count()));
    ::kill(run.pid, signal);
    return run.wait();
}

// How long the command line takes, start to end.
inline std::chrono::microseconds runningTime(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    runShell(command + " >/dev/null 2>&1");
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// A folder made read-only for this process: a read-only bind mount
// when running as root, which no permission stops, else its mode.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            done_ = true;
        } else if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mounted_ = true;
            done_ = ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        else if (done_) std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
    bool done() const { return done_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    bool done_ = false;
};

} // namespace tovi::test
