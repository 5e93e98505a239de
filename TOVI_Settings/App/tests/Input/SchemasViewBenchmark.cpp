#include "TOVI_Settings/App/Input/SchemasView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace tovi;

// One refresh of the schemas pane after a model write, on the Debian data:
// the stored list and every schema file of both folders read, both sections
// rebuilt. A frame is 16 ms.
static void SchemasRefresh(benchmark::State& state) {
    test::ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    model.setEnabledSchemas({"luna_pinyin_simp", "double_pinyin_flypy", "luna_pinyin"});
    SchemasView view(model);
    view.resize(860, 680);
    view.show();
    QApplication::processEvents();
    state.counters["schemas"] = static_cast<double>(SchemaDiscovery::available(model.paths()).size());
    for (auto _ : state) {
        model.setRevision(model.revision() + 1);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(SchemasRefresh)->Unit(benchmark::kMillisecond);
