/*
 * Runs SettingsModel through its deploy cycle in a throwaway home: a change becomes pending, a
 * wait passes, a run starts, and state, stage, progress and revision follow. Some tests let the
 * command-line tool do a real build; others put a StandInInputMethod in place, which answers
 * requests on a chosen schedule so that timing and failures can be set exactly. A Recorder
 * attached right after the model logs its signals, and the tests compare that log with the model's
 * final values. Everything runs on the Qt event loop, so a test has to pump, wait or await before
 * a timer or reply can take effect.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigTarget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tovi {
namespace {

using namespace test;
using Kind = SettingsModel::DeployState::Kind;

// What the model announced, with the time since the recorder was made.
struct Recorder {
    // The lambdas capture this and the connections have no context object, so they last until the
    // model is destroyed. A Recorder must therefore stay at its address, and no deploy signal may
    // arrive once it is gone. Signals sent before it was made are not in the log.
    explicit Recorder(SettingsModel& model) : model(model) {
        // The value is read back from the model inside the handler, so the log holds what a pane
        // would see on receiving the signal.
        QObject::connect(&model, &SettingsModel::deployStateChanged, [this] {
            states.push_back({secondsSince(start), this->model.deployState().kind});
        });
        QObject::connect(&model, &SettingsModel::deployProgressChanged, [this] {
            progress.push_back({secondsSince(start), this->model.deployProgress()});
        });
        QObject::connect(&model, &SettingsModel::deployStageChanged,
                         [this] { stages.push_back(this->model.deployStage()); });
    }

    template <typename T>
    struct Event {
        // Seconds since the recorder's start, not since the run began; tests subtract the time of
        // the deploying state to get a run's own time.
        double time;
        T value;
    };

    // The time of the first announcement of that state; -1 when there was none.
    double firstTime(Kind kind) const {
        // Because a missing state gives -1, a lower bound such as 0.55 fails as well when the
        // state was not announced at all.
        for (const auto& state : states)
            if (state.value == kind) return state.time;
        return -1;
    }
    // Drops the times so that a whole sequence of runs can be compared in one step.
    std::vector<Kind> kinds() const {
        std::vector<Kind> result;
        for (const auto& state : states) result.push_back(state.value);
        return result;
    }

    SettingsModel& model;
    Clock::time_point start = Clock::now();
    std::vector<Event<Kind>> states;
    // An empty value means that the bar was hidden at that moment.
    std::vector<Event<std::optional<double>>> progress;
    std::vector<std::string> stages;
};

class SettingsModelTests : public testing::Test {
protected:
    // The bundle has to be in place before a test body makes its model, and the fixture's
    // constructor is the last point that comes before every body.
    SettingsModelTests() { home.installBundle(); }

    // Idle and deploying both count as unfinished. A state left by an earlier run counts as
    // finished at once, so a test that waits for a second run must first see that run begin.
    bool finished(const SettingsModel& model) {
        const Kind kind = model.deployState().kind;
        return kind == Kind::succeeded || kind == Kind::failed;
    }
    // The setting is looked up once per process, in the catalog of the first model passed in;
    // later calls return the same one whatever model they pass.
    const SettingCatalog::Setting& pageSize(const SettingsModel& model) {
        static const auto setting = model.catalog().setting("menu.page_size");
        return *setting;
    }

    // As a fixture member it outlives the models made in the test bodies, so their folders are
    // still there when they are destroyed.
    SettingsHome home;
};

TEST_F(SettingsModelTests, StartingWithUndeployedChangesDeploysThemOnceThroughTheTool) {
    // Written before the model exists, since the model has to find the leftover change while it is
    // being constructed.
    ConfigLayers::writeIDList(home.userDir() / "tovi/.dirty", {"default"});
    SettingsModel model;
    Recorder recorder(model);
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_EQ(model.changeCount(), 1);
    EXPECT_EQ(model.paths().sharedDataDir, home.bundle() / "Contents/SharedSupport");

    ASSERT_TRUE(waitUntil([&] { return finished(model); }, 120s));
    EXPECT_EQ(model.deployState().kind, Kind::succeeded) << model.deployState().message;
    // The recorder's clock starts right after the model, so this time is the wait before an
    // automatic deploy: at least 0.55 s, and less than 1.5 s.
    EXPECT_GE(recorder.firstTime(Kind::deploying), 0.55);
    EXPECT_LT(recorder.firstTime(Kind::deploying), 1.5);
    EXPECT_EQ(home.toolRuns(), std::vector<std::string>{"deploy --user-dir " + home.userDir().string()});
    EXPECT_TRUE(std::filesystem::exists(home.userDir() / "build/default.yaml"));
    EXPECT_TRUE(std::filesystem::exists(home.userDir() / "build/luna_pinyin_simp.schema.yaml"));
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(model.deployStage(), "");
    EXPECT_EQ(recorder.stages, (std::vector<std::string>{"正在保存设置…", ""}));
    // Automatic and manual runs remember their durations under separate keys, so an automatic run
    // leaves the manual estimate alone.
    EXPECT_TRUE(userDefault("deploy.lastAutoDuration").has_value());
    EXPECT_FALSE(userDefault("deploy.lastDuration").has_value());
}

TEST_F(SettingsModelTests, ACleanStartRunsNothing) {
    SettingsModel model;
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_EQ(model.changeCount(), 0);
    EXPECT_EQ(model.statsStore().directory, home.path() / ".local/share/tovi/stats");
    EXPECT_EQ(model.phraseTable(), (PhraseTable{"custom_phrase", {}}));
    EXPECT_FALSE(model.isDistributionBuild());
    // One second gives a wrongly scheduled automatic deploy, which elsewhere starts from 0.55 s
    // on, time to show up.
    pump(1000ms);
    EXPECT_EQ(model.deployState(), SettingsModel::DeployState::idle());
    EXPECT_TRUE(home.toolRuns().empty());
}

// The panes' reads see a write below them once the revision moves, and the
// model's own writes move it.
TEST_F(SettingsModelTests, TheReaderReadsEachFileOncePerRevision) {
    SettingsModel model;
    // A finished deploy also moves the revision, which would refresh the reader at a moment this
    // test did not choose.
    model.pauseAutoDeploy();
    model.store().set(ConfigValue(int64_t(6)), pageSize(model));
    model.setRevision(model.revision() + 1);
    EXPECT_EQ(model.reader().value(pageSize(model)), ConfigValue(int64_t(6)));

    // Writing through the store leaves the revision alone, so the reader keeps giving the 6 it has
    // already read while the store gives 8. Only the next revision makes the reader see the 8.
    model.store().set(ConfigValue(int64_t(8)), pageSize(model));
    EXPECT_EQ(model.reader().value(pageSize(model)), ConfigValue(int64_t(6)));
    EXPECT_EQ(model.store().value(pageSize(model)), ConfigValue(int64_t(8)));
    model.setRevision(model.revision() + 1);
    EXPECT_EQ(model.reader().value(pageSize(model)), ConfigValue(int64_t(8)));

    // No setRevision follows here: the model's own set moves the revision, so the reader gives 9
    // straight away.
    model.set(ConfigValue(int64_t(9)), pageSize(model));
    EXPECT_EQ(model.reader().value(pageSize(model)), ConfigValue(int64_t(9)));
    EXPECT_TRUE(model.reader().isCustomized(pageSize(model)));
}

// The changes come at about 0, 200 and 400 ms, and each one restarts the wait. A wait counted from
// the first change would end some 0.4 s too early against the bounds, which are measured from the
// last.
TEST_F(SettingsModelTests, ThreeChangesInABurstGiveOneDeployAfterTheLast) {
    SettingsModel model;
    Recorder recorder(model);
    double lastChange = 0;
    for (int value : {6, 7, 8}) {
        if (value != 6) pump(200ms);
        model.store().set(ConfigValue(value), pageSize(model));
        // Taken before the call that starts the wait, so the measured gap can't come out shorter
        // than the real one.
        lastChange = secondsSince(recorder.start);
        model.setHasPendingChanges(true);
    }
    // The count rises with each announcement, although the flag was already true after the first.
    EXPECT_EQ(model.changeCount(), 3);
    ASSERT_TRUE(waitUntil([&] { return finished(model); }, 120s));
    EXPECT_EQ(model.deployState().kind, Kind::succeeded) << model.deployState().message;
    EXPECT_GE(recorder.firstTime(Kind::deploying) - lastChange, 0.55);
    EXPECT_LT(recorder.firstTime(Kind::deploying) - lastChange, 1.5);
    EXPECT_EQ(home.toolRuns().size(), 1u);
    // Reads the deployed result, not the user's own layer, so the 8 proves that the single run
    // picked up the last of the three writes.
    const auto built = model.store().built(ConfigTarget::defaultConfig());
    ASSERT_TRUE(built.has_value());
    ASSERT_NE(built->valueAt("menu/page_size"), nullptr);
    EXPECT_EQ(built->valueAt("menu/page_size")->intValue(), 8);
    EXPECT_FALSE(model.hasPendingChanges());
}

TEST_F(SettingsModelTests, AMissingSchemaFailsTheDeployWithTheToolsSummary) {
    SettingsModel model;
    // One good schema next to a missing one: the run still has to count as failed and name the one
    // it could not build.
    model.store().setEnabledSchemas({"luna_pinyin_simp", "no_such_schema"});
    model.setHasPendingChanges(true);
    ASSERT_TRUE(waitUntil([&] { return finished(model); }, 120s));
    EXPECT_EQ(model.deployState().kind, Kind::failed);
    EXPECT_THAT(model.deployState().message, testing::HasSubstr("schemas that failed to build: no_such_schema"));
    // Summarizing the message again changes nothing, which shows that the state already holds the
    // tool's summary and not its full output.
    EXPECT_EQ(model.deployState().message, DeployService::summarize(model.deployState().message));
    EXPECT_EQ(model.deployProgress(), std::nullopt);
    EXPECT_EQ(model.deployStage(), "");
    // A failure keeps the change pending, so it is not lost, and the run's duration is remembered
    // just as after a success.
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_TRUE(userDefault("deploy.lastAutoDuration").has_value());
}

TEST_F(SettingsModelTests, AnAutomaticDeployWithNothingPendingTouchesNothing) {
    SettingsModel model;
    Recorder recorder(model);
    // The argument marks the run as automatic. Such a run ends before it announces a state, moves
    // the revision or stores a duration when nothing is pending; a manual one with false goes
    // ahead regardless.
    await(model.deploy(true));
    EXPECT_EQ(model.deployState(), SettingsModel::DeployState::idle());
    EXPECT_EQ(model.revision(), 0);
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_TRUE(recorder.progress.empty());
    EXPECT_FALSE(userDefault("deploy.lastAutoDuration").has_value());
    EXPECT_TRUE(home.toolRuns().empty());
}

TEST_F(SettingsModelTests, ShowsTheInputMethodsStages) {
    StandInInputMethod inputMethod;
    inputMethod.onRequest = [&](const auto& request) {
        inputMethod.progress(request, {{"stage", "frontend"}, {"total", 1}});
        QTimer::singleShot(100ms, &inputMethod, [&, request] {
            inputMethod.progress(request, {{"stage", "schemas"}, {"total", 3}});
        });
        // A total of 0 must not show up as a count in the text. This report and the userdb one
        // after it add a single 正在部署… to the log between them.
        QTimer::singleShot(200ms, &inputMethod, [&, request] {
            inputMethod.progress(request, {{"stage", "schemas"}, {"total", 0}});
        });
        QTimer::singleShot(300ms, &inputMethod, [&, request] {
            inputMethod.progress(request, {{"stage", "userdb"}, {"total", 4}});
            inputMethod.succeed(request);
        });
    };
    SettingsModel model;
    Recorder recorder(model);
    await(model.deploy(false));
    EXPECT_EQ(model.deployState().kind, Kind::succeeded);
    EXPECT_EQ(recorder.stages, (std::vector<std::string>{"正在保存设置…", "正在应用外观…", "正在编译 3 个配置…",
                                                         "正在部署…", ""}));
    EXPECT_EQ(inputMethod.requests.size(), 1u);
    EXPECT_TRUE(home.toolRuns().empty());
}

// A manual run is under way when a change arrives at 0.2 s. The run's success does not clear that
// change, as it came too late to be part of it, and the model has to deploy again for it.
TEST_F(SettingsModelTests, AChangeDuringARunIsScheduledAgainAfterASuccessOnly) {
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        StandInInputMethod inputMethod;
        inputMethod.onRequest = [&](const auto& request) {
            QTimer::singleShot(1000ms, &inputMethod, [&, request] {
                if (success) inputMethod.succeed(request);
                else inputMethod.fail(request, "编译失败");
            });
        };
        SettingsModel model;
        // Longer than the 1 s run, so that the change's wait is still going when the run ends.
        // With a shorter delay the two outcomes could not be told apart by time.
        model.autoDeployDelay = 1500ms;
        const auto start = Clock::now();
        const QFuture<void> run = model.deploy(false);
        pump(200ms);
        model.setHasPendingChanges(true);
        await(run);
        EXPECT_EQ(model.hasPendingChanges(), true);
        // The change's own wait ends 1.7 s after the start; a success restarts
        // it when the run ends at 1 s, so the next run starts at 2.5 s.
        ASSERT_TRUE(waitUntil([&] { return inputMethod.requests.size() == 2; }, 10s));
        const double next = std::chrono::duration<double>(inputMethod.requests[1].received - start).count();
        // 2.2 s lies between the two expected starts: 0.2 + 1.5 = 1.7 s when a failure leaves the
        // first wait alone, and 1 + 1.5 = 2.5 s when a success restarts it.
        if (success) {
            EXPECT_GT(next, 2.2);
        } else {
            EXPECT_LT(next, 2.2);
        }
        EXPECT_GT(next, 1.6);
        EXPECT_EQ(inputMethod.requests[0].mode, "full");
        EXPECT_EQ(inputMethod.requests[1].mode, "auto");
        ASSERT_TRUE(waitUntil([&] { return finished(model); }));
        // Longer than the 1.5 s delay, so a third run would have shown up by now. After a failure
        // the change stays pending but is not tried again by itself.
        pump(2000ms);
        EXPECT_EQ(inputMethod.requests.size(), 2u);
        EXPECT_EQ(model.hasPendingChanges(), !success);
    }
}

TEST_F(SettingsModelTests, ManualDeploysRunOneAfterTheOtherEvenWithNothingPending) {
    StandInInputMethod inputMethod;
    QFuture<void> first;
    bool firstEndedBeforeSecondAsked = false;
    inputMethod.onRequest = [&](const auto& request) {
        // The request is already in the list when this callback runs, so a size of 2 means the
        // second run is asking. Reading first only then also makes sure that it has been assigned.
        if (inputMethod.requests.size() == 2) firstEndedBeforeSecondAsked = first.isFinished();
        QTimer::singleShot(300ms, &inputMethod, [&, request] { inputMethod.succeed(request); });
    };
    SettingsModel model;
    Recorder recorder(model);
    // Set beforehand to show that a successful deploy clears it.
    model.setJustImported(true);
    first = model.deploy(false);
    const QFuture<void> second = model.deploy(false);
    await(second);
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(firstEndedBeforeSecondAsked);
    // An assertion rather than an expectation, because the loop below indexes states 2 and 3.
    ASSERT_EQ(recorder.kinds(), (std::vector<Kind>{Kind::deploying, Kind::succeeded, Kind::deploying, Kind::succeeded}));
    EXPECT_EQ(model.revision(), 2);
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_FALSE(model.justImported());
    // The second run began within 0.45 s of the first one's success, yet its
    // bar was never hidden while it ran.
    for (const auto& event : recorder.progress)
        if (event.time > recorder.states[2].time && event.time < recorder.states[3].time) {
            EXPECT_TRUE(event.value.has_value()) << event.time;
        }
}

TEST_F(SettingsModelTests, PausesNestAndHoldOnlyAutomaticDeploys) {
    StandInInputMethod inputMethod;
    inputMethod.succeedAfter(0ms);
    SettingsModel model;
    // A resume without a pause must leave the count at 0. At -1, the two pauses below would give 1
    // and a single resume would let the deploy through.
    model.resumeAutoDeploy();
    EXPECT_EQ(model.autoDeployPauses(), 0);
    model.pauseAutoDeploy();
    model.pauseAutoDeploy();
    model.setHasPendingChanges(true);
    pump(900ms);
    model.resumeAutoDeploy();
    EXPECT_EQ(model.autoDeployPauses(), 1);
    // One of two pauses is still in force, so waiting past the usual delay must bring no request.
    pump(900ms);
    EXPECT_TRUE(inputMethod.requests.empty());
    // A manual deploy goes ahead although a pause is still in force.
    await(model.deploy(false));
    EXPECT_EQ(inputMethod.requests.size(), 1u);

    model.setHasPendingChanges(true);
    pump(900ms);
    EXPECT_EQ(inputMethod.requests.size(), 1u);
    // The change has already been pending for 0.9 s, yet the last resume starts a full new wait
    // instead of deploying at once.
    const auto resumed = Clock::now();
    model.resumeAutoDeploy();
    EXPECT_EQ(model.autoDeployPauses(), 0);
    ASSERT_TRUE(waitUntil([&] { return inputMethod.requests.size() == 2; }, 5s));
    EXPECT_GE(std::chrono::duration<double>(inputMethod.requests[1].received - resumed).count(), 0.55);
    EXPECT_EQ(inputMethod.requests[1].mode, "auto");
}

TEST_F(SettingsModelTests, TheProgressBarFollowsTheEstimateAndStaysFullBriefly) {
    struct Case {
        std::optional<double> remembered;
        double expected;  // T
    };
    // Without a remembered duration the estimate T is 2.5 s. A remembered 4.0 is used as it is,
    // while 0.2 is raised to 2.5, so that one very short run doesn't make the next bar rush ahead.
    for (const Case& c : std::vector<Case>{{std::nullopt, 2.5}, {4.0, 4.0}, {0.2, 2.5}}) {
        SCOPED_TRACE(c.expected);
        // Each round ends by storing its own duration, which the next would otherwise take as its
        // estimate.
        clearUserDefaults();
        if (c.remembered) setUserDefault("deploy.lastDuration", *c.remembered);
        StandInInputMethod inputMethod;
        inputMethod.succeedAfter(1200ms);
        SettingsModel model;
        Recorder recorder(model);
        await(model.deploy(false));
        const double begin = recorder.firstTime(Kind::deploying);
        const double end = recorder.firstTime(Kind::succeeded);
        // Also keeps the loop below sound: its bound subtracts 1 from an unsigned size, which
        // would wrap round on an empty log.
        ASSERT_GE(recorder.progress.size(), 10u);
        EXPECT_EQ(recorder.progress.front().value, 0.05);
        for (size_t i = 1; i < recorder.progress.size() - 1; ++i) {
            const auto& sample = recorder.progress[i];
            // The curve starts at 0.05 and flattens towards 0.9 without reaching it. At 1.2 s, T =
            // 2.5 gives 0.05 + 0.85 * (1 - e^-1.056), about 0.60, while T = 4 gives about 0.46.
            const double estimate = 0.05 + 0.85 * (1 - std::exp(-2.2 * (sample.time - begin) / c.expected));
            ASSERT_TRUE(sample.value.has_value());
            EXPECT_NEAR(*sample.value, estimate, 0.03) << sample.time - begin;
            EXPECT_LT(*sample.value, 0.9);
        }
        EXPECT_EQ(recorder.progress.back().value, 1.0);
        ASSERT_TRUE(waitUntil([&] { return !model.deployProgress().has_value(); }, 5s));
        // The last entry is now the one that hid the bar, not the 1.0 checked above; the full bar
        // stays for about 0.45 s after the success.
        EXPECT_NEAR(recorder.progress.back().time - end, 0.45, 0.2);
        // What is remembered is the measured 1.2 s of the run, not the estimate it was shown with.
        EXPECT_NEAR(userDefault("deploy.lastDuration").value_or(0), 1.2, 0.5);
    }
}

TEST_F(SettingsModelTests, AFailureHidesTheBarAtOnceAndSchedulesNothing) {
    StandInInputMethod inputMethod;
    inputMethod.onRequest = [&](const auto& request) { inputMethod.fail(request, "编译失败"); };
    SettingsModel model;
    Recorder recorder(model);
    model.setHasPendingChanges(true);
    ASSERT_TRUE(waitUntil([&] { return finished(model); }, 10s));
    // The input method's own text is kept, and the model adds the log folder to it.
    EXPECT_EQ(model.deployState(),
              SettingsModel::DeployState::failed("编译失败（日志：" + home.logDir().string() + "）"));
    EXPECT_EQ(model.deployProgress(), std::nullopt);
    EXPECT_EQ(model.deployStage(), "");
    // The revision moves after a failed run too, while lastError stays empty: a failed deploy is
    // reported through the deploy state alone.
    EXPECT_EQ(model.revision(), 1);
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_TRUE(userDefault("deploy.lastAutoDuration").has_value());
    pump(1200ms);
    EXPECT_EQ(inputMethod.requests.size(), 1u);
    EXPECT_EQ(inputMethod.requests[0].mode, "auto");
}

TEST_F(SettingsModelTests, ALateResultAfterTheTimeOutChangesNothing) {
    StandInInputMethod inputMethod;
    SettingsModel model;
    model.deployer().requestTimeout = 1s;
    await(model.deploy(false));
    const auto timedOut = SettingsModel::DeployState::failed(
        "输入法未在 3 分钟内返回部署结果，可能仍在部署；请稍后查看日志 " + home.logDir().string());
    EXPECT_EQ(model.deployState(), timedOut);
    // Made only after the time-out, so its log can hold nothing but what the late reply causes.
    // The revision of 1 checked below comes from the timed-out run itself.
    Recorder recorder(model);
    inputMethod.succeed(inputMethod.requests.at(0));
    pump(500ms);
    EXPECT_EQ(model.deployState(), timedOut);
    EXPECT_EQ(model.revision(), 1);
    EXPECT_TRUE(recorder.states.empty());
}

TEST_F(SettingsModelTests, AnnouncesOnlyRealChanges) {
    SettingsModel model;
    int errors = 0;
    int revisions = 0;
    QObject::connect(&model, &SettingsModel::lastErrorChanged, [&] { ++errors; });
    QObject::connect(&model, &SettingsModel::revisionChanged, [&] { ++revisions; });
    // Nothing is set yet, so this dismissal must stay silent. Of the five error calls only the
    // first setLastError and the dismissal after it change the value, which gives the counts 1 and
    // 2.
    model.dismissError();
    model.setLastError("写入失败");
    model.setLastError("写入失败");
    EXPECT_EQ(errors, 1);
    model.dismissError();
    model.dismissError();
    EXPECT_EQ(errors, 2);
    // The revision starts at 0, so setting 0 is no change and only the step to 1 is announced.
    model.setRevision(0);
    model.setRevision(1);
    EXPECT_EQ(revisions, 1);
    EXPECT_TRUE(model.isInstalled());
}

} // namespace
} // namespace tovi
