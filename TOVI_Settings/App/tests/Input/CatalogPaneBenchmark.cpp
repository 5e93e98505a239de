#include "TOVI_Settings/App/About/AboutView.h"
#include "TOVI_Settings/App/Input/CatalogPane.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"

#include <QPixmap>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tovi;

namespace {

// Building a pane, showing it in the window's detail size and painting its
// first frame, on a deployed workspace: what a click in the sidebar costs.
template <typename Make>
void showPane(benchmark::State& state, Make make) {
    test::KitWorkspace workspace(true);
    SettingsModel& model = *workspace.model;
    for (auto _ : state) {
        std::unique_ptr<QWidget> pane(make(model));
        pane->resize(860, 672);
        pane->show();
        QPixmap frame = pane->grab();
        benchmark::DoNotOptimize(frame);
    }
}

} // namespace

static void CatalogPaneShow(benchmark::State& state) {
    const Pane pane = Pane::allCases()[static_cast<size_t>(state.range(0))];
    state.SetLabel(pane.id().toStdString());
    showPane(state, [pane](SettingsModel& model) { return new CatalogPane(model, pane); });
}
BENCHMARK(CatalogPaneShow)
    ->Arg(Pane::general)
    ->Arg(Pane::switching)
    ->Arg(Pane::spelling)
    ->Arg(Pane::keys)
    ->Unit(benchmark::kMillisecond);

static void AboutShow(benchmark::State& state) {
    showPane(state, [](SettingsModel& model) { return new AboutView(model); });
}
BENCHMARK(AboutShow)->Unit(benchmark::kMillisecond);
