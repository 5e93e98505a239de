/*
 * Shows the settings root view in a real window, once forced light and once dark, and saves what
 * it looks like under a name ending in the appearance. The model's setters and the selection in
 * AppState bring the window into the state to be pictured. Apart from one canvas pixel, the images
 * are saved without being compared. Both passes of a test share one model, so each pass clears
 * what it set before the next begins.
 */
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

// The window in both appearances: the About pane, and a placeholder pane with
// a failed deploy, the progress bar and an error banner.
TEST(ShellScreenshotTests, WindowInBothAppearances) {
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        AppState state(Pane::about);
        QMainWindow window;
        auto* root = new RootView(model, state);
        window.setCentralWidget(root);
        window.resize(1080, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        saveScreenshot(window.grab().toImage(), "shell-about-" + suffix);
        // mapTo turns the column's own point into window coordinates, because the grab covers the
        // whole window. At y 700 of 720 the point lies near the bottom left of the detail column,
        // where bare canvas must show.
        EXPECT_EQ(window.grab().toImage().pixelColor(root->detailColumn()->mapTo(&window, QPoint(10, 700))),
                  Theme::canvas());

        state.setSelection(Pane::keys);
        model.setDeployState(SettingsModel::DeployState::failed("部署失败：rime_deployer 退出码 1"));
        model.setDeployProgress(0.4);
        model.setLastError("保存失败：无法写入 default.custom.yaml\n权限不足\n第三行\n第四行\n第五行");
        // Handles events for 400 ms, so the image shows the window after these changes have
        // settled.
        QTest::qWait(400);
        saveScreenshot(window.grab().toImage(), "shell-status-" + suffix);
        model.setLastError(std::nullopt);
        model.setDeployProgress(std::nullopt);
        model.setDeployState(SettingsModel::DeployState::idle());
    }
}

// The banner with a real file error, told in Chinese: the workspace folder is a
// file, so the change can't be written.
TEST(ShellScreenshotTests, FileErrorBannerInBothAppearances) {
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    std::filesystem::remove_all(workspace.userDir());
    writeFile(workspace.userDir(), "kept");
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        AppState state(Pane::general);
        QMainWindow window;
        window.setCentralWidget(new RootView(model, state));
        window.resize(1080, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model.set(ConfigValue(8), *model.catalog().setting("menu.page_size"));
        ASSERT_TRUE(model.lastError());
        QTest::qWait(400);
        saveScreenshot(window.grab().toImage(),
                       std::string("shell-file-error-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
        // Cleared so that only the dark pass's own failed write can satisfy its assertion.
        model.setLastError(std::nullopt);
    }
}

} // namespace
} // namespace tovi::test
