#include "TOVI_Settings/App/Usage/UsageStatsView.h"
#include "TOVI_Settings/App/tests/Usage/UsageFixture.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace tovi;

// The usage pane built and shown over a year of activity records and 92 word
// files, recording on; every showing reads the report anew. Aim ≤ 50 ms.
static void UsagePaneBuildAndShow(benchmark::State& state) {
    test::TempDir statsDir;
    test::ScopedEnv statsEnv("TOVI_STATS_DIR", statsDir.path().string());
    test::ModelWorkspace workspace;
    const UsageStatsStore store(statsDir.path());
    const test::UsageFixture fixture(store);
    fixture.writeActivity(371);
    for (int back = 0; back < 92; ++back) fixture.writeWords(back, 25);
    workspace.model().setUsageStats(true);
    for (auto _ : state) {
        UsageStatsView pane(workspace.model());
        pane.resize(900, 800);
        pane.show();
        QApplication::processEvents();
    }
}
BENCHMARK(UsagePaneBuildAndShow)->Unit(benchmark::kMillisecond);

// Of that, the core's activity report over the same records.
static void UsageReportAlone(benchmark::State& state) {
    test::TempDir statsDir;
    const UsageStatsStore store(statsDir.path());
    test::UsageFixture(store).writeActivity(371);
    const Calendar calendar = Calendar::current();
    for (auto _ : state) benchmark::DoNotOptimize(store.report(std::chrono::system_clock::now(), calendar));
}
BENCHMARK(UsageReportAlone)->Unit(benchmark::kMillisecond);
