/*
 * Measures what the view costs when it takes in a state, works out its size and paints itself. The
 * loops swap between two prepared states, because the view skips layout when it is handed a state
 * equal to the one it has. One loop stops after measuring; the others go on to render into an
 * image. The benchmarks create widgets, so the main function builds the application object before
 * it runs them.
 */
#include "TOVIPanel/CandidateView.h"
#include "TOVIPanel/tests/PanelBenchmarkStates.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

// A keystroke's work in the view: a new state, its size, a full repaint.
using namespace tovi;

namespace {

PanelState sampleVariant(int i) {
    PanelState state = PanelState::sample();
    state.highlightedIndex = i % 5;
    return state;
}

PanelState gridVariant(int i) {
    QuickMenu::Symbols::Category tab{"grid", "符号", std::nullopt, {}};
    // 45 one-character items, from U+2190 to U+21BC, are more than the 30 cells the board shows at
    // once.
    for (int k = 0; k < 45; ++k) tab.items.push_back(QString(QChar(0x2190 + k)).toStdString());
    QuickMenu::Board board(QuickMenu::Board::Style::grid, {tab, tab});
    board.highlighted = i % 30;
    return PanelState(board);
}

void run(benchmark::State& state, PanelState (*variant)(int)) {
    CandidateView view;
    // The fallback theme keeps the preedit inline, so without this the sample would be drawn
    // without its header line.
    view.setForcePreedit(true);
    const PanelState states[] = {variant(0), variant(1)};
    QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        view.setState(states[i++ % 2]);
        const QSizeF size = view.fittingContentSize();
        // The image is reused, so the last frame's pixels must go before translucent ones are
        // blended on.
        image.fill(Qt::transparent);
        // The fractional size is rounded up so that the last partly covered row and column are
        // painted too.
        view.render(&image, QPoint(), QRegion(0, 0, static_cast<int>(std::ceil(size.width())),
                                             static_cast<int>(std::ceil(size.height()))));
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_Sample(benchmark::State& state) { run(state, sampleVariant); }
void BM_GridBoard30Cells(benchmark::State& state) { run(state, gridVariant); }

} // namespace

void BM_GridBoardLayoutOnly(benchmark::State& state) {
    CandidateView view;
    const PanelState states[] = {gridVariant(0), gridVariant(1)};
    int i = 0;
    for (auto _ : state) {
        view.setState(states[i++ % 2]);
        benchmark::DoNotOptimize(view.fittingContentSize());
    }
}
BENCHMARK(BM_GridBoardLayoutOnly)->Unit(benchmark::kMicrosecond);

// A page of 10,000 candidates in the limits a 1920 × 1080 screen gives: its
// size, and a repaint of the whole content.
void BM_TenThousandCandidates(benchmark::State& state) {
    CandidateView view;
    PanelTheme theme = PanelTheme::fallback();
    theme.layout = PanelTheme::Layout::stacked;
    view.setTheme(theme);
    // The two limits are 60% and 90% of 1920.
    view.setMaxContentWidth(1152);
    view.setMaxRowWidth(1728);
    const PanelState states[] = {bench::bigPage(10000, 0, PanelState::Presentation::candidates),
                                 bench::bigPage(10000, 1, PanelState::Presentation::candidates)};
    int i = 0;
    for (auto _ : state) {
        view.setState(states[i++ % 2]);
        const QSizeF size = view.fittingContentSize();
        // The image takes its size from the layout, so it is made inside the loop and its
        // allocation counts in the time.
        QImage image(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    bench::reportPeakMemory(state);
}
BENCHMARK(BM_TenThousandCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridBoard30Cells)->Unit(benchmark::kMicrosecond);

// The platform is set before QApplication reads it, and the 0 keeps a value the caller has already
// exported.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
