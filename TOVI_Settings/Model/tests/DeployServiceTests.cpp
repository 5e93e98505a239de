/*
 * Exercises deploying and syncing over both routes: a request on the session bus to a running
 * input method, and the command line tool inside the installed bundle. The fixture gives each test
 * a home with its own user and log directories. Tests of the tool route install a bundle and set a
 * shell script body as the tool; tests of the bus route create a StandInInputMethod and decide how
 * it answers. await turns a returned future into its result, which is mostly compared with a table
 * of cases. The summary tests need neither route, as they only turn output into text.
 */
#include "TOVI_Settings/Model/DeployService.h"
#include "TOVI_Settings/Model/Locations.h"
#include "TOVICore/Maintenance/TOVIInstallations.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace tovi {
namespace {

using namespace test;
using Outcome = DeployService::Outcome;
using CommandResult = DeployService::CommandResult;

class DeployServiceTests : public testing::Test {
protected:
    // Declared before the service, whose paths are taken from it.
    SettingsHome home;
    DeployService service{TOVIPaths(home.userDir(), home.logDir())};

    // The arguments expected at the end of each command line the tool receives.
    std::string userDirArguments() const { return "--user-dir " + home.userDir().string(); }
    // The form of a failure that the input method reports: its message, then the log folder in
    // full-width brackets.
    std::string logged(const std::string& text) const { return text + "（日志：" + home.logDir().string() + "）"; }
};

// In the first case the I, W and WARNING lines and the blank one go, which leaves A to E, and the
// last four of these are B to E.
TEST(DeployServiceSummaryTests, KeepsTheLastFourLinesWithoutEngineLogLines) {
    struct Case {
        std::string output;
        std::string summary;
    };
    // An engine line is recognised only at the very start of a line, so the indented one is kept.
    // Lines that begin with E and a date are kept too, since they tell of errors. Output made up
    // of dropped lines alone gives an empty summary.
    const std::vector<Case> cases = {
        {"I20250101 info\nW20250101 warning\nA\nB\n\nWARNING: Logging before InitGoogleLogging()\nC\nD\nE\n",
         "B\nC\nD\nE"},
        {" I20250101 indented\nE20250101 error", " I20250101 indented\nE20250101 error"},
        {"one\n\n\ntwo", "one\ntwo"},
        {"I20250101 only engine lines\nW20250101 more\n", ""},
        {"", ""},
        {std::string(DeployService::notFoundText), std::string(DeployService::notFoundText)},
        {"Error: 磁盘空间不足：/x。\n", "磁盘空间不足：/x。"},
        {"deploy: FAILED in 0.10s\n  Error: indented\n", "deploy: FAILED in 0.10s\n  Error: indented"},
    };
    // The "Error: " prefix is removed where it begins the output and stays on the indented line of
    // the last case.
    for (const Case& c : cases) EXPECT_EQ(DeployService::summarize(c.output), c.summary) << c.output;
}

// The tool's sync failures reach the takeover's banner in Chinese.
TEST(DeployServiceSummaryTests, TheToolsSyncFailuresAreSaidInChinese) {
    // The dictionary, program and process number are carried over from the tool's English
    // sentence, and the engine line ahead of it is ignored.
    EXPECT_EQ(DeployService::syncFailure("I2025 x\nError: sync failed: the user dictionary luna_pinyin.userdb is in use by "
                                         "another program (fcitx5, pid 42); quit it, or let it sync\n"),
              "用户词典 luna_pinyin.userdb 正被另一个程序（fcitx5, pid 42）使用，没能同步：退出那个程序，或等它自己同步后再试");
    EXPECT_EQ(DeployService::syncFailure("Error: sync failed; user dictionaries in use or unreadable (see the librime log)\n"),
              "用户词典正被使用或无法读取，没能同步；详情见 librime 的日志");
    // An error that isn't one of the known sync failures comes out just as summarize would give
    // it.
    EXPECT_EQ(DeployService::syncFailure("Error: 磁盘空间不足：/x。\n"), "磁盘空间不足：/x。");
}

// What the tool says of the input method after deploying a frontend's folder
// decides what the deploy reports: loaded at once, loaded when the frontend
// next starts, or a failure that says the frontend didn't load it.
TEST_F(DeployServiceTests, TheToolsInputMethodLineDecidesWhatTheDeployReports) {
    home.installBundle();
    using Kind = DeployService::InputMethodReport::Kind;
    // The report is what is read from the tool's output, and the outcome is what deploy makes of
    // that same output.
    struct Case {
        std::string body;
        DeployService::InputMethodReport report;
        Outcome outcome;
    };
    // The ordinary lines of a successful build. They come before the input method's line and must
    // not show up in the outcome.
    const std::string built = "echo 'deploy: ok in 1.20s'; echo 'schemas: luna_pinyin'; ";
    // A frontend that isn't running is still a success, but one that carries its name, because the
    // change waits for its next start. A failed reload is written to the error stream with exit
    // status 1 and is still recognised, since both streams are read as one. Without an input
    // method line, the exit status alone decides.
    const std::vector<Case> cases = {
        {built + "echo 'input method: Fcitx 5 reloaded'\n", {Kind::reloaded, "Fcitx 5", ""}, Outcome::success()},
        {built + "echo 'input method: IBus reloaded'\n", {Kind::reloaded, "IBus", ""}, Outcome::success()},
        // IBus took the request twice, and its engine didn't act on it.
        {built + "echo 'input method: IBus did not reload: IBus 的 RIME 引擎两次都没有响应' >&2; exit 1\n",
         {Kind::failed, "IBus", "IBus 的 RIME 引擎两次都没有响应"},
         Outcome::failure("已部署，但 IBus 没有载入新配置：IBus 的 RIME 引擎两次都没有响应")},
        {built + "echo 'input method: IBus is not running; the change takes effect when it next starts'\n",
         {Kind::notRunning, "IBus", ""}, Outcome::success("IBus")},
        {built + "echo 'input method: Fcitx 5 did not reload: Fcitx 5 没有回应' >&2; exit 1\n",
         {Kind::failed, "Fcitx 5", "Fcitx 5 没有回应"}, Outcome::failure("已部署，但 Fcitx 5 没有载入新配置：Fcitx 5 没有回应")},
        // A folder no frontend reads: nothing to say, as before.
        {built + "\n", {}, Outcome::success()},
        {"echo 'deploy: FAILED in 0.20s'; echo 'schemas: '; exit 1\n", {}, Outcome::failure("deploy: FAILED in 0.20s\nschemas: ")},
    };
    for (const Case& c : cases) {
        home.setTool(c.body);
        // The tool runs twice for each body, once for its raw output and once through deploy for
        // the outcome.
        const CommandResult result = await(service.run({"deploy"}));
        EXPECT_EQ(DeployService::InputMethodReport::read(result.output), c.report) << c.body;
        EXPECT_EQ(await(service.deploy(true, nullptr)), c.outcome) << c.body;
    }
}

TEST_F(DeployServiceTests, RunsTheToolWithTheCommandFirstAndTheUserDirectoryLast) {
    home.installBundle();
    // Each run appends its arguments as one line, so toolRuns gives the command lines in order.
    home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\n");
    EXPECT_EQ(await(service.deploy(true, nullptr)), Outcome::success());
    EXPECT_EQ(await(service.deploy(false, nullptr)), Outcome::success());
    EXPECT_EQ(await(service.sync()), Outcome::success());
    EXPECT_EQ(await(service.run({"deploy", "--dry-run"})), (CommandResult{true, ""}));
    // Both values of deploy's flag give the same command line. They differ only on the bus route,
    // where they select the modes auto and full.
    EXPECT_EQ(home.toolRuns(), (std::vector<std::string>{"deploy " + userDirArguments(), "deploy " + userDirArguments(),
                                                         "sync " + userDirArguments(),
                                                         "deploy --dry-run " + userDirArguments()}));
}

TEST_F(DeployServiceTests, ReadsTheMergedOutputToTheEndAndFailsOnAStatusOrASignal) {
    home.installBundle();
    struct Case {
        std::string body;
        CommandResult result;
    };
    // 1 << 20 is 1048576, the same number of bytes that the script below asks of head.
    const std::string mebibyte(1 << 20, 'x');
    // Output from both streams arrives in the order written, and it is kept when the tool fails or
    // is killed by a signal. The byte \377 can't occur in UTF-8, so it becomes the replacement
    // character. The last case needs the output to be read while the tool runs: otherwise the tool
    // would block on a full pipe and never exit.
    const std::vector<Case> cases = {
        {"echo out; echo err >&2; echo out2\n", {true, "out\nerr\nout2\n"}},
        {"echo 'schemas that failed to build: x' >&2; exit 1\n", {false, "schemas that failed to build: x\n"}},
        {"echo before; kill -KILL $$\n", {false, "before\n"}},
        {"printf 'a\\377b'\n", {true, "a\uFFFDb"}},
        // Far more than a pipe holds before the tool exits.
        {"head -c 1048576 /dev/zero | tr '\\0' x; exit 3\n", {false, mebibyte}},
    };
    for (const Case& c : cases) {
        home.setTool(c.body);
        EXPECT_EQ(await(service.run({"deploy"})), c.result) << c.body;
    }
    // A tool that fails without a word gives an empty message; no text is made up for it.
    home.setTool("exit 2\n");
    EXPECT_EQ(await(service.deploy(false, nullptr)), Outcome::failure(""));
}

TEST_F(DeployServiceTests, AToolThatCannotStartGivesTheStartError) {
    home.installBundle();
    // Only the tool is removed and the bundle stays, so this is a failure to start and not the
    // case of a missing bundle.
    std::filesystem::remove(home.bundle() / "Contents/Helpers/tovi");
    const CommandResult result = await(service.run({"deploy"}));
    EXPECT_FALSE(result.ok);
    // The wording comes from outside this code, so the test asks only that there is some, and that
    // deploy passes on the summary of it.
    EXPECT_FALSE(result.output.empty());
    const Outcome outcome = await(service.deploy(true, nullptr));
    EXPECT_EQ(outcome.kind, Outcome::Kind::failure);
    EXPECT_EQ(outcome.message, DeployService::summarize(result.output));
}

TEST_F(DeployServiceTests, WithoutABundleNothingRunsAndSharedDataComesFromTheEnvironment) {
    EXPECT_EQ(Locations::inputMethodApp(), std::nullopt);
    EXPECT_EQ(await(service.run({"deploy"})), (CommandResult{false, std::string(DeployService::notFoundText)}));
    EXPECT_EQ(await(service.deploy(false, nullptr)), Outcome::failure(std::string(DeployService::notFoundText)));
    // Without a bundle and without the variable set below, there is no shared data folder at all.
    EXPECT_EQ(Locations::sharedSupport(), std::nullopt);
    // The message names the places looked in, as a user's shell writes them.
    const std::string text(DeployService::notFoundText);
    // The user's location is expected with its "~" as written, not expanded to the home folder.
    EXPECT_NE(text.find(TOVIInstallations::userURL("~").string()), std::string::npos) << text;
    EXPECT_NE(text.find(TOVIInstallations::systemURL().string()), std::string::npos) << text;
    ScopedEnv shared("TOVI_SHARED_DIR", "/srv/rime-shared");
    EXPECT_EQ(Locations::sharedSupport(), std::filesystem::path("/srv/rime-shared"));
}

// The bundle is installed as well, so the empty list of tool runs at the end shows that a running
// input method is preferred to the tool.
TEST_F(DeployServiceTests, AsksTheRunningInputMethodInFourModes) {
    home.installBundle();
    StandInInputMethod inputMethod;
    inputMethod.onRequest = [&](const auto& request) { inputMethod.succeed(request); };
    EXPECT_TRUE(service.usesInputMethod());
    EXPECT_EQ(await(service.deploy(true, nullptr)), Outcome::success());
    EXPECT_EQ(await(service.deploy(false, nullptr)), Outcome::success());
    EXPECT_EQ(await(service.sync()), Outcome::success());
    EXPECT_EQ(await(service.deployImportedViaInputMethod()), Outcome::success());

    std::vector<QString> modes;
    // The pattern of a random UUID in capitals: the third group starts with the version digit 4
    // and the fourth with 8, 9, A or B.
    const std::regex upperCaseUUID("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (const auto& request : inputMethod.requests) {
        modes.push_back(request.mode);
        EXPECT_TRUE(std::regex_match(request.id.toStdString(), upperCaseUUID)) << request.id.toStdString();
    }
    EXPECT_EQ(modes, (std::vector<QString>{"auto", "full", "sync", "import"}));
    // Each request needs an id of its own, since answers are matched to requests by it.
    EXPECT_NE(inputMethod.requests[0].id, inputMethod.requests[1].id);
    EXPECT_TRUE(home.toolRuns().empty());
}

// Integers of several D-Bus widths are accepted as the total. A missing total or the string "7"
// becomes 0, and a missing stage or the number 5 becomes an empty string. A report with wrong
// values is still passed on, so six messages give six reports.
TEST_F(DeployServiceTests, ReportsProgressWithDefaultsForMissingOrMistypedValues) {
    StandInInputMethod inputMethod;
    inputMethod.onRequest = [&](const auto& request) {
        inputMethod.progress(request, {{"stage", "frontend"}, {"total", QVariant::fromValue<qint16>(2)}});
        inputMethod.progress(request, {{"total", QVariant::fromValue<uchar>(3)}});
        inputMethod.progress(request, {{"stage", "schemas"}});
        inputMethod.progress(request, {{"stage", 5}, {"total", "7"}});
        inputMethod.progress(request, {{"stage", "schemas"}, {"total", QVariant::fromValue<qulonglong>(9)}});
        inputMethod.progress(request, {{"stage", "schemas"}, {"total", QVariant::fromValue<uint>(4)}});
        inputMethod.succeed(request);
    };
    std::vector<std::pair<std::string, int64_t>> reports;
    const auto outcome = await(service.deploy(
        false, [&](const std::string& stage, int64_t total) { reports.emplace_back(stage, total); }));
    EXPECT_EQ(outcome, Outcome::success());
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int64_t>>{
                           {"frontend", 2}, {"", 3}, {"schemas", 0}, {"", 0}, {"schemas", 9}, {"schemas", 4}}));
}

// Only a real Boolean true counts as success: the number 1, the string "true" and a missing value
// are all failures. A message is ignored on success and replaced by the general text if it isn't a
// string.
TEST_F(DeployServiceTests, TurnsTheResultIntoAnOutcome) {
    struct Case {
        QVariantMap result;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {{{"ok", true}}, Outcome::success()},
        {{{"ok", true}, {"message", "ignored"}}, Outcome::success()},
        {{}, Outcome::failure(logged("部署失败"))},
        {{{"ok", false}, {"message", "schema x failed"}}, Outcome::failure(logged("schema x failed"))},
        {{{"ok", 1}}, Outcome::failure(logged("部署失败"))},
        {{{"ok", "true"}, {"message", 3}}, Outcome::failure(logged("部署失败"))},
    };
    StandInInputMethod inputMethod;
    for (const Case& c : cases) {
        // The handler refers to the current case, which is fine because the request is awaited
        // before the loop moves on.
        inputMethod.onRequest = [&](const auto& request) { inputMethod.result(request, c.result); };
        EXPECT_EQ(await(service.deploy(true, nullptr)), c.outcome) << c.outcome.message;
    }
}

// Five false messages are sent before the real answer. Two carry the right id but come from a
// connection that doesn't own the service name; the other three come from the owner with an id
// that doesn't match.
TEST_F(DeployServiceTests, IgnoresResultsForOtherRequestsAndFromConnectionsNotOwningTheName) {
    StandInInputMethod inputMethod;
    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "intruder");
    inputMethod.onRequest = [&](const auto& request) {
        post(intruder, "app.brelt.tovi.deploy.result", {{"request", request.id}, {"ok", true}});
        post(intruder, "app.brelt.tovi.deploy.progress", {{"request", request.id}, {"stage", "frontend"}});
        inputMethod.answer("app.brelt.tovi.deploy.progress", {{"request", "other"}, {"stage", "frontend"}});
        inputMethod.answer("app.brelt.tovi.deploy.result", {{"request", "other"}, {"ok", true}});
        // Ids are compared exactly, so the same id in lower case belongs to no request.
        inputMethod.answer("app.brelt.tovi.deploy.result", {{"request", request.id.toLower()}, {"ok", true}});
        // The delay gives the false messages time to arrive first, so accepting one of them would
        // end the request with the wrong outcome. The request is captured by copy because the
        // timer fires after this handler has returned.
        QTimer::singleShot(300ms, &inputMethod, [&, request] { inputMethod.fail(request, "真的失败了"); });
    };
    std::vector<std::string> stages;
    const Outcome outcome =
        await(service.deploy(false, [&](const std::string& stage, int64_t) { stages.push_back(stage); }));
    EXPECT_EQ(outcome, Outcome::failure(logged("真的失败了")));
    EXPECT_TRUE(stages.empty());
    // Qt keeps a named connection until it is closed by name, so it would otherwise outlast the
    // test.
    QDBusConnection::disconnectFromBus("intruder");
}

TEST_F(DeployServiceTests, GivesUpAfterTheTimeOutAndIgnoresALateResult) {
    StandInInputMethod inputMethod;
    // Shortened to keep the test quick. The expected texts still speak of 3 minutes, so the
    // wording doesn't follow this value.
    service.requestTimeout = 1s;
    const std::string folder = home.logDir().string();
    struct Case {
        std::function<QFuture<Outcome>()> request;
        std::string text;
    };
    // The three kinds of request differ in what they say they were waiting for, and each text ends
    // with the log folder.
    const std::vector<Case> cases = {
        {[&] { return service.deploy(true, nullptr); },
         "输入法未在 3 分钟内返回部署结果，可能仍在部署；请稍后查看日志 " + folder},
        {[&] { return service.sync(); }, "输入法未在 3 分钟内返回同步结果，可能仍在同步；请稍后查看日志 " + folder},
        {[&] { return service.deployImportedViaInputMethod(); },
         "输入法未在 3 分钟内返回导入结果，可能仍在部署；请稍后查看日志 " + folder},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        EXPECT_EQ(await(c.request()), Outcome::failure(c.text));
        // Slightly less than the full second, to allow for a timer that fires a little early.
        EXPECT_GE(secondsSince(start), 0.99);
    }
    // By now these requests have all given up. Their answers are sent anyway, and the loop is run
    // for a moment so that they are delivered to a service that no longer waits for them.
    for (const auto& request : inputMethod.requests) inputMethod.succeed(request);
    pump(200ms);
}

TEST_F(DeployServiceTests, AnEmptyUserDirectoryVariableSendsRequestsToTheTool) {
    home.installBundle();
    home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\n");
    StandInInputMethod inputMethod;
    inputMethod.onRequest = [&](const auto& request) { inputMethod.succeed(request); };
    // Set but empty, the variable still rules out the input method, even though one is running and
    // ready to answer.
    ScopedEnv userDir("TOVI_USER_DIR", "");
    EXPECT_FALSE(service.usesInputMethod());
    EXPECT_EQ(await(service.deploy(true, nullptr)), Outcome::success());
    EXPECT_EQ(await(service.sync()), Outcome::success());
    EXPECT_TRUE(inputMethod.requests.empty());
    // The tool is given the user directory the service was built with, not the empty value of the
    // variable.
    EXPECT_EQ(home.toolRuns(), (std::vector<std::string>{"deploy " + userDirArguments(), "sync " + userDirArguments()}));
}

} // namespace
} // namespace tovi
