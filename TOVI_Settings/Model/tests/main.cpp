#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSettings>
#include <QThreadPool>

#include <gtest/gtest.h>

// The model's tests run under a QCoreApplication on a private session bus of
// their own, with the application's user defaults in a temporary folder.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tovi::test::PrivateSessionBus bus;
    tovi::test::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    QCoreApplication app(argc, argv);
    // The model detects frameworks, reads statistics and talks to services on
    // the global pool; a test's environment change waits until they are done.
    tovi::test::beforeEnvironmentChange() = [] { QThreadPool::globalInstance()->waitForDone(); };
    // Qt's session connection is made once, on first use: made here, it stays
    // on this bus when a test starts a desktop session with a bus of its own.
    QDBusConnection::sessionBus();
    const int result = RUN_ALL_TESTS();
    // The pool ends with the application; the session bus is restored after it.
    tovi::test::beforeEnvironmentChange() = nullptr;
    return result;
}
