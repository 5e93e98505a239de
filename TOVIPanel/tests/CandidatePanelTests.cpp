/*
 * Tests the candidate panel's window: its size steps, its place around a caret and on which
 * screen, when it shows or hides, its rings, background and animations, and its look on an X
 * server. Tests drive a panel through setTheme, show and hide, and read the window, layers and
 * animations behind it through a CandidatePanelInspector. Tests of geometry and state use
 * StillPanel, so results are final when show returns; tests of motion use a plain panel and poll
 * with waitFor while events run. Tests that need three screens or an X server skip themselves
 * elsewhere.
 */
#include "TOVIPanel/CandidatePanel.h"

#include "TOVIPanel/tests/CandidatePanelInspector.h"
#include "TOVIPanel/tests/DeployedFrontend.h"
#include "TOVIPanel/CandidatePanelWidgets.h"
#include "TOVIPanel/QtColor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace tovi;
using Transition = CandidatePanel::Transition;

namespace {

// Uses the available geometry, which leaves out areas the desktop reserves, such as docks. The
// expected positions below are measured from this rectangle.
QRectF firstScreen() { return QRectF(QGuiApplication::screens().front()->availableGeometry()); }

// Sets the status even when the text is empty. That differs from a default PanelState, which has
// no status and hides the panel.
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

// The hold cue needs the menu button, so the cue tests start from this state; the plain sample has
// no button and gets no cue.
PanelState menuState() {
    PanelState state = PanelState::sample();
    state.showsMenuButton = true;
    return state;
}

// Waits until the condition holds, processing events; false after `seconds`.
bool waitFor(const std::function<bool()>& condition, double seconds = 3) {
    // The condition is tested before the clock, so one that already holds succeeds without
    // waiting. The waits of 5 ms run the event loop, and without them neither animations nor X
    // events would make progress.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QTest::qWait(5);
    }
    return true;
}

// With animations off, sizes, positions and opacities have their final values as soon as show
// returns, so tests can compare them exactly without waiting.
struct StillPanel : CandidatePanel {
    StillPanel() { setAnimationsEnabled(false); }
};

// Stands in for a compositing manager on the X server: owns the selection
// _NET_WM_CM_S<screen> from its own connection while it lives.
class FakeCompositor {
public:
    // Connects to the display named by the environment, creates a tiny window that is not mapped,
    // and makes it the owner of the compositor selection. A selection needs a window as its owner,
    // and this one serves no other purpose.
    FakeCompositor() {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // The iterator starts at screen 0, so it is moved on to the connection's default screen,
        // the one whose number also goes into the selection's name.
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&roots);
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, roots.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // For screen 0 the name is _NET_WM_CM_S0.
        const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
        // The second argument of the request, 0, creates the atom if it does not exist yet.
        // Waiting for the reply is a round trip to the server, because the atom is needed for the
        // next request.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        xcb_set_selection_owner(connection_, window, atom->atom, XCB_CURRENT_TIME);
        // xcb replies are allocated with malloc and belong to the caller, hence free and not
        // delete.
        std::free(atom);
        // xcb buffers its requests. Without the flush the change of owner could stay in this
        // process, and a panel waiting for it would not hear of it.
        xcb_flush(connection_);
    }
    // Disconnecting gives up the selection, as a compositor that quits.
    ~FakeCompositor() { xcb_disconnect(connection_); }
    // The object owns its connection, so a copy would disconnect the same one twice.
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

private:
    // Owned here, opened in the constructor and closed in the destructor. The window and the
    // selection last as long as it does.
    xcb_connection_t* connection_;
};

// Compares red, green and blue separately and ignores alpha. With the default tolerance, 214
// matches 216 but not 217; the slack allows for rounding when colours are drawn and read back.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(CandidatePanel, WindowFlagsAndLayers) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const Qt::WindowFlags flags = inspector.window().windowFlags();
    // Qt's window types share bits: Qt::SplashScreen, for instance, contains all the bits of
    // Qt::ToolTip. Comparing the whole masked type therefore says more than testing a flag would.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(inspector.window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(inspector.window().testAttribute(Qt::WA_TranslucentBackground));
    // The window's background layer paints the panel's ground, so the view must leave its own out.
    EXPECT_FALSE(panel.view().drawsBackground());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.animationsEnabled());
    EXPECT_EQ(panel.theme(), PanelTheme::fallback());
}

// The window is the content plus a margin of 18 on each side, rounded up to steps of 96 by 48.
// Content of 200 × 60 needs 236 × 96 and gets 288 × 96, while 60 × 12 needs exactly 96 × 48 and
// stays there. Steps let the content change a little without resizing the window.
TEST(CandidatePanel, WindowGrowsInSteps) {
    EXPECT_EQ(CandidatePanelInspector::capacityFor({200, 60}), QSizeF(288, 96));
    EXPECT_EQ(CandidatePanelInspector::capacityFor({60, 12}), QSizeF(96, 48));
    StillPanel panel;
    panel.show(PanelState::sample(), QRectF(100, 100, 2, 20), Transition::none);
    const QSizeF content = panel.view().fittingContentSize();
    EXPECT_EQ(panel.frameSize(), content);
    EXPECT_EQ(panel.windowSize(), CandidatePanelInspector::capacityFor(content));
}

// Walks one panel through the placement rules in turn: below the caret, above it when there is no
// room, then pushed back onto the screen. The shows build on each other, since the empty caret
// near the end relies on the place left by the one before.
TEST(CandidatePanel, Placement) {
    const QRectF screen = firstScreen();
    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    PanelTheme theme = PanelTheme::fallback();
    // An offset other than zero shows up in both directions: 3 + 4 = 7 pixels of gap below the
    // caret and the same 7 above it.
    theme.baseOffset = 3;
    panel.setTheme(theme);
    const PanelState state = PanelState::sample();

    const QRectF caret(screen.left() + 100, screen.top() + 100, 2, 20);
    panel.show(state, caret, Transition::none);
    const QSizeF size = panel.frameSize();
    EXPECT_EQ(inspector.contentOrigin(), QPointF(caret.left() - 8 - 4, caret.bottom() + 3 + 4));

    // The caret ends 10 pixels above the bottom of the screen, too little for the gap and the
    // content, so the panel flips to the other side.
    const QRectF low(screen.left() + 100, screen.bottom() - 30, 2, 20);
    panel.show(state, low, Transition::none);
    EXPECT_EQ(inspector.contentOrigin().y(), low.top() - 7 - size.height()) << "above the caret";

    // This caret fills the screen but for 10 pixels at each end. Neither side has room, so the
    // position above the caret is clamped to the top edge and the panel covers the caret.
    const QRectF tall(screen.left() + 100, screen.top() + 10, 2, screen.height() - 20);
    panel.show(state, tall, Transition::none);
    EXPECT_EQ(inspector.contentOrigin().y(), screen.top()) << "pushed down to the top";

    // Starting 12 pixels left of this caret would leave only 17 pixels to the screen's edge, so
    // the panel moves left until its right side touches the edge.
    const QRectF right(screen.right() - 5, screen.top() + 100, 2, 20);
    panel.show(state, right, Transition::none);
    EXPECT_EQ(inspector.contentOrigin().x(), screen.x() + screen.width() - size.width()) << "right-aligned";

    panel.show(state, QRectF(), Transition::none);
    EXPECT_EQ(inspector.contentOrigin().x(), screen.x() + screen.width() - size.width()) << "an empty caret keeps the place";

    // Hiding first makes the next show a fresh one, placed by its caret alone.
    panel.hide();
    panel.show(state, QRectF(screen.left() - 500, screen.top() + 100, 2, 20), Transition::none);
    EXPECT_EQ(inspector.contentOrigin().x(), screen.left()) << "outside every screen: the first screen";
}

// The screens come from ThreeScreens.json (offscreen); run by CTest.
TEST(CandidatePanelScreens, ACaretKeepsThePanelOnItsScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() != 3) GTEST_SKIP() << "needs the three offscreen screens";
    const auto screenNamed = [&](const char* name) {
        for (QScreen* screen : screens)
            if (screen->name() == QLatin1String(name)) return QRectF(screen->geometry());
        return QRectF();
    };
    const QRectF main = screenNamed("first");
    const QRectF left = screenNamed("second");
    const QRectF right = screenNamed("third");
    // The cases with a caret outside all screens expect the first screen, so the order of the list
    // matters as well as the names.
    ASSERT_EQ(screens.front()->name(), QStringLiteral("first"));
    ASSERT_EQ(left, QRectF(-1280, 200, 1280, 1024));

    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    // Shown once just to measure the sample, because the expected origins below depend on its
    // width and height. The panel is hidden again so that the first case starts like the others.
    panel.show(PanelState::sample(), QRectF(100, 100, 2, 20), Transition::none);
    const double w = panel.frameSize().width();
    const double h = panel.frameSize().height();
    panel.hide();

    // With the fallback theme the content starts 12 points left of the caret and 4 below it.
    struct Case {
        const char* name;
        QRectF caret;
        QRectF screen;
        QPointF origin;
    };
    // Expected origins follow from the caret. At (-1000, 600) with height 20 the content starts at
    // x = -1000 - 12 = -1012 and y = 620 + 4 = 624. At y = 1204 the caret ends on the screen's
    // bottom, 1224, so the content goes above it, at 1204 - 4 - h = 1200 - h. A caret on the
    // shared edge x = 1920 counts for the third screen, and 1908 is clamped to 1920. A caret of
    // zero height is still a position, although QRectF calls such a rectangle empty.
    const Case cases[] = {
        {"inside the screen at negative x", {-1000, 600, 2, 20}, left, {-1012, 624}},
        {"on the bottom edge of that screen", {-1000, 1204, 2, 20}, left, {-1012, 1200 - h}},
        {"on its left edge", {-1280, 600, 2, 20}, left, {-1280, 624}},
        {"at its right end", {-5, 600, 2, 20}, left, {-w, 624}},
        {"on the bottom edge of the first screen", {500, 1060, 2, 20}, main, {488, 1056 - h}},
        {"on its top edge, without height", {500, 0, 2, 0}, main, {488, 4}},
        {"in the bottom-right corner of the third screen", {2998, 1600, 2, 20}, right, {3000 - w, 1596 - h}},
        {"on the top edge of the third screen", {2500, -300, 2, 20}, right, {2488, -276}},
        {"where the first and third screens meet", {1920, 500, 2, 20}, right, {1920, 524}},
        {"on the right edge of the rightmost screen", {3000, 500, 2, 20}, right, {3000 - w, 524}},
        {"below every screen", {2500, 3000, 2, 20}, main, {1920 - w, 1080 - h}},
        {"above and left of every screen", {-5000, -5000, 2, 20}, main, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.show(PanelState::sample(), c.caret, Transition::none);
        const QRectF content(inspector.contentOrigin(), panel.frameSize());
        EXPECT_EQ(content.topLeft(), c.origin);
        EXPECT_TRUE(c.screen.contains(content)) << "fully on the screen";
        // The limits must follow the screen the caret is on: a row may take nine tenths of its
        // width, rounded down, which is 1152 on the screen 1280 wide. The content may be as high
        // as the whole screen.
        EXPECT_EQ(panel.view().maxRowWidth(), std::floor(0.9 * c.screen.width()));
        EXPECT_EQ(panel.view().maxContentHeight(), c.screen.height());
        // A visible panel keeps its size and can keep its place, so each case has to end hidden to
        // leave the next one unaffected.
        panel.hide();
    }
}

TEST(CandidatePanel, ThemesAndPagesOfAnySizeKeepToTheScreen) {
    const QRectF screen = firstScreen();
    // Values like 1.0e300 are valid doubles but far outside the range of int and of Qt's widget
    // sizes, so they have to be limited before they reach a window's geometry.
    const PanelTheme huge(ConfigValue::parse(
                              "style: {inline_preedit: false, line_spacing: 1.0e300, spacing: 100000000, "
                              "base_offset: 1.0e300, border_height: 1.0e300, border_width: 1.0e300, max_width: 1.0e300, "
                              "font_point: 1.0e300, tovi: {corner_radius: 1.0e300, hilited_corner_radius: 1.0e300}}"),
                          false);
    // The same 10,000 candidates are laid out twice, stacked with this theme and in rows with the
    // fallback, so that both height and width are put under pressure.
    PanelTheme stacked = PanelTheme::fallback();
    stacked.layout = PanelTheme::Layout::stacked;
    std::vector<PanelState::Candidate> page;
    for (int i = 0; i < 10000; ++i) page.push_back({std::to_string(i % 10), "候选" + std::to_string(i), "", std::nullopt});
    PanelState bigPage("hou xuan", {}, page, 0, 0, false, std::nullopt, std::nullopt,
                       PanelState::Presentation::candidates, false);
    PanelState longPreedit = PanelState::sample();
    longPreedit.preedit = std::string(3000, 'a');
    PanelTheme preeditShown = PanelTheme::fallback();
    // With the preedit inline the panel would not draw it, and the 3,000 letters would not affect
    // the layout at all.
    preeditShown.inlinePreedit = false;

    const std::tuple<const char*, PanelTheme, PanelState> cases[] = {
        {"huge numbers", huge, PanelState::sample()},
        {"huge numbers and a long preedit", huge, longPreedit},
        {"10,000 candidates", stacked, bigPage},
        {"10,000 candidates in rows", PanelTheme::fallback(), bigPage},
        {"a preedit of 3,000 letters", preeditShown, longPreedit},
    };
    for (const auto& [name, theme, state] : cases) {
        SCOPED_TRACE(name);
        StillPanel panel;
        CandidatePanelInspector inspector(panel);
        panel.setTheme(theme);
        panel.show(state, QRectF(screen.left() + 100, screen.top() + 100, 2, 20), Transition::none);
        const QRectF content(inspector.contentOrigin(), panel.frameSize());
        // The content must fit completely. The window may stick out beyond the screen, since its
        // margins and the rounding come on top: content 800 wide needs 836 and gets a window of
        // 864.
        EXPECT_TRUE(screen.contains(content)) << content.width() << "×" << content.height();
        // The window adds its margins and rounds up to its steps of 96 × 48.
        EXPECT_LE(panel.windowSize().width(), screen.width() + 2 * 18 + 96);
        EXPECT_LE(panel.windowSize().height(), screen.height() + 2 * 18 + 48);
        EXPECT_LE(panel.view().width(), screen.width());
        // Lets pending events, painting among them, run while the panel still exists, so that the
        // extreme sizes are also drawn and not just computed.
        QApplication::processEvents();
    }
}

// While the panel is visible, its window and view keep the largest size reached and only the
// content frame gets smaller. Hiding resets this, and the next show sizes everything anew.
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
    // The frame follows the short content even though the view around it stays big, so frameSize
    // and the view's size must not be used for each other.
    EXPECT_LT(panel.frameSize().height(), bigView.height());

    panel.hide();
    // A hidden panel reports an empty frame, which is how other tests tell that nothing is drawn.
    EXPECT_EQ(panel.frameSize(), QSizeF(0, 0));
    panel.show(statusState("短"), caret, Transition::none);
    EXPECT_LT(panel.windowSize().height(), bigWindow.height());
    EXPECT_LT(panel.view().size().height(), bigView.height());
}

// A pending transition is good for one show. It is used up by a show with content, and dropped by
// a show of an empty state or by hide, so it cannot leak into a later, unrelated show.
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

// A state the view draws nothing of shows no window at all, not an empty
// pill: typing with the preedit inline in the text before candidates come.
TEST(CandidatePanel, NothingToDrawIsNoWindow) {
    const QRectF caret(100, 100, 2, 20);
    // The preedit "ni" is always set here, so whether something is drawn depends on the theme's
    // inlinePreedit, the title, and what a case adds.
    const auto typing = [](std::optional<std::string> title = std::nullopt) {
        PanelState state("ni", {0, 2}, {}, 0, 0, true, std::nullopt, std::move(title),
                         PanelState::Presentation::candidates, false);
        return state;
    };
    PanelState hero = typing();
    hero.hero = PanelState::Hero{"翻译成英文", "中英互译", "sparkles", "Tab"};
    const struct {
        const char* name;
        bool inlinePreedit;
        PanelState state;
        bool shown;
    } cases[] = {
        {"a preedit inline, no candidates", true, typing(), false},
        {"a preedit inline, an empty title", true, typing(""), false},
        {"a preedit inline, no candidates, a menu button", true,
         PanelState("ni", {0, 2}, {}, 0, 0, true, std::nullopt, std::nullopt, PanelState::Presentation::candidates, true),
         false},
        {"a preedit in the panel, no candidates", false, typing(), true},
        {"a preedit inline with a title", true, typing("翻译"), true},
        {"a preedit inline with a hero card", true, hero, true},
    };
    for (const auto& c : cases) {
        StillPanel panel;
        PanelTheme theme = PanelTheme::fallback();
        theme.inlinePreedit = c.inlinePreedit;
        panel.setTheme(theme);
        // The panel is made visible first, so a state with nothing to draw has to close an open
        // window instead of merely not opening one. The pending transition set below must then go
        // with it.
        panel.show(PanelState::sample(), caret, Transition::none);
        ASSERT_TRUE(panel.isVisible()) << c.name;
        panel.setPendingTransition(Transition::fade);
        panel.show(c.state, caret, Transition::none);
        EXPECT_EQ(panel.isVisible(), c.shown) << c.name;
        EXPECT_EQ(panel.frameSize().isEmpty(), !c.shown) << c.name;
        if (!c.shown) EXPECT_EQ(panel.pendingTransition(), std::nullopt) << c.name;
    }
}

// Goes from busy to glow to hero to plain on one panel, so each step also checks that the ring of
// the previous state is taken off or kept as needed.
TEST(CandidatePanel, RingsFollowTheState) {
    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(statusState("正在润色", true), caret, Transition::none);
    EXPECT_TRUE(inspector.busyGlow().isAttached());
    // The ring's layer reaches 12 pixels beyond the content on each side; the hero's ring further
    // down reaches 6 beyond its card. A change to either margin has to be made here too.
    EXPECT_EQ(inspector.busyGlow().frame(), inspector.contentFrame().adjusted(-12, -12, 12, 12));
    EXPECT_TRUE(inspector.hasShimmer());

    panel.show(statusState("发光", false, true), caret, Transition::none);
    EXPECT_TRUE(inspector.busyGlow().isAttached());
    EXPECT_FALSE(inspector.hasShimmer()) << "glow without busy has no shimmer";

    panel.show(heroState(), caret, Transition::none);
    // The hero has its own ring, and the one around the whole content must go when it appears.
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
    // Empty maps leave both themes at their default values, so the test depends on no
    // configuration file.
    const auto light = PanelTheme(ConfigValue::map(), false);
    const auto dark = PanelTheme(ConfigValue::map(), true);
    panel.setTheme(light);
    panel.show(PanelState::sample(), caret, Transition::none);
    EXPECT_EQ(inspector.background().shapeRect(), inspector.contentFrame());
    // The radius is capped at half the height, where the ends become half circles. At a height of
    // 30 it is at most 15, whatever the theme asks for.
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

// Asks for each kind of transition between states that would normally animate, then checks that no
// animation object exists and that the ring is fully opaque at once, not left at the start of a
// fade.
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
    // The state has a menu button, so the missing cue is due to the disabled animations alone.
    panel.showHoldCue(0.3);
    EXPECT_FALSE(inspector.hasHoldCue());
}

// Repeated updates of a busy panel must not make the ring jump or flicker. The test keeps the
// animation pointers and checks that a second show of the same state leaves the same objects
// running.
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
    // The current time counts on through an animation's loops, so a smaller value after the second
    // show would mean that the spin had started over.
    const int before = spin->currentTime();
    EXPECT_GT(before, 0);

    panel.show(statusState("正在润色", true), caret, Transition::none);
    EXPECT_EQ(inspector.busyGlow().spinAnimation(), spin);
    EXPECT_EQ(spin->state(), QAbstractAnimation::Running);
    EXPECT_GE(spin->currentTime(), before);
    EXPECT_EQ(inspector.busyGlow().fadeAnimation(), fade) << "no second fade-in";
    EXPECT_TRUE(waitFor([&] { return inspector.busyGlow().opacity() == 1; }));
}

// When the content changes size, the ring takes its new frame while transparent and then fades
// back in, so it is not seen jumping from one size to the other.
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
    // The two steps take 120 + 300 = 420 ms together, well within the 3 seconds waitFor allows.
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
    // The time is short on purpose: 0.15 s less the 120 ms delay leaves 30 ms, which is below the
    // minimum checked for the second step.
    panel.showHoldCue(0.15);
    ASSERT_TRUE(inspector.hasHoldCue());
    EXPECT_EQ(inspector.holdCueOpacity(), 0) << "invisible during the delay";
    const auto* hold = qobject_cast<QSequentialAnimationGroup*>(inspector.holdAnimation());
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->animationAt(0)->duration(), 120);
    EXPECT_EQ(hold->animationAt(1)->duration(), 100);  // the minimum of 0.1 s
    EXPECT_TRUE(waitFor([&] { return inspector.holdCueOpacity() > 0.999 && inspector.holdCueScale() > 0.999; }));

    panel.hideHoldCue(true);
    // The cue is visible by now, so an animated hide keeps it until the fade has ended. The next
    // hide catches a cue still in its delay, with nothing to fade.
    EXPECT_TRUE(inspector.hasHoldCue()) << "fading out";
    EXPECT_TRUE(waitFor([&] { return !inspector.hasHoldCue(); }));

    panel.showHoldCue(0.5);
    panel.hideHoldCue(true);
    EXPECT_FALSE(inspector.hasHoldCue()) << "still invisible: removed at once";

    panel.showHoldCue(0.5);
    panel.show(menuState(), caret, Transition::none);
    EXPECT_FALSE(inspector.hasHoldCue()) << "every show removes the cue";

    // Without a menu button the cue has nothing to attach to, so the request is ignored.
    PanelState noButton = PanelState::sample();
    panel.show(noButton, caret, Transition::none);
    panel.showHoldCue(0.3);
    EXPECT_FALSE(inspector.hasHoldCue());
}

// Counts the animations on the content to tell the transitions apart: none on a first show, which
// has no old content to replace, two for a fade with a change of size, three for a push with one.
TEST(CandidatePanelAnimations, TransitionsPlayOnlyWhileVisible) {
    CandidatePanel panel;
    CandidatePanelInspector inspector(panel);
    const QRectF caret(100, 100, 2, 20);
    panel.show(PanelState::sample(), caret, Transition::push);
    EXPECT_EQ(inspector.contentAnimations(), 0u) << "a first show only appears";
    ASSERT_NE(inspector.appear(), nullptr);

    // The pending transition wins over the one passed to show. Push would have added a glide and
    // made three animations, not two.
    panel.setPendingTransition(Transition::fade);
    panel.show(menuState(), caret, Transition::push);
    EXPECT_EQ(inspector.contentAnimations(), 2u) << "the cross-fade, and the morph of the grown content";
    EXPECT_TRUE(waitFor([&] { return inspector.contentAnimations() == 0; }));
    // (18, 18) is the view's resting place inside the window's margin. A glide moves the view, so
    // it has to end exactly there.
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
    // A second window holds the focus, so the test can tell at its end that showing the panel did
    // not take it away.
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
    // The window starts one margin of 18 before the content: x = 200 - 8 - 4 - 18 = 170 and y =
    // 170 + 4 - 18 = 156. The content itself is then at (188, 174).
    const QPoint expected(static_cast<int>(caret.left() - 8 - 4 - 18), static_cast<int>(caret.bottom() + 4 - 18));
    EXPECT_EQ(inspector.window().pos(), expected);
    EXPECT_EQ(inspector.window().geometry().topLeft(), expected);
    QTest::qWait(100);
    // The X server shows the panel's light background exactly there.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    test::saveScreenshot(screen, "window-x11-screen");
    const QPoint content = expected + QPoint(18, 18);
    const int middle = content.y() + static_cast<int>(panel.frameSize().height() / 2);
    // Samples 3 pixels inside the left and right ends at mid-height, where rounded corners do not
    // reach, and then 40 pixels beyond the right end, where the dark desktop is expected.
    EXPECT_GT(screen.pixelColor(content.x() + 3, middle).red(), 200);
    EXPECT_GT(screen.pixelColor(content.x() + static_cast<int>(panel.frameSize().width()) - 3, middle).red(), 200);
    EXPECT_LT(screen.pixelColor(content.x() + static_cast<int>(panel.frameSize().width()) + 40, middle).red(), 100);
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_TRUE(editor.isActiveWindow());
}

// Without a compositor (bare Xvfb) the window takes the panel's rounded shape:
// around it the desktop shows, not a black box; it follows a compositor that
// starts and stops.
TEST(CandidatePanelX11, ShapedToThePanelWithoutACompositor) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
    // A known light colour over the whole screen makes leftovers of the window easy to tell from
    // the desktop; on the server's own black root, a black box around the panel would go
    // unnoticed.
    const QColor wallpaper(214, 226, 238);
    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    desktop.setAutoFillBackground(true);
    QPalette palette = desktop.palette();
    palette.setColor(QPalette::Window, wallpaper);
    desktop.setPalette(palette);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        StillPanel panel;
        CandidatePanelInspector inspector(panel);
        panel.setTheme(PanelTheme(test::deployedFrontend(), dark));
        PanelState state = PanelState::sample();
        state.showsMenuButton = true;
        panel.show(state, QRectF(200, 150, 2, 20), Transition::none);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector.window()));
        // The mask cuts the window to the rounded panel, and the background must be opaque as
        // well, since without a compositor nothing blends translucent pixels with the desktop.
        EXPECT_FALSE(inspector.window().mask().isEmpty());
        EXPECT_TRUE(inspector.background().isOpaque());
        QTest::qWait(150);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // Moving the corner by 40 and adding 80 to the size leaves 40 pixels of desktop on all
        // four sides of the saved picture.
        test::saveScreenshot(screen.copy(QRect(inspector.window().pos() - QPoint(40, 40),
                                               inspector.window().size() + QSize(80, 80))),
                             dark ? "window-x11-no-compositor-dark" : "window-x11-no-compositor-light");

        const QRect window = inspector.window().geometry();
        const QRect content = QRectF(inspector.contentOrigin(), panel.frameSize()).toAlignedRect();
        const int middle = content.center().y();
        // All these points lie within the window's rectangle but outside the rounded panel, so
        // they show the wallpaper only if the mask really cuts them off.
        const QPoint desktopPoints[] = {
            window.topLeft() + QPoint(4, 4),                      // the window's margin
            content.topLeft() + QPoint(1, 1),                     // beyond the rounded corner
            content.bottomRight() - QPoint(1, 1),                 // beyond the rounded corner
            {content.right() + 6, middle},                        // the margin on the right
            {content.center().x(), content.bottom() + 4},         // where the shadow would fall
            window.bottomRight() - QPoint(4, 4),
        };
        for (const QPoint& point : desktopPoints)
            EXPECT_TRUE(near(screen.pixelColor(point), wallpaper))
                << point.x() << "," << point.y() << " " << screen.pixelColor(point).name().toStdString();
        const QColor back = toQColor(panel.theme().backColor);
        // Two or three pixels in from the edge skips the border line of one pixel, so the sample
        // shows the background colour itself.
        EXPECT_TRUE(near(screen.pixelColor(content.left() + 3, middle), back, 3))
            << screen.pixelColor(content.left() + 3, middle).name().toStdString();
        EXPECT_TRUE(near(screen.pixelColor(content.center().x(), content.top() + 2), back, 3));
    }

    StillPanel panel;
    CandidatePanelInspector inspector(panel);
    panel.show(PanelState::sample(), QRectF(200, 150, 2, 20), Transition::none);
    ASSERT_FALSE(inspector.window().mask().isEmpty());
    // Kept for the end of the test: once the compositor is gone, the panel must return to exactly
    // this shape, without another call to show.
    const QRegion shaped = inspector.window().mask();
    {
        // The inner block sets the compositor's lifetime: the selection is taken at this line and
        // given up at the closing brace. The panel learns of both through X events, so each check
        // has to poll with waitFor.
        FakeCompositor compositor;
        EXPECT_TRUE(waitFor([&] { return inspector.window().mask().isEmpty(); })) << "a compositor draws the shadow";
        EXPECT_FALSE(inspector.background().isOpaque());
    }
    EXPECT_TRUE(waitFor([&] { return inspector.window().mask() == shaped; })) << "shaped again once it quits";
    EXPECT_TRUE(inspector.background().isOpaque());
}
