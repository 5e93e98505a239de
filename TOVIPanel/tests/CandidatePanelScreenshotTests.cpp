/*
 * Renders five panel states in a light and a dark theme, saves a picture of each window under a
 * name such as window-busy-dark, and checks one pixel beside the content for the colours of a
 * ring. Each row of the table holds a function that builds its state, and says whether animations
 * run, how long they run before the picture and whether the ring should be there. The loop makes a
 * new panel for each picture, so nothing carries over from one to the next.
 */
#include "TOVIPanel/CandidatePanel.h"

#include "TOVIPanel/tests/CandidatePanelInspector.h"
#include "TOVIPanel/tests/DeployedFrontend.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tovi;
using Transition = CandidatePanel::Transition;

namespace {

const QRectF kCaret(120, 120, 2, 20);

struct Shot {
    const char* name;
    std::function<PanelState()> state;
    bool animated;
    double wait;  // seconds of animation before the picture
    bool holdCue;
    bool ring;    // the ring's colours show just outside the content
};

PanelState status(const char* text, bool busy, bool glow) {
    PanelState state;
    state.status = text;
    state.busy = busy;
    state.glow = glow;
    state.statusBadge = "AI";
    return state;
}

// Whether a pixel shows the ring's colours rather than grey shadow or nothing.
bool colourful(const QColor& color) { return color.alpha() > 20 && color.hsvSaturation() > 100; }

} // namespace

TEST(CandidatePanelScreenshots, DeployedThemes) {
    const Shot shots[] = {
        {"sample", [] { return PanelState::sample(); }, false, 0, false, false},
        {"busy", [] { return status("正在润色…", true, false); }, true, 0.9, false, true},
        {"glow", [] { return status("AI 已就绪", false, true); }, false, 0, false, true},
        {"hero",
         [] {
             PanelState state("fanyi", {0, 5}, {{"1", "翻译", "", std::nullopt}, {"2", "反义", "", std::nullopt}}, 0, 0,
                              true, std::nullopt, std::nullopt, PanelState::Presentation::candidates, false);
             state.hero = PanelState::Hero{"翻译成英文", "中英互译", "sparkles", "Tab"};
             return state;
         },
         true, 1.2, false, false},
        {"hold-cue",
         [] {
             PanelState state = PanelState::sample();
             state.showsMenuButton = true;
             return state;
         },
         true, 0.5, true, false},
    };
    for (const bool dark : {false, true}) {
        for (const Shot& shot : shots) {
            const std::string name = std::string("window-") + shot.name + (dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            CandidatePanel panel;
            panel.setAnimationsEnabled(shot.animated);
            panel.setTheme(PanelTheme(test::deployedFrontend(), dark));
            panel.show(shot.state(), kCaret, Transition::none);
            // The cue has to come after show, because show removes a cue that is already there.
            if (shot.holdCue) panel.showHoldCue(0.3);
            // Waiting runs the event loop, which is what moves the animations on; 0.9 becomes 900
            // ms.
            if (shot.wait > 0) QTest::qWait(static_cast<int>(shot.wait * 1000));
            CandidatePanelInspector inspector(panel);
            const QImage image = inspector.window().grab().toImage();
            test::saveScreenshot(image, name);
            if (shot.holdCue) {
                EXPECT_TRUE(inspector.hasHoldCue());
            }

            const QRectF content = inspector.contentFrame();
            // Four pixels left of the content at mid-height is still inside the window's margin of
            // 18, so the pixel exists in the image.
            const QPoint outside(static_cast<int>(content.left()) - 4, static_cast<int>(content.center().y()));
            EXPECT_EQ(colourful(image.pixelColor(outside)), shot.ring) << image.pixelColor(outside).name(QColor::HexArgb).toStdString();
        }
    }
}
