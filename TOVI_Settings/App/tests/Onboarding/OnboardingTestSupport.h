#pragma once

#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Onboarding/OnboardingHost.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVI_Settings/Kit/tests/Waits.h"
#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/tests/BundleFixture.h"
#include "tovi/tests/ToviProcess.h"

#include <QMainWindow>
#include <QSettings>
#include <QTest>

#include <sstream>

#include <gtest/gtest.h>

namespace tovi::test {

// The assistant sizes the window's frame, which the offscreen platform draws
// 2 wide around the window.
inline QSize frameSize(const QWidget& window) { return window.frameGeometry().size(); }

// The assistant's tests: a real model on a temporary workspace, no launch
// options and no completion flag.
class OnboardingTest : public ::testing::Test {
protected:
    OnboardingTest() { LaunchOptions::setArgumentsForTesting(QStringList{QStringLiteral("TOVI Settings")}); }
    ~OnboardingTest() override {
        LaunchOptions::setArgumentsForTesting(std::nullopt);
        QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).remove(OnboardingHost::completedKey);
    }

    // Fcitx 5 runs with its RIME engine enabled or not; nothing: it doesn't run.
    void runFcitx(std::optional<bool> engineEnabled) {
        using State = FrontendStatus::State;
        detectFrontendAs(model, !engineEnabled ? State::notRunning
                                               : *engineEnabled ? State::engineEnabled : State::engineDisabled);
    }

    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
};

// The settings window as the application builds it: the content under the
// assistant's host, 1080 × 720.
class HostWindow {
public:
    explicit HostWindow(SettingsModel& model, Pane pane = Pane::overview)
        : state(pane),
          root(new RootView(model, state)),
          host(new OnboardingHost(model, state, LaunchOptions::processArguments(), root)) {
        window.setCentralWidget(host);
        window.resize(1080, 720);
        window.show();
    }

    AppState state;
    QMainWindow window;
    RootView* root;
    OnboardingHost* host;
};

// A deployed workspace under a temporary HOME that holds the input method's
// bundle, whose tool logs each run and then runs the built tool: the model
// imports and deploys through it. Automatic deploys start paused.
class AssistantWorkspace {
public:
    AssistantWorkspace()
        : homeEnv_("HOME", home_.path().string()),
          userEnv_("TOVI_USER_DIR", userDir().string()),
          sharedEnv_("TOVI_SHARED_DIR", sharedSupport().string()),
          statsEnv_("TOVI_STATS_DIR", (home_ / "Stats").string()),
          dataDirsEnv_("XDG_DATA_DIRS", (home_ / "share").string()) {
        const std::filesystem::path bundle = TOVIInstallations::userURL(home_.path());
        writeBundle(bundle,
                    {{"CFBundleIdentifier", std::string("app.brelt.inputmethod.tovi")},
                     {"CFBundleVersion", std::string("1")},
                     {"TOVIReleaseVersion", std::string("0.1.12")}},
                    PlistFormat::xml);
        std::filesystem::create_directory_symlink(sharedSupport(), bundle / "Contents/SharedSupport");
        const std::filesystem::path tool = bundle / "Contents/Helpers/tovi";
        writeFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + toolLog().string() + "'\nexec '" TOVI_TEST_TOOL
                            "' \"$@\"\n");
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        if (runTovi("deploy " + workspaceArguments(userDir())).status != 0) throw std::runtime_error("deploy failed");
        model = std::make_unique<SettingsModel>();
        model->pauseAutoDeploy();
    }

    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path userDir() const { return home_ / "Rime"; }
    std::filesystem::path toolLog() const { return home_ / "tool.log"; }
    // The subcommand of each run of the bundle's tool so far.
    std::vector<std::string> toolRuns() const {
        std::vector<std::string> runs;
        std::istringstream lines(readFile(toolLog()));
        for (std::string line; std::getline(lines, line);) runs.push_back(line);
        return runs;
    }
    std::string toolGet(const std::string& id) const {
        return runTovi("get " + id + " " + workspaceArguments(userDir())).out;
    }

private:
    TempDir home_;
    ScopedEnv homeEnv_;
    ScopedEnv userEnv_;
    ScopedEnv sharedEnv_;
    ScopedEnv statsEnv_;
    // The application scan sees only the applications a test installs, not the machine's.
    ScopedEnv dataDirsEnv_;

public:
    std::unique_ptr<SettingsModel> model;
};

// IBus's RIME folder, "~/.config/ibus/rime", holding the user's own setup.
inline std::filesystem::path ibusRimeFolder(const std::filesystem::path& home) {
    const std::filesystem::path folder = home / ".config/ibus/rime";
    writeFile(folder / "default.custom.yaml", "patch:\n  schema_list:\n    - schema: luna_pinyin\n");
    writeFile(folder / "custom_phrase.txt", "# Rime table\n鼠须管\tsqm\t100\n");
    return folder;
}

} // namespace tovi::test
