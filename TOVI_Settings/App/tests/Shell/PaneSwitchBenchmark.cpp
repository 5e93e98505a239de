// Selecting each pane in the settings window's sidebar, from the selection to
// the end of the window's last paint that it causes: the switch counts as
// finished once no paint has followed for 8 ms, and frames painted while an
// animation runs don't count (they belong to the animation, not the switch).
// Refreshes deferred to later turns of the event loop and results of work on
// the thread pool are included when they paint within that time. Runs on a
// deployed workspace with a year of usage statistics and prints one line per
// pane: the median of its switches. Pane ids as arguments measure only those
// panes; a profiler can count just the switches by collecting inside
// `measuredSwitch` (valgrind --tool=callgrind --toggle-collect='*measuredSwitch*').

#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Shell/Sidebar.h"
#include "TOVI_Settings/App/Shell/StartupHeap.h"
#include "TOVI_Settings/App/tests/Usage/UsageFixture.h"
#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVICore/tests/SessionBus.h"

#include <QAbstractEventDispatcher>
#include <QAnimationDriver>
#include <QApplication>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMainWindow>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace tovi;

namespace {

constexpr int switchesPerPane = 5;
constexpr int quietMilliseconds = 8;

// Qt's own animation driver, made visible: whether an animation runs now.
class WatchedAnimationDriver : public QAnimationDriver {
public:
    WatchedAnimationDriver() { install(); }

protected:
    void start() override {
        QAnimationDriver::start();
        ticks_.start(16, Qt::PreciseTimer, this);
    }
    void stop() override {
        ticks_.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == ticks_.timerId()) advance();
    }

private:
    QBasicTimer ticks_;
};

// The application with a clock on the window's paints: the end of each
// paint of `window`, whether an animation was running during it.
class PaintTimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    QWidget* window = nullptr;
    const QAnimationDriver* animations = nullptr;
    QElapsedTimer clock;
    std::function<void(qint64 end, bool animated)> painted;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool watched = painted && receiver == window && event->type() == QEvent::UpdateRequest;
        const bool animated = watched && animations->isRunning();
        const bool result = QApplication::notify(receiver, event);
        if (watched) painted(clock.nsecsElapsed(), animated || animations->isRunning());
        return result;
    }
};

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

// The switch measured, kept out of line so that a profiler can find it: from
// selecting the pane's row in the sidebar to the end of the last paint that
// no other paint followed within the quiet time.
[[gnu::noinline]] double measuredSwitch(PaintTimingApplication& application, Sidebar& sidebar, Pane pane) {
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setTimerType(Qt::PreciseTimer);
    quiet.setInterval(quietMilliseconds);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);

    const qint64 start = application.clock.nsecsElapsed();
    qint64 lastPaint = start;
    application.painted = [&](qint64 end, bool animated) {
        if (animated) return;
        lastPaint = end;
        quiet.start();
    };
    sidebar.selectionModel()->setCurrentIndex(sidebar.model()->index(sidebar.row(pane), 0),
                                              QItemSelectionModel::ClearAndSelect);
    quiet.start();
    loop.exec();
    application.painted = nullptr;
    return static_cast<double>(lastPaint - start) / 1e6;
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
    PaintTimingApplication application(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    // The program's own style and fonts, as the window has them.
    KitStyle::install();
    WatchedAnimationDriver animations;

    test::KitWorkspace workspace(true);
    const UsageStatsStore store(UsageStatsStore::defaultDirectory());
    const test::UsageFixture fixture(store);
    fixture.writeActivity(366);
    for (int back = 0; back < 366; back += 4) fixture.writeWords(back, 25);
    workspace.model->setUsageStats(true);

    AppState state(Pane::about);
    QMainWindow window;
    auto* root = new RootView(*workspace.model, state);
    window.setCentralWidget(root);
    window.resize(1080, 720);
    window.show();
    settle();
    releaseStartupHeap();
    application.window = &window;
    application.animations = &animations;
    application.clock.start();

    const QStringList chosen = application.arguments().mid(1);
    for (const Pane pane : Pane::allCases()) {
        if (!chosen.isEmpty() && !chosen.contains(pane.id())) continue;
        // Each switch comes from another pane: About, or for About the overview.
        const Pane from = pane == Pane::about ? Pane::overview : Pane::about;
        std::vector<double> times;
        for (int i = 0; i < switchesPerPane; ++i) {
            state.setSelection(from);
            settle();
            times.push_back(measuredSwitch(application, *root->sidebar(), pane));
            settle();
        }
        std::printf("switch to %-13s median %5.1f ms (of %d; fastest %.1f, slowest %.1f)\n",
                    pane.id().toUtf8().constData(), median(times), switchesPerPane,
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    return 0;
}
