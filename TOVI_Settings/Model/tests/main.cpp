#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSettings>

#include <gtest/gtest.h>

// The model's tests run under a QCoreApplication on a private session bus of
// their own, with the application's user defaults in a temporary folder.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tovi::test::PrivateSessionBus bus;
    tovi::test::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    QCoreApplication app(argc, argv);
    // Qt's session connection is made once, on first use: made here, it stays
    // on this bus when a test starts a desktop session with a bus of its own.
    QDBusConnection::sessionBus();
    return RUN_ALL_TESTS();
}
