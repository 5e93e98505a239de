#pragma once

#include "TOVICore/Workspace/TOVIPaths.h"

#include <QFuture>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Carries deploy, sync and post-import deploy requests either to the running
// input method (a reload notification with a request id, answered by progress
// and result notifications on the session bus) or to the command-line tool
// "Contents/Helpers/tovi" of the input method bundle, run as a child process on
// the same user data directory. Used on the main thread only; every future
// finishes there.
class DeployService {
public:
    // One run of the command-line tool.
    struct CommandResult {
        bool ok = false;     // started and exited with status 0
        std::string output;  // standard output and error as they arrived, or why nothing ran
        bool operator==(const CommandResult&) const = default;
    };

    struct Outcome {
        enum class Kind { success, failure };
        Kind kind = Kind::success;
        std::string message;  // failure only: a text fit to show to the user
        // Success only: the input method ("Fcitx 5") whose folder was deployed
        // while it wasn't running, so that it loads the change when it next
        // starts; empty when it loaded it at once or no input method reads the folder.
        std::string loadsAtNextStart;

        static Outcome success(std::string loadsAtNextStart = {}) {
            return {Kind::success, {}, std::move(loadsAtNextStart)};
        }
        static Outcome failure(std::string message) { return {Kind::failure, std::move(message), {}}; }
        bool operator==(const Outcome& other) const {
            return kind == other.kind && (kind == Kind::success ? loadsAtNextStart == other.loadsAtNextStart
                                                                : message == other.message);
        }
    };

    // What the tool's line "input method: …" says after a deploy of a frontend's
    // folder: that the running frontend reloaded it, that none ran, or why it
    // did not reload (it failed, or it didn't show that it had). No line (a
    // folder no frontend reads): none.
    struct InputMethodReport {
        enum class Kind { none, reloaded, notRunning, failed };
        Kind kind = Kind::none;
        std::string frontend;  // its name, "Fcitx 5" or "IBus"
        std::string reason;    // failed only
        bool operator==(const InputMethodReport&) const = default;

        static InputMethodReport read(std::string_view output);
    };

    // A stage name and its number of items, as the input method reports them.
    using ProgressHandler = std::function<void(const std::string& stage, int64_t total)>;

    static constexpr std::string_view inputMethodBundleID = "app.brelt.inputmethod.tovi";
    static constexpr std::string_view notFoundText =
        "未找到 TOVI 输入法（~/.local/lib/tovi/TOVI.app 或 /usr/lib/tovi/TOVI.app），请先安装。";

    explicit DeployService(TOVIPaths paths);

    const TOVIPaths& paths() const { return paths_; }

    // How long a request waits for the input method's result.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(180);

    QFuture<Outcome> deploy(bool automatic, ProgressHandler progress) const;
    QFuture<Outcome> sync() const;
    // Always asks the input method; callers check usesInputMethod() first.
    QFuture<Outcome> deployImportedViaInputMethod() const;
    // The tool with these arguments, then "--user-dir" and the user data directory.
    QFuture<CommandResult> run(std::vector<std::string> arguments) const;

    // Has the tool sync the folder through librime, which this process
    // doesn't load, and waits for it: the first write into a frontend's
    // folder takes it over, with the learned words' snapshots in the archive.
    // The archive the tool made, if it made one; nothing when the input
    // method isn't installed. Throws Error with the tool's words when it fails.
    std::optional<std::filesystem::path> syncTakingOver() const;

    // What a failed sync of the tool says, in Chinese where the tool's words
    // are known; else summarize().
    static std::string syncFailure(std::string_view output);
    // The last four lines of a tool's output, without the engine's log lines
    // and the tool's "Error: " in front of its messages.
    static std::string summarize(std::string_view output);
    // The outcome of a tool run that deploys: success says whether the input
    // method loads the change only when it next starts; a failed reload of the
    // input method is a failure that says so; any other failure gives `failed`
    // of the output.
    static Outcome deployOutcome(const CommandResult& result,
                                 const std::function<std::string(const std::string&)>& failed = summarizeString);

    // The input method runs (its bus name has an owner) and TOVI_USER_DIR is not
    // set at all; asked anew at each request.
    bool usesInputMethod() const;

private:
    static std::string summarizeString(const std::string& output) { return summarize(output); }
    // Nothing when no result came within the time-out.
    QFuture<std::optional<Outcome>> requestViaInputMethod(const std::string& mode, ProgressHandler progress) const;
    // The input method's answer, or the time-out text followed by the log folder.
    QFuture<Outcome> askInputMethod(const std::string& mode, ProgressHandler progress,
                                    std::string_view timeoutText) const;
    // The tool with one command word; its summarized output on failure.
    QFuture<Outcome> runCommand(const std::string& command) const;

    TOVIPaths paths_;
};

} // namespace tovi
