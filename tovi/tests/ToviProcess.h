#pragma once

#include "TOVICore/tests/TestSupport.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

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

} // namespace tovi::test
