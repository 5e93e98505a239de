#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"
#include "TOVI_Settings/Kit/KitStyle.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>

// The settings application's widget tests (the kit's and the views') run
// offscreen unless a platform is chosen, in the Chinese locale, on a private
// session bus, in the kit's style, with the application's user defaults in a temporary folder.
// The desktop settings (reduced motion) come from memory: dconf would tie the
// process to the private bus, and GLib ends a process whose bus goes away.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::testing::InitGoogleTest(&argc, argv);
    tovi::test::PrivateSessionBus bus;
    tovi::test::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    QApplication application(argc, argv);
    tovi::KitStyle::install();
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    return RUN_ALL_TESTS();
}
