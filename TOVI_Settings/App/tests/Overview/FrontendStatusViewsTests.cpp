#include "TOVI_Settings/App/Onboarding/EnableStatusCard.h"
#include "TOVI_Settings/App/Onboarding/EnableStep.h"
#include "TOVI_Settings/App/Overview/OverviewView.h"
#include "TOVI_Settings/App/Overview/StatusCard.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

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
        model.refreshFrontendStatus();
        ASSERT_TRUE(waitUntil([&] {
            if (!model.frontendStatus() || model.frontendStatus()->state != state) model.refreshFrontendStatus();
            return model.frontendStatus() && model.frontendStatus()->state == state;
        }));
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

} // namespace
} // namespace tovi::test
