#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace tovi;

// One refresh of every row of the appearance group after a model write: each
// row reads its value and customised flag from the workspace and updates its
// control. A frame is 16 ms.
static void AppearanceRowsRefresh(benchmark::State& state) {
    test::KitWorkspace workspace(true);
    SettingsModel& model = *workspace.model;
    CardForm form;
    QList<QWidget*> rows;
    for (const auto& setting : model.catalog().settings("appearance")) rows.append(new SettingRow(model, setting));
    form.addSection(QString(), rows);
    form.resize(760, 900);
    form.show();
    QApplication::processEvents();
    state.counters["rows"] = static_cast<double>(rows.size());
    for (auto _ : state) model.setRevision(model.revision() + 1);
}
BENCHMARK(AppearanceRowsRefresh)->Unit(benchmark::kMillisecond);
