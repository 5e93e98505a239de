#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"

#include <QCoreApplication>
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
    return RUN_ALL_TESTS();
}
