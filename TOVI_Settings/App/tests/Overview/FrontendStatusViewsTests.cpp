#include "TOVI_Settings/App/Onboarding/EnableStatusCard.h"
#include "TOVI_Settings/App/Onboarding/EnableStep.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Overview/OverviewView.h"
#include "TOVI_Settings/App/Overview/StatusCard.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

using State = FrontendStatus::State;
using Kind = RimeFrontend::Kind;

// What the overview's card and the assistant's enabling step say in each
// state of the desktop's real frameworks, as the model detects it.
class FrontendStatusViewsTests : public testing::Test {
protected:
    FrontendStatusViewsTests() { model.pauseAutoDeploy(); }

    // Detects until the model sees the state; then the views show it.
    void expectViews(State state, const QString& cardValue, const QString& stepTitle) {
        detect(state);
        const FrontendStatus& status = *model.frontendStatus();
        const QString engine = QString::fromStdString(status.engineName);

        OverviewView pane(model, appState);
        const StatusCard::Content card = pane.statusCards()[0]->content();
        EXPECT_EQ(card, StatusCard::inputMethodCard(status));
        EXPECT_EQ(card.value, cardValue);
        EXPECT_EQ(card.ok, state == State::engineEnabled);

        EnableStep step(model);
        step.show();
        EXPECT_EQ(step.statusCard()->title(), stepTitle);
        EXPECT_EQ(step.statusCard()->isDone(), state == State::engineEnabled);
        // Only the running framework's settings are offered, and only to enable the engine.
        EXPECT_EQ(step.openButton()->isVisible(), state == State::engineDisabled);
        if (state == State::engineDisabled || state == State::engineEnabled) {
            // The engine under the framework's own name.
            EXPECT_FALSE(engine.isEmpty());
            EXPECT_TRUE(card.detail.contains("「" + engine + "」")) << card.detail.toStdString();
            EXPECT_TRUE(step.statusCard()->detail().contains("「" + engine + "」"));
        }
    }

    void detect(State state) {
        model.refreshFrontendStatus();
        ASSERT_TRUE(waitUntil([&] {
            if (!model.frontendStatus() || model.frontendStatus()->state != state) model.refreshFrontendStatus();
            return model.frontendStatus() && model.frontendStatus()->state == state;
        }));
    }

    // What the assistant's enabling step, shown in a window of the assistant's
    // size, and the overview say of the framework in use; the pictures of both.
    struct Shown {
        QString subtitle, why, cardTitle, cardToolTip;
    };
    struct OpenViews {
        explicit OpenViews(SettingsModel& model, AppState& appState)
            : overview(model, appState), assistant(model, onboarding, true, [] {}) {
            overview.resize(900, 640);
            overview.show();
            onboarding.setStep(OnboardingView::Step::enable);
            assistant.resize(820, 620);
            assistant.show();
        }
        Shown shown() {
            const StatusCard* card = overview.statusCards()[0];
            return {assistant.stepWidget()->findChild<QLabel*>("subtitle")->text(),
                    step()->why()->isVisible() ? step()->why()->text() : QString(), card->content().title,
                    card->toolTip()};
        }
        EnableStep* step() { return assistant.stepWidget()->findChild<EnableStep*>(); }
        void photograph(const std::string& name) {
            for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
                ForcedAppearance forced(appearance);
                QTest::qWait(300);
                const std::string suffix = appearance == Theme::Appearance::light ? "-light" : "-dark";
                saveScreenshot(assistant.grab().toImage(), "frontend-" + name + "-enable" + suffix);
                saveScreenshot(overview.grab().toImage(), "frontend-" + name + "-overview" + suffix);
            }
        }

        OnboardingState onboarding;
        OverviewView overview;
        OnboardingView assistant;
    };

    DesktopSession session;
    ScopedEnv userDir{"TOVI_USER_DIR", (session.home() / "Rime").string()};
    ScopedEnv sharedDir{"TOVI_SHARED_DIR", sharedSupport().string()};
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "XFCE"};
    SettingsModel model;
    AppState appState{Pane::overview};
};

TEST_F(FrontendStatusViewsTests, NoFrameworkWithItsEngineInstalled) {
    // A desktop whose data folders hold neither fcitx5-rime nor ibus-rime.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", (session.home() / "share").string());
    expectViews(State::notInstalled, "未安装", "还没有安装输入法框架");
}

TEST_F(FrontendStatusViewsTests, InstalledButNotRunning) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
    expectViews(State::notRunning, "未运行", "Fcitx 5 没有运行");
}

TEST_F(FrontendStatusViewsTests, Fcitx5RunningWithTheEngineOffThenOn) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
    {
        writeFcitxProfile(false);
        RunningFramework framework(Kind::fcitx5);
        expectViews(State::engineDisabled, "未启用", "还没有添加");
    }
    writeFcitxProfile(true);
    RunningFramework framework(Kind::fcitx5);
    expectViews(State::engineEnabled, "已启用", "已添加到输入法");
}

TEST_F(FrontendStatusViewsTests, IBusRunningWithTheEngineOffThenOn) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
    writeIBusPreloadEngines({"xkb:us::eng"});
    RunningFramework framework(Kind::ibus);
    expectViews(State::engineDisabled, "未启用", "还没有添加");
    EXPECT_TRUE(model.frontendStatus()->frontend == RimeFrontend{Kind::ibus});
    writeIBusPreloadEngines({"xkb:us::eng", "rime"});
    expectViews(State::engineEnabled, "已启用", "已添加到输入法");
}

// Rime added to IBus while the assistant's step and the overview are open:
// both turn by themselves, and say IBus, why, and IBus's own switch key.
TEST_F(FrontendStatusViewsTests, RimeAddedToIBusWhileTheViewsAreOpen) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
    writeIBusPreloadEngines({"xkb:us::eng"});
    RunningFramework framework(Kind::ibus);
    detect(State::engineDisabled);
    OpenViews views(model, appState);
    const QString why = "托维配置的是 IBus：它是正在运行的输入法框架。";
    WAIT_TRUE(views.shown().cardTitle == "输入法 · IBus");
    EXPECT_EQ(views.shown().subtitle, "在桌面的输入法设置里添加一次，之后用 Super+空格 或输入法图标切换。");
    EXPECT_EQ(views.shown().why, why);
    EXPECT_EQ(views.shown().cardToolTip, why);

    writeIBusPreloadEngines({"xkb:us::eng", "rime"});
    // The step asks again every second; the card follows the model.
    WAIT_TRUE(views.step()->statusCard()->isDone());
    WAIT_TRUE(views.overview.statusCards()[0]->content().ok);
    EXPECT_EQ(views.step()->statusCard()->detail(), "可以用 Super+空格 或顶栏、任务栏上的输入法图标切换到「" +
                                                         QString::fromStdString(model.frontendStatus()->engineName) +
                                                         "」。");
    EXPECT_EQ(views.shown().subtitle, "在桌面的输入法设置里添加一次，之后用 Super+空格 或输入法图标切换。");
    EXPECT_EQ(views.shown().why, why);
    views.photograph("ibus-added");
}

// Fcitx 5 also runs, with its engine on, while the desktop's applications type
// through IBus: the views speak of IBus, whose engine is still to be added.
// Fcitx 5 started first and owns IBus's bus name as well (its IBus frontend);
// IBus's daemon, started after it, is what the applications reach.
TEST_F(FrontendStatusViewsTests, BothFrameworksRunAndTheApplicationsUseIBus) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
    writeFcitxProfile(true);
    writeIBusPreloadEngines({"xkb:us::eng"});
    RunningFramework fcitx(Kind::fcitx5, RunningFramework::RimeAddon::enabled, RunningFramework::IBusFrontend::on);
    RunningFramework ibus(Kind::ibus);
    const ScopedEnv xmodifiers("XMODIFIERS", "@im=ibus");
    const ScopedEnv gtk("GTK_IM_MODULE", "ibus");
    const ScopedEnv qt("QT_IM_MODULE", "ibus");
    expectViews(State::engineDisabled, "未启用", "还没有添加");
    EXPECT_TRUE(model.frontendStatus()->frontend == RimeFrontend{Kind::ibus});
    OpenViews views(model, appState);
    const QString why =
        "托维配置的是 IBus：桌面的应用通过它输入（XMODIFIERS=@im=ibus, GTK_IM_MODULE=ibus, QT_IM_MODULE=ibus）。";
    WAIT_TRUE(views.shown().cardTitle == "输入法 · IBus");
    EXPECT_EQ(views.shown().why, why);
    EXPECT_EQ(views.shown().subtitle, "在桌面的输入法设置里添加一次，之后用 Super+空格 或输入法图标切换。");
    views.photograph("both-ibus-used");
}

// Fcitx 5 alone answers for IBus (its IBus frontend, no IBus daemon), and the
// desktop's applications are told IBus: the views speak of Fcitx 5 and say so.
TEST_F(FrontendStatusViewsTests, Fcitx5AnswersForIBus) {
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
    writeFcitxProfile(true);
    RunningFramework fcitx(Kind::fcitx5, RunningFramework::RimeAddon::enabled, RunningFramework::IBusFrontend::on);
    const ScopedEnv xmodifiers("XMODIFIERS", "@im=ibus");
    const ScopedEnv gtk("GTK_IM_MODULE", "ibus");
    const ScopedEnv qt("QT_IM_MODULE", "ibus");
    expectViews(State::engineEnabled, "已启用", "已添加到输入法");
    EXPECT_TRUE(model.frontendStatus()->frontend == RimeFrontend{Kind::fcitx5});
    OpenViews views(model, appState);
    const QString why = "托维配置的是 Fcitx 5：桌面的应用通过 IBus 输入（XMODIFIERS=@im=ibus, GTK_IM_MODULE=ibus, "
                        "QT_IM_MODULE=ibus），接应 IBus 的是 Fcitx 5 的 IBus 前端，IBus 本身没有运行。";
    WAIT_TRUE(views.shown().cardTitle == "输入法 · Fcitx 5");
    EXPECT_EQ(views.shown().why, why);
    EXPECT_EQ(views.shown().cardToolTip, why);
    views.photograph("fcitx-answers-for-ibus");
}

} // namespace
} // namespace tovi::test
