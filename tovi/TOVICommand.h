#pragma once

#include "TOVICore/Support/Error.h"

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tovi {

struct WorkspaceOptions;

// A refusal the user can correct: printed as "Error: " + message followed by
// the command's usage, exit status 64.
class ValidationError : public Error {
public:
    using Error::Error;
};

// Ends a command with status 1 after it has printed its own report.
struct FailureExit {};

// Items as the tool lists them on one line: separated by ", ".
std::string joined(const std::vector<std::string>& items);

// The check of an argument that ends up in a stored file: nothing when it is
// UTF-8 text, else the refusal (a usage error). A file with other bytes in it
// could not be read back.
std::string utf8Refusal(const std::string& argument);

// A runnable subcommand as the root command sees it: its parser node, its
// workspace options (none for commands that take none), its run operation and,
// for a command that may write into the workspace, whether this run does (asked
// once the arguments are parsed). Before such a run the root command backs up a
// frontend's folder that TOVI has not written into yet; a command without
// `writes` only reads the workspace.
struct CommandRegistration {
    CLI::App* app = nullptr;
    WorkspaceOptions* workspace = nullptr;
    std::function<void()> run;
    std::function<bool()> writes;
};

// The `writes` of a command that writes on every run.
inline bool writesOnEveryRun() { return true; }
using CommandRegistrations = std::vector<CommandRegistration>;

// The root command "tovi": parses the arguments, runs the chosen subcommand on
// the calling thread and turns its outcome into an exit status (0, 1 or 64).
class TOVICommand {
public:
    static constexpr const char* name = "tovi";
    static constexpr const char* abstract = "TOVI command line — deploy, benchmark and manage your Rime workspace.";
    static constexpr const char* version = "0.1.12";

    static int main(int argc, char** argv);
};

} // namespace tovi
