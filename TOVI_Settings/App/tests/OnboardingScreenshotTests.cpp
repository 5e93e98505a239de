#include "TOVI_Settings/App/WelcomeStep.h"
#include "TOVI_Settings/App/tests/OnboardingTestSupport.h"

namespace tovi::test {
namespace {

using Step = OnboardingView::Step;

// The assistant's welcome, habits and last pages in both appearances, in the
// window as the assistant sizes it.
TEST_F(OnboardingTest, PagesInBothAppearances) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        HostWindow window(model);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
        OnboardingState& state = window.host->state();
        state.setStep(Step::welcome);
        auto* welcome = dynamic_cast<WelcomeStep*>(window.host->assistant()->stepWidget());
        ASSERT_TRUE(welcome);
        EXPECT_TRUE(waitFor([&] { return welcome->shown() == 1.0; }));
        EXPECT_TRUE(waitForFrame(window.window, QSize(820, 600)));
        const QImage picture = window.window.grab().toImage();
        saveScreenshot(picture, "onboarding-welcome-" + suffix);
        // The canvas in a corner, away from the glow.
        EXPECT_TRUE(sameRgb(picture.pixelColor(810, 5), Theme::canvas()));

        for (const auto& [step, name, size] : {std::tuple{Step::habits, "habits", QSize(840, 720)},
                                               std::tuple{Step::done, "done", QSize(820, 660)}}) {
            state.setStep(step);
            EXPECT_TRUE(waitForFrame(window.window, size));
            QTest::qWait(700);  // the step's slide and the progress settle
            saveScreenshot(window.window.grab().toImage(), std::string("onboarding-") + name + "-" + suffix);
        }
    }
}

} // namespace
} // namespace tovi::test
