// The application as a new user starts it, and as a user of an earlier
// version starts it: what it keeps where, and what it says about it.

#include "TOVI_Settings/App/Onboarding/OnboardingHost.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Overview/ImportSheet.h"
#include "TOVI_Settings/App/Shared/ErrorBanner.h"
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Shell/TOVISettingsApp.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/Waits.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/UserDefaults.h"
#include "TOVICore/Maintenance/OldPlaces.h"
#include "TOVICore/Support/BaseDirectories.h"

#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;

// A new user's home with the input method installed in it (its per-user
// place) and Fcitx 5 installed on the machine, its RIME folder holding what
// its engine wrote: the settings application's default workspace is that
// folder.
class FreshHome : public ::testing::Test {
protected:
    void SetUp() override {
        home.installBundle();
        writeFile(home.path() / "share/fcitx5/addon/rime.conf", "[Addon]\nName=Rime\nCategory=InputMethod\n");
        writeFile(home.path() / ".local/share/fcitx5/rime/installation.yaml", "installation_id: \"abc\"\n");
        writeFile(home.path() / ".local/share/fcitx5/rime/custom_phrase.txt", "你好\tnh\t1\n");
        LaunchOptions::setArgumentsForTesting(QStringList{QStringLiteral("TOVI Settings")});
    }
    void TearDown() override { LaunchOptions::setArgumentsForTesting(std::nullopt); }

    // Runs one deploy behind whatever the model has queued, and stops the
    // automatic ones, so that no run of the tool outlives the application.
    static void settle(SettingsModel& model) {
        const QFuture<void> deploy = model.deploy(false);
        WAIT_LONG(deploy.isFinished());
        model.pauseAutoDeploy();
    }

    SettingsHome home;
    ScopedEnv configHome{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv cacheHome{"XDG_CACHE_HOME", std::nullopt};
    ScopedEnv credentials{"TOVI_CREDENTIALS_FILE", std::nullopt};
};

// Every step of the first-run assistant, every pane and the import sheet,
// with the deploys they bring: TOVI's files go to the XDG base directories,
// none to ~/Library.
TEST_F(FreshHome, NoPaneOrAssistantStepMakesALibraryFolder) {
    {
        TOVISettingsApp app;
        SettingsModel& model = app.model();
        app.window().resize(1080, 720);
        app.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
        EXPECT_EQ(model.paths().userDataDir, home.path() / ".local/share/fcitx5/rime");

        ASSERT_TRUE(app.onboardingHost().showsAssistant());
        for (int step = 0; step <= OnboardingView::lastStep; ++step) {
            app.onboardingHost().state().setStep(static_cast<OnboardingView::Step>(step));
            QTest::qWait(400);  // the step's entrance and what it loads
        }
        app.onboardingHost().finish();
        for (const Pane pane : Pane::allCases()) {
            app.state().setSelection(pane);
            QTest::qWait(150);
        }
        QPointer<ImportSheet> sheet = new ImportSheet(model, fs::path(), &app.window());
        sheet->open();
        QTest::qWait(300);
        sheet->reject();
        delete sheet;
        settle(model);
        EXPECT_EQ(model.deployState().kind, SettingsModel::DeployState::Kind::succeeded) << model.lastError().value_or("");
    }
    EXPECT_FALSE(fs::exists(home.path() / "Library"));
    EXPECT_FALSE(fs::exists(home.path() / ".local/share/fcitx5/Backups"));
    EXPECT_TRUE(fs::is_directory(home.path() / ".local/share/tovi/backups"));  // the folder's archive before the first write
}

// A user of an earlier version: statistics, the API-key file and the logs in
// the old places, a file of the same name already in the new one. The first
// start moves everything, keeps both files of that name and says so in the
// banner; the next start finds nothing to move and says nothing.
TEST_F(FreshHome, TheFirstStartMovesTheOldPlacesAndTellsOnce) {
    const fs::path library = home.path() / "Library";
    std::string notice;
    writeFile(library / "Application Support/TOVI/Stats/2025-01-02.json", "{\"old\": true}");
    writeFile(library / "Application Support/TOVI/credentials.json", "{}");
    writeFile(library / "Logs/TOVI/rime.tovi.INFO", "old log\n");
    writeFile(BaseDirectories::toviData() / "stats/2025-01-02.json", "{\"new\": true}");
    UserDefaults::standard().setBool(OnboardingHost::completedKey, true);  // the assistant was done then
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const bool first = appearance == Theme::Appearance::light;
        TOVISettingsApp app;
        if (!first) app.model().setLastError(notice);  // as the first start showed it
        app.window().resize(1080, 720);
        app.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
        if (first) {
            notice = app.model().lastError().value_or("");
            EXPECT_NE(notice.find("两份都保留了"), std::string::npos) << notice;
            EXPECT_EQ(notice.find("Library"), std::string::npos) << notice;
        }
        const ErrorBanner* banner = app.rootView().errorBanner();
        WAIT_EQ(banner->presence(), 1.0);
        // At the window's default size and at its minimum, the notice stands whole in the banner.
        for (const QSize size : {QSize(1080, 720), QSize(1, 1)}) {
            app.window().resize(size);
            QTest::qWait(50);
            EXPECT_EQ(banner->shownText().remove(QLatin1Char('\n')), QString::fromStdString(notice))
                << banner->shownText().toStdString();
            saveScreenshot(app.window().grab().toImage(), std::string("move-notice-") +
                                                              (size.width() > 1 ? "default-" : "minimum-") +
                                                              (first ? "light" : "dark"));
        }
        settle(app.model());
    }
    EXPECT_FALSE(fs::exists(library));
    EXPECT_EQ(readFile(BaseDirectories::toviData() / "stats/2025-01-02.json"), "{\"new\": true}");
    EXPECT_EQ(readFile(OldPlaces::keptAsideFolder() / "Library/Application Support/TOVI/Stats/2025-01-02.json"),
              "{\"old\": true}");
    EXPECT_TRUE(fs::exists(BaseDirectories::toviData() / "credentials.json"));
    EXPECT_EQ(readFile(BaseDirectories::toviLogs() / "rime.tovi.INFO"), "old log\n");
    {
        TOVISettingsApp app;
        EXPECT_EQ(app.model().lastError(), std::nullopt);  // the dark start above found nothing to move either
        settle(app.model());
    }
}

} // namespace
} // namespace tovi::test
