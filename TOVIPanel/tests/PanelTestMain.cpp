#include <QApplication>
#include <QLocale>
#include <cstdlib>
#include <gtest/gtest.h>

// The panel's widget tests run offscreen unless a platform is chosen.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
