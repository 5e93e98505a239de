#include "TOVICore/tests/SessionBus.h"

#include <QApplication>
#include <QLocale>
#include <benchmark/benchmark.h>
#include <cstdlib>

// The settings application's benchmarks (the kit's and the views') run
// offscreen unless a platform is chosen, in the Chinese locale, on a private
// session bus.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tovi::test::PrivateSessionBus bus;
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
