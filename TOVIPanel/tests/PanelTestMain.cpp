#include "TOVICore/tests/TestSupport.h"

#include <QApplication>
#include <QLocale>
#include <cstdlib>
#include <gtest/gtest.h>

// The panel's widget tests run offscreen unless a platform is chosen, with
// Qt's runtime folder in a temporary folder of their own (else it is left as
// "runtime-<user>" in the machine's temporary folder).
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tovi::test::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
