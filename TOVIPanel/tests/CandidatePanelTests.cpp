#include "TOVIPanel/CandidatePanel.h"

#include "TOVIPanel/tests/CandidatePanelInspector.h"
#include "TOVIPanel/tests/DeployedFrontend.h"
#include "TOVIPanel/CandidatePanelWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <gtest/gtest.h>

using namespace tovi;
using Transition = CandidatePanel::Transition;

namespace {

QRectF firstScreen() { return QRectF(QGuiApplication::screens().front()->availableGeometry()); }

PanelState statusState(const std::string& text, bool busy = false, bool glow = false) {
    PanelState state;
    state.status = text;
    state.busy = busy;
    state.glow = glow;
    return state;
}

PanelState heroState() {
    PanelState state("fanyi", {0, 5}, {{"1", "翻译", "", std::nullopt}, {"2", "反义", "", std::nullopt}}, 0, 0, true,
                     std::nullopt, std::nullopt, PanelState::Presentation::candidates, true);
    state.hero = PanelState::Hero{"翻译成英文", "中英互译", "sparkles", "Tab"};
    return state;
}

PanelState menuState() {
    PanelState state = PanelState::sample();
    state.showsMenuButton = true;
    return state;
}

// Waits until the condition holds, processing events; false after `seconds`.
bool waitFor(const std::function<bool()>& condition, double seconds = 3) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QTest::qWait(5);
    }
    return true;
}

struct StillPanel : CandidatePanel {
    StillPanel() { setAnimationsEnabled(false); }
};

} // namespace

TEST(CandidatePanel, WindowFlagsAndLayers) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const Qt::WindowFlags flags = inspector.window().windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(inspector.window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(inspector.window().testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel.view().drawsBackground());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.animationsEnabled());
    EXPECT_EQ(panel.theme(), PanelTheme::fallback());
}

TEST(CandidatePanel, WindowGrowsInSteps) {
    EXPECT_EQ(CandidatePanelInspector::capacityFor({200, 60}), QSizeF(288, 96));
    EXPECT_EQ(CandidatePanelInspector::capacityFor({60, 12}), QSizeF(96, 48));
    StillPanel panel;
    panel.show(PanelState::sample(), QRectF(100, 100, 2, 20), Transition::none);
    const QSizeF content = panel.view().fittingContentSize();
    EXPECT_EQ(panel.frameSize(), content);
    EXPECT_EQ(panel.windowSize(), CandidatePanelInspector::capacityFor(content));
}

TEST(CandidatePanel, Placement) {
    const QRectF screen = firstScreen();
    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    PanelTheme theme = PanelTheme::fallback();
    theme.baseOffset = 3;
    panel.setTheme(theme);
    const PanelState state = PanelState::sample();

    const QRectF caret(screen.left() + 100, screen.top() + 100, 2, 20);
    panel.show(state, caret, Transition::none);
    const QSizeF size = panel.frameSize();
    EXPECT_EQ(inspector.contentOrigin(), QPointF(caret.left() - 8 - 4, caret.bottom() + 3 + 4));

    const QRectF low(screen.left() + 100, screen.bottom() - 30, 2, 20);
    panel.show(state, low, Transition::none);
    EXPECT_EQ(inspector.contentOrigin().y(), low.top() - 7 - size.height()) << "above the caret";

    const QRectF tall(screen.left() + 100, screen.top() + 10, 2, screen.height() - 20);
    panel.show(state, tall, Transition::none);
    EXPECT_EQ(inspector.contentOrigin().y(), screen.top()) << "pushed down to the top";

    const QRectF right(screen.right() - 5, screen.top() + 100, 2, 20);
    panel.show(state, right, Transition::none);
    EXPECT_EQ(inspector.contentOrigin().x(), screen.x() + screen.width() - size.width()) << "right-aligned";

    panel.show(state, QRectF(), Transition::none);
    EXPECT_EQ(inspector.contentOrigin().x(), screen.x() + screen.width() - size.width()) << "an empty caret keeps the place";

    panel.hide();
    panel.show(state, QRectF(screen.left() - 500, screen.top() + 100, 2, 20), Transition::none);
    EXPECT_EQ(inspector.contentOrigin().x(), screen.left()) << "outside every screen: the first screen";
}

TEST(CandidatePanel, NeverShrinksWhileVisible) {
    StillPanel panel;
    PanelState big = PanelState::sample();
    big.presentation = PanelState::Presentation::list;
    const QRectF caret(100, 100, 2, 20);
    panel.show(big, caret, Transition::none);
    const QSizeF bigWindow = panel.windowSize();
    const QSize bigView = panel.view().size();

    panel.show(statusState("短"), caret, Transition::none);
    EXPECT_EQ(panel.windowSize(), bigWindow);
    EXPECT_EQ(panel.view().size(), bigView);
    EXPECT_LT(panel.frameSize().height(), bigView.height());

    panel.hide();
    EXPECT_EQ(panel.frameSize(), QSizeF(0, 0));
    panel.show(statusState("短"), caret, Transition::none);
    EXPECT_LT(panel.windowSize().height(), bigWindow.height());
    EXPECT_LT(panel.view().size().height(), bigView.height());
}

TEST(CandidatePanel, EmptyStatesAndPendingTransitions) {
    StillPanel panel;
    const QRectF caret(100, 100, 2, 20);
    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_TRUE(panel.isVisible());

    panel.setPendingTransition(Transition::fade);
    panel.show(PanelState(), caret, Transition::none);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.pendingTransition(), std::nullopt);

    panel.show(statusState(""), caret, Transition::none);
    EXPECT_TRUE(panel.isVisible()) << "an empty status still shows";

    panel.setPendingTransition(Transition::push);
    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_EQ(panel.pendingTransition(), std::nullopt);
    panel.setPendingTransition(Transition::pop);
    panel.hide();
    EXPECT_EQ(panel.pendingTransition(), std::nullopt);
    EXPECT_FALSE(panel.isVisible());
}

TEST(CandidatePanel, RingsFollowTheState) {
    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(statusState("正在润色", true), caret, Transition::none);
    EXPECT_TRUE(inspector.busyGlow().isAttached());
    EXPECT_EQ(inspector.busyGlow().frame(), inspector.contentFrame().adjusted(-12, -12, 12, 12));
    EXPECT_TRUE(inspector.hasShimmer());

    panel.show(statusState("发光", false, true), caret, Transition::none);
    EXPECT_TRUE(inspector.busyGlow().isAttached());
    EXPECT_FALSE(inspector.hasShimmer()) << "glow without busy has no shimmer";

    panel.show(heroState(), caret, Transition::none);
    EXPECT_FALSE(inspector.busyGlow().isAttached());
    EXPECT_TRUE(inspector.heroGlow().isAttached());
    EXPECT_TRUE(inspector.heroGlow().hasSheen());
    EXPECT_EQ(inspector.heroGlow().frame(), panel.view().heroFrame().adjusted(-6, -6, 6, 6));

    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_FALSE(inspector.heroGlow().isAttached());
    panel.show(statusState("正在润色", true), caret, Transition::none);
    panel.hide();
    EXPECT_FALSE(inspector.busyGlow().isAttached());
    EXPECT_FALSE(inspector.hasShimmer());
}

TEST(CandidatePanel, BackgroundFollowsTheTheme) {
    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    const auto light = PanelTheme(ConfigValue::map(), false);
    const auto dark = PanelTheme(ConfigValue::map(), true);
    panel.setTheme(light);
    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_EQ(inspector.background().shapeRect(), inspector.contentFrame());
    EXPECT_EQ(inspector.background().radius(), std::min(panel.frameSize().height() / 2, light.cornerRadius));
    // A transparent border colour gives a one-pixel hairline after the background's darkness.
    EXPECT_EQ(inspector.background().border(), QColor::fromRgbF(0, 0, 0, 0.1f));
    EXPECT_EQ(inspector.background().borderWidth(), 1);
    panel.setTheme(dark);
    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_EQ(inspector.background().border(), QColor::fromRgbF(1, 1, 1, 0.12f));
    PanelTheme bordered = dark;
    bordered.borderColor = {1, 0, 0, 1};
    panel.setTheme(bordered);
    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_EQ(inspector.background().border(), QColor(255, 0, 0));
}

TEST(CandidatePanel, NoAnimationRunsWhenDisabled) {
    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(statusState("正在润色", true), caret, Transition::push);
    panel.show(heroState(), caret, Transition::fade);
    panel.show(menuState(), caret, Transition::morph);
    panel.show(statusState("正在润色…", true), caret, Transition::push);
    EXPECT_EQ(inspector.appear(), nullptr);
    EXPECT_EQ(inspector.contentAnimations(), 0u);
    EXPECT_EQ(inspector.busyGlow().spinAnimation(), nullptr);
    EXPECT_EQ(inspector.busyGlow().fadeAnimation(), nullptr);
    EXPECT_EQ(inspector.shimmerSweep(), nullptr);
    EXPECT_EQ(inspector.busyGlow().opacity(), 1);
    panel.show(menuState(), caret, Transition::none);
    panel.showHoldCue(0.3);
    EXPECT_FALSE(inspector.hasHoldCue());
}

TEST(CandidatePanelAnimations, SpinRunsOnAcrossUpdatesOfTheSameSize) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(statusState("正在润色", true), caret, Transition::none);
    ASSERT_NE(inspector.appear(), nullptr);
    QAbstractAnimation* spin = inspector.busyGlow().spinAnimation();
    ASSERT_NE(spin, nullptr);
    QAbstractAnimation* fade = inspector.busyGlow().fadeAnimation();
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(inspector.shimmerSweep(), nullptr);
    QTest::qWait(150);
    const int before = spin->currentTime();
    EXPECT_GT(before, 0);

    panel.show(statusState("正在润色", true), caret, Transition::none);
    EXPECT_EQ(inspector.busyGlow().spinAnimation(), spin);
    EXPECT_EQ(spin->state(), QAbstractAnimation::Running);
    EXPECT_GE(spin->currentTime(), before);
    EXPECT_EQ(inspector.busyGlow().fadeAnimation(), fade) << "no second fade-in";
    EXPECT_TRUE(waitFor([&] { return inspector.busyGlow().opacity() == 1; }));
}

TEST(CandidatePanelAnimations, GrowingWhileBusyRefades) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(statusState("正在润色", true), caret, Transition::none);
    ASSERT_TRUE(waitFor([&] { return inspector.busyGlow().opacity() == 1; }));

    panel.show(statusState("正在润色一段更长的文字", true), caret, Transition::none);
    EXPECT_EQ(inspector.busyGlow().opacity(), 0) << "transparent at once";
    const auto* refade = qobject_cast<QSequentialAnimationGroup*>(inspector.busyGlow().fadeAnimation());
    ASSERT_NE(refade, nullptr);
    EXPECT_EQ(refade->animationAt(0)->duration(), 120);
    EXPECT_EQ(refade->animationAt(1)->duration(), 300);
    EXPECT_EQ(inspector.busyGlow().frame(), inspector.contentFrame().adjusted(-12, -12, 12, 12));
    EXPECT_TRUE(waitFor([&] { return inspector.busyGlow().opacity() == 1; }));
}

TEST(CandidatePanelAnimations, HoldCue) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(menuState(), caret, Transition::none);
    panel.showHoldCue(0.15);
    ASSERT_TRUE(inspector.hasHoldCue());
    EXPECT_EQ(inspector.holdCueOpacity(), 0) << "invisible during the delay";
    const auto* hold = qobject_cast<QSequentialAnimationGroup*>(inspector.holdAnimation());
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->animationAt(0)->duration(), 120);
    EXPECT_EQ(hold->animationAt(1)->duration(), 100);  // the minimum of 0.1 s
    EXPECT_TRUE(waitFor([&] { return inspector.holdCueOpacity() > 0.999 && inspector.holdCueScale() > 0.999; }));

    panel.hideHoldCue(true);
    EXPECT_TRUE(inspector.hasHoldCue()) << "fading out";
    EXPECT_TRUE(waitFor([&] { return !inspector.hasHoldCue(); }));

    panel.showHoldCue(0.5);
    panel.hideHoldCue(true);
    EXPECT_FALSE(inspector.hasHoldCue()) << "still invisible: removed at once";

    panel.showHoldCue(0.5);
    panel.show(menuState(), caret, Transition::none);
    EXPECT_FALSE(inspector.hasHoldCue()) << "every show removes the cue";

    PanelState noButton = PanelState::sample();
    panel.show(noButton, caret, Transition::none);
    panel.showHoldCue(0.3);
    EXPECT_FALSE(inspector.hasHoldCue());
}

TEST(CandidatePanelAnimations, TransitionsPlayOnlyWhileVisible) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(PanelState::sample(), caret, Transition::push);
    EXPECT_EQ(inspector.contentAnimations(), 0u) << "a first show only appears";
    ASSERT_NE(inspector.appear(), nullptr);

    panel.setPendingTransition(Transition::fade);
    panel.show(menuState(), caret, Transition::push);
    EXPECT_EQ(inspector.contentAnimations(), 2u) << "the cross-fade, and the morph of the grown content";
    EXPECT_TRUE(waitFor([&] { return inspector.contentAnimations() == 0; }));
    EXPECT_EQ(panel.view().pos(), QPoint(18, 18));

    panel.show(PanelState::sample(), caret, Transition::push);
    EXPECT_EQ(inspector.contentAnimations(), 3u) << "cross-fade, glide and morph";
    EXPECT_NE(panel.view().pos(), QPoint(18, 18)) << "gliding in from the right";
    EXPECT_TRUE(waitFor([&] { return inspector.contentAnimations() == 0; }));
    EXPECT_EQ(panel.view().pos(), QPoint(18, 18));
}

// The same placement on a real X server; run by CTest under Xvfb.
TEST(CandidatePanelX11, PlacedWhereComputedWithoutTakingFocus) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("editor"));
    editor.setGeometry(800, 450, 400, 300);  // away from the panel
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));

    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(200, 150, 2, 20);
    panel.show(PanelState::sample(), caret, Transition::none);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector.window()));
    const QPoint expected(static_cast<int>(caret.left() - 8 - 4 - 18), static_cast<int>(caret.bottom() + 4 - 18));
    EXPECT_EQ(inspector.window().pos(), expected);
    EXPECT_EQ(inspector.window().geometry().topLeft(), expected);
    QTest::qWait(100);
    // The X server shows the panel's light background exactly there.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    test::saveScreenshot(screen, "window-x11-screen");
    const QPoint content = expected + QPoint(18, 18);
    const int middle = content.y() + static_cast<int>(panel.frameSize().height() / 2);
    EXPECT_GT(screen.pixelColor(content.x() + 3, middle).red(), 200);
    EXPECT_GT(screen.pixelColor(content.x() + static_cast<int>(panel.frameSize().width()) - 3, middle).red(), 200);
    EXPECT_LT(screen.pixelColor(content.x() + static_cast<int>(panel.frameSize().width()) + 40, middle).red(), 100);
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_TRUE(editor.isActiveWindow());
}
