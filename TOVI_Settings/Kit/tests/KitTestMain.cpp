#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"
#include "TOVI_Settings/Kit/ButtonAccessibility.h"
#include "TOVI_Settings/Kit/KitStyle.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QThreadPool>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <gtest/gtest.h>

namespace {

// Every test starts from empty user defaults and leaves no window behind, so
// that the tests pass in one process in any order. A window left behind is
// reported under the test's name and fails the program.
class CleanSlate : public ::testing::EmptyTestEventListener {
public:
    bool leftWindows() const { return !reported_.empty(); }

private:
    void OnTestStart(const ::testing::TestInfo&) override {
        QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).clear();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->parent() || !reported_.insert(window).second) continue;
            std::fprintf(stderr, "%s.%s left a window behind: %s \"%s\"\n", test.test_suite_name(), test.name(),
                         window->metaObject()->className(), qPrintable(window->objectName()));
        }
    }

    std::set<QWidget*> reported_;
};

} // namespace

// The settings application's widget tests (the kit's and the views') run
// offscreen unless a platform is chosen, in the Chinese locale, on a private
// session bus, in the kit's style, in a temporary home folder (the caller's
// product variables unset, so no test reaches the user's own workspace,
// statistics or key), with the application's user defaults and runtime
// folder in temporary folders. A program built with TOVI_TEST_SCREEN_CONFIG always runs on an
// offscreen screen of that configuration, however it is started.
// The desktop settings (reduced motion) come from memory: dconf would tie the
// process to the private bus, and GLib ends a process whose bus goes away.
int main(int argc, char** argv) {
#ifdef TOVI_TEST_SCREEN_CONFIG
    ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TOVI_TEST_SCREEN_CONFIG, 1);
#else
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    for (const char* name : {"TOVI_USER_DIR", "TOVI_SHARED_DIR", "TOVI_STATS_DIR", "TOVI_CREDENTIALS_FILE",
                             "TOVI_UPDATE_PUBLIC_KEY",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    tovi::test::TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    // Qt's runtime folder (else "runtime-<user>" in the machine's temporary folder, left there).
    tovi::test::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    tovi::test::PrivateSessionBus bus;
    tovi::test::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    QApplication application(argc, argv);
    // The model detects frameworks, reads statistics and talks to services on
    // the global pool; a test's environment change waits until they are done.
    tovi::test::beforeEnvironmentChange() = [] { QThreadPool::globalInstance()->waitForDone(); };
    tovi::KitStyle::install();
    tovi::installButtonAccessibility();
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    auto* cleanSlate = new CleanSlate;
    ::testing::UnitTest::GetInstance()->listeners().Append(cleanSlate);
    const int result = RUN_ALL_TESTS();
    // The pool ends with the application; the session bus is restored after it.
    tovi::test::beforeEnvironmentChange() = nullptr;
    return result != 0 || cleanSlate->leftWindows() ? 1 : 0;
}
