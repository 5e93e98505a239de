#include <QApplication>
#include <QLocale>
#include <cstdlib>
#include <gtest/gtest.h>

// The kit's tests run offscreen unless a platform is chosen, in the Chinese locale.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
