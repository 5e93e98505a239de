/*
 * Checks the assistant at two levels. Tables call the static decision functions directly: whether
 * the assistant opens, at which step, how big its window is and where that window goes. The
 * fixture tests then drive the real widgets over a temporary workspace, mostly by changing the
 * host's shared state or clicking buttons and reading the result back from widgets, model and user
 * defaults. Window sizes and animations settle after the event loop has run, so those checks wait,
 * while step and flag changes are read at once. The completion flag outlives a window, so it has
 * to be set before the host is built to affect how that host starts.
 */
#include "TOVI_Settings/App/Onboarding/DoneStep.h"
#include "TOVI_Settings/App/Shared/ErrorBanner.h"
#include "TOVI_Settings/App/Onboarding/OnboardingGlowRing.h"
#include "TOVI_Settings/App/Onboarding/OnboardingProgress.h"
#include "TOVI_Settings/App/Onboarding/OnboardingWindow.h"
#include "TOVI_Settings/App/Input/RerunOnboardingButton.h"
#include "TOVI_Settings/App/Onboarding/WelcomeStep.h"
#include "TOVI_Settings/App/tests/Onboarding/OnboardingTestSupport.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Model/UserDefaults.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QLabel>
#include <QPushButton>

namespace tovi::test {
namespace {

using Step = OnboardingView::Step;

// ---- Tables ----

TEST(OnboardingTables, InitiallyPresented) {
    // A known pane suppresses the assistant on a first run, but an unknown or missing pane name
    // doesn't. An explicit request for the assistant outranks both the completion flag and a pane,
    // as in "--pane stats --onboarding-step=0".
    const struct {
        QStringList arguments;
        bool completed;
        bool presented;
    } cases[] = {
        {{"app"}, false, true},
        {{"app", "--onboarding"}, true, true},
        {{"app", "--pane", "about"}, false, false},
        {{"app", "--pane", "stats"}, false, false},
        {{"app", "--pane", "nosuch"}, false, true},
        {{"app", "--pane"}, false, true},
        {{"app"}, true, false},
        {{"app", "--pane", "stats"}, true, false},
        // A step asked for shows the assistant, as --onboarding does; a malformed one doesn't.
        {{"app", "--onboarding-step=3"}, true, true},
        {{"app", "--pane", "stats", "--onboarding-step=0"}, true, true},
        {{"app", "--onboarding-step=9"}, true, false},
        {{"app", "--onboarding-step=x"}, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingHost::initiallyPresented(c.arguments, c.completed), c.presented)
            << c.arguments.join(' ').toStdString() << " completed " << c.completed;
}

// The first argument with the prefix decides, even if it's malformed: "=x" followed by "=3" gives
// no step. The number is what follows the last equals sign, so "=2=5" gives 5, which is smart. An
// empty, negative, non-numeric or too large value gives no step rather than the nearest valid one.
TEST(OnboardingTables, StepFromArguments) {
    const struct {
        QStringList arguments;
        std::optional<Step> step;
    } cases[] = {
        {{"app", "--onboarding", "--onboarding-step=3"}, Step::habits},
        {{"app", "--onboarding-step=9"}, std::nullopt},
        {{"app", "--onboarding-step=x"}, std::nullopt},
        {{"app", "--onboarding-step="}, std::nullopt},
        {{"app", "--onboarding-step=2=5"}, Step::smart},
        {{"app", "--onboarding-step=x", "--onboarding-step=3"}, std::nullopt},
        {{"app", "--onboarding-step=0"}, Step::welcome},
        {{"app", "--onboarding-step=-1"}, std::nullopt},
        {{"app"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingView::stepFromArguments(c.arguments), c.step) << c.arguments.join(' ').toStdString();
}

// The scan phase and the suggestions matter on the apps step, where a review with suggestions is
// 40 taller (780 against 740). Suggestions during a scan don't add that height.
TEST(OnboardingTables, PreferredSizes) {
    using Phase = SettingsModel::AppScanPhase;
    const struct {
        Step step;
        Phase phase;
        bool suggestions;
        QSize size;
    } cases[] = {
        {Step::welcome, Phase::idle(), false, {820, 600}},
        {Step::enable, Phase::idle(), false, {820, 620}},
        {Step::scheme, Phase::idle(), false, {840, 660}},
        {Step::habits, Phase::idle(), false, {840, 720}},
        {Step::apps, Phase::scanning(0.5, "Xcode", "/Applications/Xcode.app"), true, {900, 740}},
        {Step::apps, Phase::review(), false, {900, 740}},
        {Step::apps, Phase::review(), true, {900, 780}},
        {Step::smart, Phase::idle(), false, {840, 700}},
        {Step::practice, Phase::idle(), false, {840, 700}},
        {Step::done, Phase::idle(), false, {820, 660}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingView::preferredSize(c.step, c.phase, c.suggestions), c.size) << static_cast<int>(c.step);
}

// The new frame keeps the old one's horizontal centre and top edge, then is shrunk and moved to
// stay 20 inside the available area. "Taller than the screen": the height becomes 760 - 40 = 720,
// x is 640 - 450 = 190, and the top moves from 300 to 20. "At the right edge": x becomes 1440 - 20
// - 820 = 600.
TEST(OnboardingTables, FitFrame) {
    const struct {
        const char* name;
        QSizeF wanted;
        QRectF frame;
        QRectF available;
        std::optional<QRectF> fitted;
    } cases[] = {
        {"taller than the screen", {900, 780}, {100, 300, 1080, 720}, {0, 0, 1280, 760}, QRectF(190, 20, 900, 720)},
        {"the size it has", {820, 600}, {100.4, 100, 819.8, 600}, {0, 0, 1440, 900}, std::nullopt},
        {"at the right edge", {820, 600}, {800, 100, 820, 600}, {0, 0, 1440, 900}, QRectF(600, 100, 820, 600)},
        {"with room", {820, 600}, {100, 100, 1080, 720}, {0, 0, 1440, 900}, QRectF(230, 100, 820, 600)},
        {"above the screen", {820, 600}, {100, -50, 1080, 720}, {0, 30, 1440, 870}, QRectF(230, 50, 820, 600)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingWindow::fitFrame(c.wanted, c.frame, c.available), c.fitted) << c.name;
}

TEST(OnboardingTables, DoneRowsAndRing) {
    const std::vector<std::pair<QString, QString>> expected{
        {"Shift", "切换中英文"}, {"Alt", "快捷菜单"}, {"Ctrl+Alt+P", "AI 处理"}, {"Ctrl+Shift+4", "简繁切换"}};
    ModelWorkspace workspace;  // TOVI's own folder
    DoneStep done(workspace.model());
    done.resize(640, 400);
    done.show();
    const QList<QLabel*> badges = done.findChildren<QLabel*>("keys");
    // Fatal on a mismatch, because the loop below indexes the badges by row.
    ASSERT_EQ(badges.size(), 4);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(DoneStep::rows()[i].keys, expected[i].first);
        EXPECT_EQ(DoneStep::rows()[i].title, expected[i].second);
        // findChildren lists the labels in child order, so this also checks that the badges appear
        // in the order of the rows.
        EXPECT_EQ(badges[static_cast<int>(i)]->text(), expected[i].first);
        EXPECT_GE(badges[static_cast<int>(i)]->width(), DoneStep::minimumBadgeWidth);
    }
    OnboardingGlowRing ring(132, 3, 14);
    // 0.26 × 132, the first constructor argument.
    EXPECT_DOUBLE_EQ(ring.cornerRadius(), 34.32);
    // The colour list ends on the colour it starts with, so a sweep around the ring closes without
    // a visible seam.
    EXPECT_EQ(OnboardingGlowRing::colors().front(), OnboardingGlowRing::colors().back());
}

// ---- The assistant on a real model ----

TEST_F(OnboardingTest, FooterPerStepAndFrontendState) {
    const struct {
        Step step;
        // Empty means Fcitx 5 isn't running. On the enable step, "稍后再说" is offered until the
        // engine is enabled.
        std::optional<bool> engine;  // Fcitx 5 runs with its engine enabled
        bool applying;
        bool back;
        // Checked apart from visibility: on the enable step the button is shown but disabled, and
        // on the last step it's hidden but still enabled.
        bool backEnabled;
        bool later;
        bool skip;
        QString primary;
    } cases[] = {
        {Step::enable, std::nullopt, false, true, false, true, false, "继续"},
        {Step::enable, false, false, true, false, true, false, "继续"},
        {Step::enable, true, false, true, false, false, false, "继续"},
        {Step::scheme, std::nullopt, false, true, true, false, false, "继续"},
        {Step::habits, std::nullopt, false, true, true, false, false, "继续"},
        {Step::apps, std::nullopt, false, true, true, false, true, "继续"},
        {Step::smart, std::nullopt, false, true, true, false, false, "应用并继续"},
        {Step::smart, std::nullopt, true, true, true, false, false, "正在应用…"},
        {Step::practice, std::nullopt, false, true, true, false, true, "继续"},
        {Step::done, std::nullopt, false, false, true, false, false, "开始使用"},
    };
    for (const auto& c : cases) {
        // Set before the view is built, so the view starts from this frontend state.
        runFcitx(c.engine);
        OnboardingState state;
        state.setStep(c.step);
        state.setApplying(c.applying);
        OnboardingView view(model, state, true, [] {});
        view.resize(820, 600);
        view.show();
        const std::string name = std::to_string(static_cast<int>(c.step)) + (c.applying ? " applying" : "");
        EXPECT_TRUE(view.footer()->isVisible()) << name;
        EXPECT_EQ(view.backButton()->isVisible(), c.back) << name;
        EXPECT_EQ(view.backButton()->isEnabled(), c.backEnabled) << name;
        EXPECT_EQ(view.laterButton()->isVisible(), c.later) << name;
        EXPECT_EQ(view.skipButton()->isVisible(), c.skip) << name;
        EXPECT_EQ(view.primaryButton()->text(), c.primary) << name;
        EXPECT_EQ(view.primaryButton()->isEnabled(), !c.applying) << name;
        // The step's enum value is the number read out, which works because welcome is 0 and shows
        // no progress.
        EXPECT_EQ(view.progress()->accessibleName(), QStringLiteral("第 %1 步，共 7 步").arg(static_cast<int>(c.step)));
    }

    // "稍后再说" and "继续" both move on; "返回" goes back one.
    runFcitx(std::nullopt);
    OnboardingState state;
    state.setStep(Step::enable);
    OnboardingView view(model, state, true, [] {});
    view.show();
    // Fcitx 5 was set to not running above, the state in which this button is offered.
    view.laterButton()->click();
    EXPECT_EQ(state.step(), Step::scheme);
    view.backButton()->click();
    EXPECT_EQ(state.step(), Step::enable);
    view.primaryButton()->click();
    EXPECT_EQ(state.step(), Step::scheme);
    // Looked up after the clicks, since the step widget belongs to the current step.
    auto* title = view.stepWidget()->findChild<QLabel*>("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "你平时怎么打字？");
    EXPECT_EQ(view.stepWidget()->findChild<QLabel*>("subtitle")->text(), "选你习惯的方式，之后随时可以在「输入方案」里改。");
}

TEST_F(OnboardingTest, WelcomeEntranceAndReturn) {
    HostWindow window(model);
    ASSERT_TRUE(window.host->showsAssistant());
    OnboardingView* view = window.host->assistant();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->footer()->isVisible());
    EXPECT_FALSE(view->progress()->isVisible());
    auto* welcome = dynamic_cast<WelcomeStep*>(view->stepWidget());
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->startButton()->text(), "开始设置");
    // The start button and ring come in with an animation; 1.0 is its end value.
    WAIT_TRUE(welcome->shown() == 1.0);
    EXPECT_TRUE(welcome->ring()->isTurning());

    // The key press below goes to the window, not to the button, so the window must be active for
    // Return to trigger the start.
    window.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
    QTest::keyClick(&window.window, Qt::Key_Return);
    EXPECT_EQ(window.host->state().step(), Step::enable);
    EXPECT_TRUE(view->footer()->isVisible());
}

TEST_F(OnboardingTest, FinishingWritesTheFlagAndGivesTheWindowBack) {
    HostWindow window(model);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
    // Waiting for the welcome size first makes the later change to 660 a resize of its own, rather
    // than part of the opening one.
    WAIT_EQ(frameSize(window.window), QSize(820, 600));
    window.host->state().setStep(Step::done);
    WAIT_EQ(frameSize(window.window), QSize(820, 660));
    OnboardingView* view = window.host->assistant();
    ASSERT_EQ(view->primaryButton()->text(), "开始使用");
    // Finishing removes the assistant's view, so the view pointer isn't used after this.
    view->primaryButton()->click();
    EXPECT_TRUE(UserDefaults::standard().boolValue(OnboardingHost::completedKey));
    EXPECT_FALSE(window.host->presented());
    EXPECT_EQ(window.host->assistant(), nullptr);
    // The window's own size is compared here, not its frame, because 1080 × 720 was set with
    // resize().
    WAIT_EQ(window.window.size(), QSize(1080, 720));
    // The remembered frame is dropped once restored, so a later run of the assistant records a new
    // one.
    EXPECT_FALSE(OnboardingWindow::original());
    EXPECT_EQ(window.host->minimumSize(), QSize(900, 680));
}

TEST_F(OnboardingTest, TheAboutPaneKeepsStepAndChoices) {
    HostWindow window(model);
    // The state belongs to the host, not the view, which is why it survives the view's removal
    // below.
    OnboardingState& state = window.host->state();
    state.setStep(Step::habits);
    OnboardingView::Choices choices = state.choices();
    choices.pageSize = 9;
    state.setChoices(choices);
    // The assistant lowers the minimum so its smaller pages fit; the settings need 900 × 680 again
    // when they show.
    EXPECT_EQ(window.host->minimumSize(), QSize(700, 540));

    window.state.setSelection(Pane::about);
    EXPECT_FALSE(window.host->showsAssistant());
    // Still presented though not shown: the about pane interrupts the assistant without finishing
    // it.
    EXPECT_TRUE(window.host->presented());
    EXPECT_EQ(window.host->assistant(), nullptr);
    EXPECT_TRUE(window.root->isVisible());
    EXPECT_EQ(window.host->minimumSize(), QSize(900, 680));

    window.state.setSelection(Pane::keys);
    ASSERT_TRUE(window.host->assistant());
    EXPECT_EQ(state.step(), Step::habits);
    EXPECT_EQ(state.choices().pageSize, 9);
    EXPECT_EQ(window.host->assistant()->stepWidget()->findChild<QLabel*>("title")->text(), "候选词怎么显示");
}

TEST_F(OnboardingTest, TheRerunButtonPresentsAFreshAssistant) {
    // Must come before the window, since the host decides at construction whether to present.
    UserDefaults::standard().setBool(OnboardingHost::completedKey, true);
    HostWindow window(model);
    RerunOnboardingButton rerun;
    // The button is given no host, so the two meet through this defaults key; differing keys would
    // leave the click without effect.
    EXPECT_EQ(QString(RerunOnboardingButton::completedKey), OnboardingHost::completedKey);
    EXPECT_FALSE(window.host->presented());
    OnboardingState& state = window.host->state();
    // Leftovers from an earlier run, which the rerun must reset.
    state.setStep(Step::smart);
    OnboardingView::Choices choices;
    choices.stats = true;
    state.setChoices(choices);

    rerun.click();
    ASSERT_TRUE(window.host->showsAssistant());
    EXPECT_EQ(state.step(), Step::welcome);
    EXPECT_FALSE(state.choices().stats);
    EXPECT_TRUE(state.loaded());

    // Pressing it while the flag is clear changes nothing.
    state.setStep(Step::habits);
    // Comparing the pointer afterwards shows that the view wasn't rebuilt, which equal state alone
    // wouldn't prove.
    OnboardingView* view = window.host->assistant();
    rerun.click();
    EXPECT_EQ(state.step(), Step::habits);
    EXPECT_EQ(window.host->assistant(), view);
}

TEST_F(OnboardingTest, TheErrorBannerShowsOverTheAssistant) {
    HostWindow window(model);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
    // Set on the model, which both banners watch; the one in the visible content shows it.
    model.setLastError("保存失败：无法写入 default.custom.yaml");
    ErrorBanner* banner = window.host->assistant()->errorBanner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->shownText(), "保存失败：无法写入 default.custom.yaml");
    EXPECT_FALSE(window.root->errorBanner()->isVisible());
    banner->closeButton()->click();
    // The model's error clears at once, while the banner stays visible until its animation ends.
    EXPECT_FALSE(model.lastError());
    WAIT_TRUE(!banner->isVisible());  // after sliding out
}

// Collects the painter warnings Qt prints while it lives; they still reach
// the log.
class PainterWarnings {
public:
    PainterWarnings() : previous_(qInstallMessageHandler(&PainterWarnings::handle)) { collector = this; }
    // The old handler goes back before the collector is cleared, as handle() dereferences the
    // collector for each message.
    ~PainterWarnings() {
        qInstallMessageHandler(previous_);
        collector = nullptr;
    }
    // A copy's destructor would restore the old handler while the first object still collects.
    PainterWarnings(const PainterWarnings&) = delete;
    PainterWarnings& operator=(const PainterWarnings&) = delete;

    QStringList messages;

private:
    // Static because Qt takes a plain function pointer; the collector pointer leads it back to the
    // object.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QStringLiteral("QPainter::"))) collector->messages << message;
        collector->previous_(type, context, message);
    }

    // One slot for the whole process, so two of these objects must not live at the same time.
    static inline PainterWarnings* collector = nullptr;
    QtMessageHandler previous_;
};

// Every step change, forward through the assistant and back, with its slide
// and the fading picture of the old step, paints without a painter warning.
TEST_F(OnboardingTest, StepChangesPaintWithoutPainterWarnings) {
    HostWindow window(model);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
    OnboardingState& state = window.host->state();
    // With reduced motion there would be no slide or fade to paint, and the test would pass
    // without testing them.
    ASSERT_FALSE(window.host->assistant()->reduceMotion());
    // Created after the window is exposed, so warnings from its first paint aren't charged to a
    // step.
    PainterWarnings warnings;
    std::vector<Step> walk;
    // Starts at 1 because the window already shows step 0, and turns back at lastStep - 1 so the
    // last step isn't set twice. With lastStep at 7 the walk is 1 to 7, then 6 to 0: 14 changes.
    for (int step = 1; step <= OnboardingView::lastStep; ++step) walk.push_back(static_cast<Step>(step));
    for (int step = OnboardingView::lastStep - 1; step >= 0; --step) walk.push_back(static_cast<Step>(step));
    for (const Step step : walk) {
        state.setStep(step);
        QTest::qWait(450);  // the slide, the fade and the window's new size run their course
        EXPECT_TRUE(warnings.messages.isEmpty())
            << "to step " << static_cast<int>(step) << ": " << warnings.messages.join('\n').toStdString();
        // Cleared so that a warning is reported for the step that caused it and not again for the
        // later ones.
        warnings.messages.clear();
    }
}

} // namespace
} // namespace tovi::test
