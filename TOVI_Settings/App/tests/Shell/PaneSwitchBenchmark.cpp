// Selecting each pane in the settings window, from the selection change to
// the last paint it causes (refreshes deferred to the next turn of the event
// loop and work finished on the thread pool included), on a deployed
// workspace with a year of usage statistics. Prints one line per pane: the
// median of its switches. Pane ids as arguments measure only those panes; a
// profiler can count just the switches by collecting inside `measuredSwitch`
// (valgrind --tool=callgrind --toggle-collect='*measuredSwitch*').

#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Shell/StartupHeap.h"
#include "TOVI_Settings/App/tests/Usage/UsageFixture.h"
#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVICore/tests/SessionBus.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QMainWindow>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tovi;

namespace {

constexpr int switchesPerPane = 9;

// Runs the event loop until nothing is left to do: posted events, zero
// timers, the paints they request, and results of work on the thread pool.
void settle() {
    auto* dispatcher = QCoreApplication::eventDispatcher();
    for (;;) {
        while (dispatcher->processEvents(QEventLoop::AllEvents)) {
        }
        if (QThreadPool::globalInstance()->activeThreadCount() == 0) return;
        QThreadPool::globalInstance()->waitForDone();
    }
}

// The switch measured, kept out of line so that a profiler can find it.
[[gnu::noinline]] double measuredSwitch(AppState& state, Pane pane) {
    QElapsedTimer timer;
    timer.start();
    state.setSelection(pane);
    settle();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The program's heap, as it has it after its first frame.
    reserveStartupHeap();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::PrivateSessionBus bus;
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    // The program's own style and fonts, as the window has them.
    KitStyle::install();

    test::KitWorkspace workspace(true);
    const UsageStatsStore store(UsageStatsStore::defaultDirectory());
    const test::UsageFixture fixture(store);
    fixture.writeActivity(366);
    for (int back = 0; back < 366; back += 4) fixture.writeWords(back, 25);
    workspace.model->setUsageStats(true);

    AppState state(Pane::about);
    QMainWindow window;
    window.setCentralWidget(new RootView(*workspace.model, state));
    window.resize(1080, 720);
    window.show();
    settle();
    releaseStartupHeap();

    const QStringList chosen = application.arguments().mid(1);
    for (const Pane pane : Pane::allCases()) {
        if (!chosen.isEmpty() && !chosen.contains(pane.id())) continue;
        // Each switch comes from another pane: About, or for About the overview.
        const Pane from = pane == Pane::about ? Pane::overview : Pane::about;
        std::vector<double> times;
        for (int i = 0; i < switchesPerPane; ++i) {
            state.setSelection(from);
            settle();
            times.push_back(measuredSwitch(state, pane));
        }
        std::printf("switch to %-13s median %5.1f ms (of %d; fastest %.1f, slowest %.1f)\n",
                    pane.id().toUtf8().constData(), median(times), switchesPerPane,
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    return 0;
}
