/*
 * Times how long the candidate panel takes to show a changed state, for ordinary, very large and
 * animated contents. Each benchmark builds its states before the timed loop and cycles through
 * them, so that successive show() calls get different content. All but the first go through
 * showInTurn(), which also reports peak memory. main() creates the QApplication before any
 * benchmark runs, because widgets can't exist without one.
 */
#include "TOVIPanel/CandidatePanel.h"
#include "TOVIPanel/tests/PanelBenchmarkStates.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

// A keystroke at the window: show() of a changed state, with the events it
// causes processed (painting included); animations off. Run one benchmark per
// process (--benchmark_filter) to read its own peak memory.
using namespace tovi;

namespace {

void BM_ShowChangingStates(benchmark::State& state) {
    CandidatePanel panel;
    panel.setAnimationsEnabled(false);
    // The second state differs from the first in its highlight, the third in its preedit and by
    // one candidate fewer.
    PanelState states[3] = {PanelState::sample(), PanelState::sample(), PanelState::sample()};
    states[1].highlightedIndex = 2;
    states[2].preedit = "zhi neng t";
    states[2].candidates.pop_back();
    int i = 0;
    for (auto _ : state) {
        // The anchor moves too, over x from 200 to 206. As 3 and 7 share no factor, a pair of
        // state and position returns only after 21 rounds.
        panel.show(states[i % 3], QRectF(200 + i % 7, 200, 2, 20), CandidatePanel::Transition::none);
        ++i;
        QApplication::processEvents();
    }
}

// Shows two states in turn, as keystrokes do.
void showInTurn(benchmark::State& state, const PanelTheme& theme, const PanelState (&states)[2],
                CandidatePanel::Transition transition = CandidatePanel::Transition::none) {
    CandidatePanel panel;
    // Asking for a transition is what turns animations on, so the other callers measure plain
    // redraws.
    panel.setAnimationsEnabled(transition != CandidatePanel::Transition::none);
    panel.setTheme(theme);
    int i = 0;
    for (auto _ : state) {
        panel.show(states[i % 2], QRectF(200, 200, 2, 20), transition);
        ++i;
        QApplication::processEvents();
    }
    bench::reportPeakMemory(state);
}

void BM_ShowTenThousandCandidates(benchmark::State& state) {
    // fallback() returns a shared constant, so the theme is copied before its layout is changed.
    PanelTheme theme = PanelTheme::fallback();
    theme.layout = PanelTheme::Layout::stacked;
    const PanelState states[2] = {bench::bigPage(10000, 0, PanelState::Presentation::candidates),
                                  bench::bigPage(10000, 1, PanelState::Presentation::candidates)};
    showInTurn(state, theme, states);
}

void BM_ShowTenThousandCandidatesInARow(benchmark::State& state) {
    const PanelState states[2] = {bench::bigPage(10000, 0, PanelState::Presentation::row),
                                  bench::bigPage(10000, 1, PanelState::Presentation::row)};
    showInTurn(state, PanelTheme::fallback(), states);
}

void BM_ShowLongPreedit(benchmark::State& state) {
    PanelTheme theme = PanelTheme::fallback();
    theme.inlinePreedit = false;
    const PanelState states[2] = {bench::longPreedit(500, 0), bench::longPreedit(500, 1)};
    showInTurn(state, theme, states);
}

void BM_ShowHugeTheme(benchmark::State& state) {
    const PanelState states[2] = {PanelState::sample(), bench::longPreedit(3, 1)};
    showInTurn(state, bench::hugeTheme(), states);
}

// Every keystroke pushes: the window cross-fades from the content before it.
void BM_ShowWithTransitions(benchmark::State& state) {
    PanelTheme theme = PanelTheme::fallback();
    theme.layout = PanelTheme::Layout::stacked;
    const PanelState states[2] = {bench::bigPage(60, 0, PanelState::Presentation::candidates),
                                  bench::bigPage(60, 1, PanelState::Presentation::candidates)};
    showInTurn(state, theme, states, CandidatePanel::Transition::push);
}

} // namespace

// The units only set how results are printed: milliseconds for the ten thousand candidates,
// microseconds for the rest.
BENCHMARK(BM_ShowChangingStates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowTenThousandCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowTenThousandCandidatesInARow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLongPreedit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowHugeTheme)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowWithTransitions)->Unit(benchmark::kMicrosecond);

// The platform is chosen when QApplication is constructed, so the variable has to be set before.
// The final 0 keeps a value already in the environment, which allows a run on a real display.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
