#include "TOVIPanel/CandidatePanel.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

// A keystroke at the window: show() of a changed state, with the events it
// causes processed (painting included); animations off.
using namespace tovi;

namespace {

void BM_ShowChangingStates(benchmark::State& state) {
    CandidatePanel panel;
    panel.setAnimationsEnabled(false);
    PanelState states[3] = {PanelState::sample(), PanelState::sample(), PanelState::sample()};
    states[1].highlightedIndex = 2;
    states[2].preedit = "zhi neng t";
    states[2].candidates.pop_back();
    int i = 0;
    for (auto _ : state) {
        panel.show(states[i % 3], QRectF(200 + i % 7, 200, 2, 20), CandidatePanel::Transition::none);
        ++i;
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_ShowChangingStates)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
