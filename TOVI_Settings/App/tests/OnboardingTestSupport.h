#pragma once

#include "TOVI_Settings/App/AppState.h"
#include "TOVI_Settings/App/LaunchOptions.h"
#include "TOVI_Settings/App/OnboardingHost.h"
#include "TOVI_Settings/App/OnboardingState.h"
#include "TOVI_Settings/App/OnboardingView.h"
#include "TOVI_Settings/App/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include <QMainWindow>
#include <QSettings>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace tovi::test {

// Waits up to five seconds for the condition; QTRY_* only return from the test.
inline bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

inline ::testing::AssertionResult waitForSize(const std::function<QSize()>& actual, QSize size) {
    if (waitFor([&] { return actual() == size; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual().width() << " × " << actual().height() << ", not "
                                         << size.width() << " × " << size.height();
}
inline ::testing::AssertionResult waitForSize(const QWidget& window, QSize size) {
    return waitForSize([&] { return window.size(); }, size);
}
// The assistant sizes the window's frame, which the offscreen platform draws
// 2 wide around the window.
inline ::testing::AssertionResult waitForFrame(const QWidget& window, QSize size) {
    return waitForSize([&] { return window.frameGeometry().size(); }, size);
}

// The assistant's tests: a real model on a temporary workspace, an input
// source registry of their own, no launch options and no completion flag.
class OnboardingTest : public ::testing::Test {
protected:
    OnboardingTest() { LaunchOptions::setArgumentsForTesting(QStringList{QStringLiteral("TOVI Settings")}); }
    ~OnboardingTest() override {
        LaunchOptions::setArgumentsForTesting(std::nullopt);
        QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).remove(OnboardingHost::completedKey);
    }

    // The Simplified-Chinese source registered, enabled or not; nothing removes it.
    void registerSource(std::optional<bool> enabled) {
        std::filesystem::remove(sourcesFile);
        if (!enabled) return;
        writeFile(sourcesFile, std::string(R"({"sources": [{"id": "app.brelt.inputmethod.tovi.hans", )") +
                                   R"("bundleID": "app.brelt.inputmethod.tovi", "bundlePath": "/x", "enabled": )" +
                                   (*enabled ? "true" : "false") + "}]}");
    }

    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    std::filesystem::path sourcesFile = workspace.home() / "input-sources.json";
    ScopedEnv registry{"TOVI_INPUT_SOURCES_FILE", sourcesFile.string()};
};

// The settings window as the application builds it: the content under the
// assistant's host, 1080 × 720.
class HostWindow {
public:
    explicit HostWindow(SettingsModel& model, Pane pane = Pane::overview)
        : state(pane), root(new RootView(model, state)), host(new OnboardingHost(model, state, root)) {
        window.setCentralWidget(host);
        window.resize(1080, 720);
        window.show();
    }

    AppState state;
    QMainWindow window;
    RootView* root;
    OnboardingHost* host;
};

} // namespace tovi::test
