/*
 * Runs deployments and syncs of the user's configuration, either by asking the running input
 * method or by starting the command line tool it ships. deploy and sync choose the route through
 * usesInputMethod, and both routes end in an Outcome: a missing answer becomes a timeout text, and
 * the tool's output is parsed for what became of the reload. These calls return futures and don't
 * block. syncTakingOver is the exception, as it waits for the tool on the calling thread and
 * throws on failure.
 */
#include "TOVI_Settings/Model/DeployService.h"

#include "TOVI_Settings/Model/InputMethodRequest.h"
#include "TOVI_Settings/Model/Locations.h"

#include "TOVICore/Maintenance/WorkspaceAdoption.h"
#include "TOVICore/Support/Error.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QPromise>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <memory>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// The three texts end where the log folder's path is appended.
constexpr std::string_view deployTimeoutText = "输入法未在 3 分钟内返回部署结果，可能仍在部署；请稍后查看日志 ";
constexpr std::string_view syncTimeoutText = "输入法未在 3 分钟内返回同步结果，可能仍在同步；请稍后查看日志 ";
constexpr std::string_view importTimeoutText = "输入法未在 3 分钟内返回导入结果，可能仍在部署；请稍后查看日志 ";

// Starts the program with the arguments (no shell) and reads its standard output
// and error from one merged channel until it exits, without blocking the thread.
QFuture<DeployService::CommandResult> runProcess(const fs::path& program, const QStringList& arguments) {
    using CommandResult = DeployService::CommandResult;
    // A QPromise can't be copied, yet the completion below is copied into two handlers, so they
    // share one promise. The output buffer is shared between handlers in the same way.
    auto promise = std::make_shared<QPromise<CommandResult>>();
    promise->start();
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto output = std::make_shared<QByteArray>();
    // Must run once per process, as it adds the only result and finishes the promise. Deletion is
    // deferred because this runs inside one of the process's own signals.
    auto complete = [process, promise](bool ok, const QString& text) {
        promise->addResult(CommandResult{ok, text.toStdString()});
        promise->finish();
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, output] { output->append(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, output, complete](int exitCode, QProcess::ExitStatus status) {
                         // Takes whatever arrived after the last read notification. Decoding waits
                         // until all bytes are there, so a character split between two reads stays
                         // whole.
                         output->append(process->readAllStandardOutput());
                         // Invalid UTF-8 becomes U+FFFD.
                         complete(status == QProcess::NormalExit && exitCode == 0, QString::fromUtf8(*output));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, complete](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so it is completed here. A crash
        // is followed by finished, and completing it here as well would report twice.
        if (error == QProcess::FailedToStart) complete(false, process->errorString());
    });
    QFuture<CommandResult> future = promise->future();
    // The handlers are connected before this, since a failed start can report its error from
    // within the call.
    process->start(QString::fromStdString(program.string()), arguments);
    return future;
}

// The tool the installed input method ships, if it is installed.
std::optional<fs::path> bundledTool() {
    const auto app = Locations::inputMethodApp();
    if (!app) return std::nullopt;
    // The path is built without checking that the file exists; a missing tool shows up as a failed
    // start.
    return *app / "Contents" / "Helpers" / "tovi";
}

} // namespace

DeployService::DeployService(TOVIPaths paths) : paths_(std::move(paths)) {}

// A TOVI_USER_DIR that is set, even to nothing, rules the input method out, so the work goes to
// the tool with this service's own folder. Without a session bus, or with an invalid reply from
// it, the input method counts as not running.
bool DeployService::usesInputMethod() const {
    if (qEnvironmentVariableIsSet("TOVI_USER_DIR")) return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(QString::fromUtf8(inputMethodBundleID));
    return running.isValid() && running.value();
}

// The automatic flag and the progress handler matter only to the input method; the tool's route
// uses neither.
QFuture<DeployService::Outcome> DeployService::deploy(bool automatic, ProgressHandler progress) const {
    if (usesInputMethod()) return askInputMethod(automatic ? "auto" : "full", std::move(progress), deployTimeoutText);
    return runCommand("deploy");
}

QFuture<DeployService::Outcome> DeployService::sync() const {
    if (usesInputMethod()) return askInputMethod("sync", nullptr, syncTimeoutText);
    return runCommand("sync");
}

// Asks without consulting usesInputMethod, so there is no falling back to the tool.
QFuture<DeployService::Outcome> DeployService::deployImportedViaInputMethod() const {
    return askInputMethod("import", nullptr, importTimeoutText);
}

QFuture<std::optional<DeployService::Outcome>> DeployService::requestViaInputMethod(const std::string& mode,
                                                                                    ProgressHandler progress) const {
    return InputMethodRequest::start(mode, std::move(progress), requestTimeout, paths_.logDir.string());
}

QFuture<DeployService::Outcome> DeployService::askInputMethod(const std::string& mode, ProgressHandler progress,
                                                              std::string_view timeoutText) const {
    return requestViaInputMethod(mode, std::move(progress))
        .then([timedOut = std::string(timeoutText) + paths_.logDir.string()](std::optional<Outcome> answer) {
            return answer ? *answer : Outcome::failure(timedOut);
        });
}

QFuture<DeployService::Outcome> DeployService::runCommand(const std::string& command) const {
    return run({command}).then([](const CommandResult& result) { return deployOutcome(result); });
}

// Returns at the first line that matches one of the three forms and passes over the others. "input
// method: Name did not reload: busy" gives failed with frontend "Name" and reason "busy"; with no
// match the default report comes back.
DeployService::InputMethodReport DeployService::InputMethodReport::read(std::string_view output) {
    constexpr std::string_view prefix = "input method: ";
    constexpr std::string_view reloaded = " reloaded";
    constexpr std::string_view notRunning = " is not running; ";
    constexpr std::string_view failed = " did not reload: ";
    size_t start = 0;
    while (start < output.size()) {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text. start then lands past the end and the loop stops.
        const size_t end = std::min(output.find('\n', start), output.size());
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(prefix)) continue;
        line.remove_prefix(prefix.size());
        // Tested first because the reason is free text, which could itself contain the words of
        // the other forms.
        if (const size_t at = line.find(failed); at != std::string_view::npos)
            return {Kind::failed, std::string(line.substr(0, at)), std::string(line.substr(at + failed.size()))};
        if (const size_t at = line.find(notRunning); at != std::string_view::npos)
            return {Kind::notRunning, std::string(line.substr(0, at)), {}};
        if (line.ends_with(reloaded))
            return {Kind::reloaded, std::string(line.substr(0, line.size() - reloaded.size())), {}};
    }
    return {};
}

DeployService::Outcome DeployService::deployOutcome(const CommandResult& result,
                                                    const std::function<std::string(const std::string&)>& failed) {
    const InputMethodReport report = InputMethodReport::read(result.output);
    using Kind = InputMethodReport::Kind;
    // The build is kept when only the reload failed; the input method goes on
    // with the configuration it had.
    if (report.kind == Kind::failed)
        return Outcome::failure("已部署，但 " + report.frontend + " 没有载入新配置：" + report.reason);
    if (!result.ok) return Outcome::failure(failed(result.output));
    // An input method that isn't running is no failure: the result is a success that carries its
    // name, while in the other cases the name is left empty.
    return Outcome::success(report.kind == Kind::notRunning ? report.frontend : std::string());
}

QFuture<DeployService::CommandResult> DeployService::run(std::vector<std::string> arguments) const {
    const auto tool = bundledTool();
    // A missing tool comes back as a finished, failed run, so callers handle it like any other
    // failure.
    if (!tool) return QtFuture::makeReadyFuture(CommandResult{false, std::string(notFoundText)});
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    list << QStringLiteral("--user-dir") << QString::fromStdString(paths_.userDataDir.string());
    return runProcess(*tool, list);
}

// Gives the archive's path if the tool took a workspace over, and nothing if it merely synced or
// isn't installed. Any other ending throws an Error with a text for the user.
std::optional<fs::path> DeployService::syncTakingOver() const {
    const auto tool = bundledTool();
    if (!tool) return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(tool->string()),
                  {QStringLiteral("sync"), QStringLiteral("--user-dir"), QString::fromStdString(paths_.userDataDir.string())});
    const bool ended = process.waitForFinished(static_cast<int>(requestTimeout.count()));
    if (!ended) process.kill();
    // Read after a timeout too, since the notice may have been printed before the time ran out.
    const std::string output = QString::fromUtf8(process.readAll()).toStdString();
    // The tool names its archive in the notice it gives of the takeover, made
    // before the sync that followed it could fail.
    const std::string notice = WorkspaceAdoption::notice(paths_, fs::path());
    // Looked for before the exit status is examined, so a sync that failed or timed out after the
    // takeover still returns the archive and doesn't throw.
    if (const size_t at = output.find(notice); at != std::string::npos) {
        const size_t from = at + notice.size();
        // The path is the rest of the line. Without a newline the count is npos minus from, still
        // far larger than the text, and substr cuts it to what is there.
        return fs::path(output.substr(from, output.find('\n', from) - from));
    }
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(ended ? syncFailure(output) : std::string(syncTimeoutText) + paths_.logDir.string());
    return std::nullopt;
}

// Turns known failures into the settings' language and leaves the rest to summarize. From "sync
// failed: the user dictionary abc is in use by another program (xyz)" it takes the dictionary
// "abc" and the holder "xyz".
std::string DeployService::syncFailure(std::string_view output) {
    // The tool's failures of a sync, said in the settings' language.
    constexpr std::string_view named = "sync failed: the user dictionary ";
    constexpr std::string_view inUse = " is in use by another program (";
    if (const size_t start = output.find(named); start != std::string_view::npos) {
        const size_t nameStart = start + named.size();
        const size_t nameEnd = output.find(inUse, nameStart);
        // A missing phrase is carried along as npos, since adding a length to npos would wrap
        // round to a small, valid-looking position. The single test of holderEnd then covers both
        // a missing phrase and a missing bracket.
        const size_t holderStart = nameEnd == std::string_view::npos ? nameEnd : nameEnd + inUse.size();
        const size_t holderEnd = nameEnd == std::string_view::npos ? nameEnd : output.find(')', holderStart);
        if (holderEnd != std::string_view::npos)
            return "用户词典 " + std::string(output.substr(nameStart, nameEnd - nameStart)) + " 正被另一个程序（" +
                   std::string(output.substr(holderStart, holderEnd - holderStart)) +
                   "）使用，没能同步：退出那个程序，或等它自己同步后再试";
    }
    if (output.find("sync failed; user dictionaries in use or unreadable") != std::string_view::npos)
        return "用户词典正被使用或无法读取，没能同步；详情见 librime 的日志";
    return summarize(output);
}

// Keeps the last four lines that are not filtered out, so six such lines leave the third to the
// sixth. Skipped lines don't count towards the four, and if nothing is left the summary is empty.
std::string DeployService::summarize(std::string_view output) {
    constexpr size_t kept = 4;
    constexpr std::string_view errorFrame = "Error: ";
    // The lines are views into the caller's text, which must stay alive until the summary has been
    // put together.
    std::deque<std::string_view> lines;
    while (!output.empty()) {
        const size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        // A last line without a newline empties the rest, which ends the loop.
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (line.empty() || line.starts_with("I20") || line.starts_with("W20") ||
            line.find("Logging before") != std::string_view::npos)
            continue;
        // The tool frames its errors in English; the message itself is the user's.
        lines.push_back(line.starts_with(errorFrame) ? line.substr(errorFrame.size()) : line);
        if (lines.size() > kept) lines.pop_front();
    }
    std::string summary;
    for (const std::string_view line : lines) {
        if (!summary.empty()) summary += '\n';
        summary += line;
    }
    return summary;
}

} // namespace tovi
