/*
 * Takes the tool from its arguments to its exit status. The subcommands add themselves to one
 * parser and to one list of registrations; after parsing, main looks up the registration of the
 * deepest selected subcommand and runs it. Before the run it starts catching signals, moves old
 * places, clears stale temporaries and, for a writing command, has the workspace backed up, in
 * that order. Exceptions from the run end here as a message and a status, which a caught signal
 * overrides.
 */
#include "tovi/TOVICommand.h"

#include "TOVICore/Maintenance/OldPlaces.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/StaleTemporaries.h"
#include "TOVICore/Support/Unicode.h"
#include "tovi/Bench.h"
#include "tovi/Deploy.h"
#include "tovi/DiagnosticsCommand.h"
#include "tovi/Doctor.h"
#include "tovi/Get.h"
#include "tovi/ImportSquirrel.h"
#include "tovi/Package.h"
#include "tovi/Register.h"
#include "tovi/Set.h"
#include "tovi/Subscribe.h"
#include "tovi/Sync.h"
#include "tovi/WorkspaceOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

namespace tovi {

// The separator depends on the text so far, not on the position: "a" and "b" give "a, b", but a
// leading empty item leaves no comma.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Has the form of a CLI11 validator: an empty string accepts the argument, any other text is the
// reason for refusing it.
std::string utf8Refusal(const std::string& argument) {
    return isValidUTF8(argument) ? std::string() : "not UTF-8 text";
}

namespace {

// The subcommands in the order the help lists them.
void attachSubcommands(CLI::App& root, CommandRegistrations& commands) {
    Deploy::attach(root, commands);
    Bench::attach(root, commands);
    Doctor::attach(root, commands);
    ImportSquirrel::attach(root, commands);
    Package::attach(root, commands);
    Get::attach(root, commands);
    Set::attach(root, commands);
    Sync::attach(root, commands);
    Register::attach(root, commands);
    Subscribe::attach(root, commands);
    DiagnosticsCommand::attach(root, commands);
}

// get_subcommands() gives those met while parsing, so "tovi subscribe add" leads from the root
// over subscribe to add. After a parse error it leads as far as the parser came.
CLI::App* deepestSelected(CLI::App& root) {
    CLI::App* selected = &root;
    while (!selected->get_subcommands().empty()) selected = selected->get_subcommands().front();
    return selected;
}

std::string commandPath(const CLI::App* app) {
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    return path;
}

// The arguments for the parser, last first. "tovi help <command…>" asks for the
// help of that command, as "tovi <command…> --help" does.
std::vector<std::string> parserArguments(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Index of the first argument behind a leading --user-dir. For "--user-dir /w help set" it is
    // 2, "help" is taken out and "--help" added at the end, giving "--user-dir /w set --help". A
    // lone "--user-dir" also gives 2, which the bound check below catches.
    size_t first = 0;
    if (!arguments.empty() && arguments[0] == "--user-dir") first = 2;
    else if (!arguments.empty() && arguments[0].starts_with("--user-dir=")) first = 1;
    if (first < arguments.size() && arguments[first] == "help") {
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(first));
        arguments.push_back("--help");
    }
    // CLI11 takes the arguments of a vector from its back.
    std::reverse(arguments.begin(), arguments.end());
    return arguments;
}

// Shared by parse errors and by a ValidationError thrown during the run, so both show the usage of
// the command concerned and end with the same status.
int reportValidationError(const std::string& message, const CLI::App* app) {
    std::cerr << "Error: " << message << "\n" << CLI::Formatter().make_usage(app, commandPath(app));
    return 64;
}

} // namespace

int TOVICommand::main(int argc, char** argv) {
    CLI::App root(abstract, name);
    root.set_version_flag("--version", std::string(version));
    // No subcommand at all is accepted too; that case ends at the help further down.
    root.require_subcommand(0, 1);
    std::string leadingUserDir;
    CLI::Option* leading = root.add_option("--user-dir", leadingUserDir, WorkspaceOptions::userDirHelp);

    CommandRegistrations commands;
    attachSubcommands(root, commands);

    try {
        // The help and version requests derive from ParseError in CLI11, so their handlers have to
        // stand before the general one, or asking for help would be reported as a mistake.
        root.parse(parserArguments(argc, argv));
    } catch (const CLI::CallForHelp& help) {
        return root.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return root.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return root.exit(version);
    } catch (const CLI::ParseError& error) {
        return reportValidationError(error.what(), deepestSelected(root));
    }

    CLI::App* selected = deepestSelected(root);
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CommandRegistration& c) { return c.app == selected; });
    // Met by a bare "tovi" and by a group such as "tovi subscribe", neither of which has a
    // registration.
    if (command == commands.end()) {
        std::cout << root.help();
        return 0;
    }
    // A folder the command got for itself wins over the one given before the subcommand.
    if (leading->count() > 0 && command->workspace && !command->workspace->userDir)
        command->workspace->userDir = leadingUserDir;

    // Ctrl-C, SIGTERM and SIGHUP never end a command on the spot, where a half-written
    // build, table or copy would stay behind: each command stops at its next
    // safe point or finishes, and the status then says which signal ended it.
    catchInterruptions();
    // Asks for the signal when the command is over, so one that came during the run replaces
    // success and failure alike.
    const auto status = [](int exitStatus) {
        const int signal = interruptionSignal();
        return signal ? Interrupted(signal).exitStatus() : exitStatus;
    };
    // Before any place is worked out: the default workspace may be among the moved.
    const std::optional<std::string> userDir = command->workspace ? command->workspace->userDir : std::nullopt;
    const auto namedWorkspace =
        userDir ? std::optional(std::filesystem::absolute(BaseDirectories::expandingTilde(*userDir))) : std::nullopt;
    if (const auto notice = OldPlaces::notice(OldPlaces::moveAll(namedWorkspace))) std::cerr << *notice << "\n";
    try {
        // A command without a workspace or a writes function counts as reading: it gets no backup,
        // and no user folder is named for the clearing of temporaries.
        const bool writes = command->workspace && command->writes && command->writes();
        // What an earlier run ended by SIGKILL left behind.
        removeStaleTemporaries(writes ? std::optional(command->workspace->paths().userDataDir) : std::nullopt);
        // Has to come before run, which may already change the folder.
        if (writes) command->workspace->backUpForeignFolder();
        command->run();
        return status(0);
    } catch (const ValidationError& error) {
        return status(reportValidationError(error.description(), selected));
    } catch (const FailureExit&) {
        // Prints nothing itself: Set, for one, throws this after it has reported the failed
        // deploy.
        return status(1);
    } catch (const Interrupted& interruption) {
        // Undone already.
        return interruption.exitStatus();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << userFacingDescription(error) << "\n";
        return status(1);
    }
}

} // namespace tovi
