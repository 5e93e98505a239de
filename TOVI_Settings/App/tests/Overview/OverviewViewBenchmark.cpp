#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Overview/OverviewView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include "tovi/tests/ToviProcess.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace tovi;

namespace {

// A deployed workspace with three schemas enabled and its model.
struct DeployedWorkspace {
    DeployedWorkspace() {
        workspace.installBundle();
        workspace.model().setEnabledSchemas({"luna_pinyin", "double_pinyin_flypy", "pinyin_simp"});
        if (test::runTovi("deploy " + test::workspaceArguments(workspace.userDir())).status != 0)
            throw std::runtime_error("deploy failed");
    }
    test::ModelWorkspace workspace;
};

} // namespace

// The overview built and shown on a deployed workspace; aim ≤ 50 ms.
static void OverviewBuildAndShow(benchmark::State& state) {
    DeployedWorkspace deployed;
    AppState appState(Pane::overview);
    for (auto _ : state) {
        OverviewView pane(deployed.workspace.model(), appState);
        pane.resize(900, 800);
        pane.show();
        QApplication::processEvents();
    }
}
BENCHMARK(OverviewBuildAndShow)->Unit(benchmark::kMillisecond);

// One refresh of the shown pane after a model write; a frame is 16 ms.
static void OverviewRefresh(benchmark::State& state) {
    DeployedWorkspace deployed;
    AppState appState(Pane::overview);
    OverviewView pane(deployed.workspace.model(), appState);
    pane.resize(900, 800);
    pane.show();
    QApplication::processEvents();
    for (auto _ : state) {
        pane.refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(OverviewRefresh)->Unit(benchmark::kMillisecond);
