#include "TOVI_Settings/App/Onboarding/HabitsStep.h"
#include "TOVI_Settings/App/Onboarding/WelcomeStep.h"
#include "TOVI_Settings/App/tests/DesktopEntryFixture.h"
#include "TOVI_Settings/App/tests/Onboarding/OnboardingTestSupport.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVIPanel/CandidateView.h"

#include <QScrollArea>
#include <QScrollBar>

namespace tovi::test {
namespace {

using Step = OnboardingView::Step;
using Choices = OnboardingView::Choices;

// The assistant's pages in both appearances, in the window as the assistant
// sizes it: the scheme page with double pinyin chosen and a Squirrel folder to
// import, the habits page in both layouts; GNOME's settings are installed and
// the desktop has a few applications as desktop entries.
TEST_F(OnboardingTest, PagesInBothAppearances) {
    ibusRimeFolder(workspace.home());
    const DesktopEntryFixture desktop(workspace.home() / "share");
    const TempDir bin;
    writeFile(bin.path() / "gnome-control-center", "#!/bin/sh\n");
    std::filesystem::permissions(bin.path() / "gnome-control-center", std::filesystem::perms::owner_all);
    const ScopedEnv path("PATH", bin.path().string() + ":" + qEnvironmentVariable("PATH").toStdString());
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        HostWindow window(model);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
        OnboardingState& state = window.host->state();
        state.setStep(Step::welcome);
        auto* welcome = dynamic_cast<WelcomeStep*>(window.host->assistant()->stepWidget());
        ASSERT_TRUE(welcome);
        WAIT_TRUE(welcome->shown() == 1.0);
        WAIT_EQ(frameSize(window.window), QSize(820, 600));
        const QImage picture = window.window.grab().toImage();
        saveScreenshot(picture, "onboarding-welcome-" + suffix);
        // The canvas in a corner, away from the glow.
        EXPECT_TRUE(sameRgb(picture.pixelColor(810, 5), Theme::canvas()));

        const struct {
            Step step;
            const char* name;
            QSize frame;
            std::function<void(Choices&)> change;
        } pages[] = {
            {Step::enable, "enable", {820, 620}, nullptr},
            {Step::scheme, "scheme", {840, 660}, [](Choices& choices) { choices.schema = "double_pinyin_flypy"; }},
            {Step::habits, "habits", {840, 720}, nullptr},
            {Step::habits, "habits-stacked", {840, 720},
             [](Choices& choices) {
                 choices.layout = "stacked";
                 choices.traditional = true;
             }},
            {Step::smart, "smart", {840, 700}, [](Choices& choices) { choices.stats = true; }},
            {Step::practice, "practice", {840, 700}, nullptr},
            {Step::done, "done", {820, 660}, nullptr},
        };
        for (const auto& page : pages) {
            if (page.change) {
                Choices choices = state.choices();
                page.change(choices);
                state.setChoices(choices);
            }
            state.setStep(page.step);
            WAIT_EQ(frameSize(window.window), page.frame) << page.name;
            QTest::qWait(700);  // the step's slide, the progress and the preview's box settle
            saveScreenshot(window.window.grab().toImage(), std::string("onboarding-") + page.name + "-" + suffix);
        }

        // The apps step: the review of the shipped rules' suggestions after
        // the real scan, then the scanner with applications on its orbits.
        state.setStep(Step::apps);
        WAIT_TRUE(model.appScanPhase().kind == SettingsModel::AppScanPhase::Kind::review);
        WAIT_EQ(frameSize(window.window), model.appSuggestions().empty() ? QSize(900, 740) : QSize(900, 780));
        QTest::qWait(1200);  // the rows' cascade
        saveScreenshot(window.window.grab().toImage(), "onboarding-apps-review-" + suffix);
        int index = 0;
        for (const char* name : {"Editor", "Terminal", "Notes", "Mail", "Chat", "Music", "Maps"}) {
            const auto app = workspace.home() / "Applications" / (std::string(name) + ".app");
            std::filesystem::create_directories(app / "Contents");
            model.setAppScanPhase(SettingsModel::AppScanPhase::scanning(0.1 * ++index, name, app.string()));
        }
        for (const auto& [id, name] : {std::pair{"kitty", "kitty"}, {"org.gnome.Console", "控制台"}})
            model.setAppScanPhase(
                SettingsModel::AppScanPhase::scanning(0.1 * ++index, name, desktop.entry(id).string()));
        WAIT_EQ(frameSize(window.window), QSize(900, 740));
        QTest::qWait(900);  // the icons' entrance
        saveScreenshot(window.window.grab().toImage(), "onboarding-apps-scanning-" + suffix);
        model.setAppScanPhase(SettingsModel::AppScanPhase::idle());
    }
}

// Nine candidates on the habits page, stacked and in a row, in the window the
// assistant sizes and in the smallest it allows: the whole panel shows, inside
// its box and not cut by the page, which scrolls when the window is too short
// for it (the pictures at the smallest size are scrolled to the preview).
TEST_F(OnboardingTest, TheHabitsPreviewShowsNineCandidatesInEveryLayoutAndSize) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        HostWindow window(model);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
        OnboardingState& state = window.host->state();
        Choices choices = state.choices();
        choices.pageSize = 9;
        state.setChoices(choices);
        state.setStep(Step::habits);
        WAIT_EQ(frameSize(window.window), QSize(840, 720));
        for (const char* layout : {"stacked", "linear"}) {
            choices.layout = layout;
            state.setChoices(choices);
            for (const QSize size : {QSize(840, 720), QSize(700, 540)}) {
                const std::string name = std::string("onboarding-habits-9-") + layout + "-" +
                                         std::to_string(size.width()) + "x" + std::to_string(size.height()) + "-" +
                                         (appearance == Theme::Appearance::light ? "light" : "dark");
                window.window.resize(size);
                auto* step = descendant<HabitsStep>(window.host->assistant()->stepWidget());
                ASSERT_TRUE(step) << name;
                PanelPreview* preview = step->preview();
                const int fitted = preview->height() + 36;
                WAIT_TRUE(step->previewBox()->height() >= fitted) << name;
                QTest::qWait(700);  // the step's slide
                EXPECT_EQ(preview->size(), preview->candidateView()->fittingContentSize().toSize()) << name;
                EXPECT_TRUE(step->previewBox()->rect().contains(preview->geometry())) << name;
                auto* scroll = qobject_cast<QScrollArea*>(window.host->assistant()->stepWidget());
                ASSERT_TRUE(scroll) << name;
                // The page scrolls only when the window can't hold it.
                const bool fits = size == QSize(840, 720) || std::string_view(layout) == "linear";
                EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), !fits) << name;
                scroll->ensureWidgetVisible(step->previewBox(), 0, 0);
                // Nothing of the panel or its box is cut off by the page or the window.
                EXPECT_EQ(preview->visibleRegion(), QRegion(preview->rect())) << name;
                EXPECT_EQ(step->previewBox()->visibleRegion(), QRegion(step->previewBox()->rect())) << name;
                // Nor covered by the scroll bar, which the kit draws over the content.
                const QScrollBar* bar = scroll->verticalScrollBar();
                const QRect barArea(bar->mapTo(scroll, QPoint()), bar->size());
                const QRect boxArea(step->previewBox()->mapTo(scroll, QPoint()), step->previewBox()->size());
                if (bar->isVisible()) {
                    EXPECT_FALSE(barArea.intersects(boxArea)) << name;
                }
                saveScreenshot(window.window.grab().toImage(), name);
                scroll->verticalScrollBar()->setValue(0);
            }
        }
    }
}

} // namespace
} // namespace tovi::test
