#include "TOVI_Settings/App/Appearance/AppearanceView.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVICore/tests/SessionBus.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace tovi;

// The appearance pane built, shown and painted once on a deployed workspace
// with the shipped colour schemes; aim ≤ 100 ms.
static void AppearanceBuildAndShow(benchmark::State& state) {
    test::KitWorkspace workspace(true);
    for (auto _ : state) {
        AppearanceView pane(*workspace.model);
        pane.resize(860, 672);
        pane.show();
        QPixmap frame = pane.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(AppearanceBuildAndShow)->Unit(benchmark::kMillisecond);

// One refresh of the whole pane after a model write: the preview, the
// gallery's tiles, the setting rows and the menu switch; aim ≤ 50 ms.
static void AppearanceRevisionRefresh(benchmark::State& state) {
    test::KitWorkspace workspace(true);
    SettingsModel& model = *workspace.model;
    AppearanceView pane(model);
    pane.resize(860, 672);
    pane.show();
    QApplication::processEvents();
    for (auto _ : state) {
        model.setRevision(model.revision() + 1);
        QApplication::processEvents();
    }
}
BENCHMARK(AppearanceRevisionRefresh)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::PrivateSessionBus bus;
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
