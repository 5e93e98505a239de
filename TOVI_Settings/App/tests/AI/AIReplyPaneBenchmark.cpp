// Showing large but well-formed replies in the AI pane, against a loopback
// chat service: the time the UI thread is busy from the moment the reply is
// back (the request done on the thread pool) to the last paint it causes.
// Prints one line per reply: 20,000 changes the catalogue doesn't have, a
// 1.6 MB explanation, 6,000 extracted terms; and the showing of the
// explanation's tooltip.

#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include "TOVIAI/tests/ChatService.h"
#include "TOVICore/tests/SessionBus.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSettings>
#include <QThreadPool>
#include <QToolTip>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace tovi;
using nlohmann::json;

namespace {

// Runs the event loop until nothing is left to do: posted events, zero
// timers, the paints they request, and results of work on the thread pool.
void settle() {
    auto* dispatcher = QCoreApplication::eventDispatcher();
    for (;;) {
        while (dispatcher->processEvents(QEventLoop::AllEvents)) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (QThreadPool::globalInstance()->activeThreadCount() == 0) return;
        QThreadPool::globalInstance()->waitForDone();
    }
}

std::string changesReply(int count) {
    json changes = json::array();
    for (int i = 0; i < count; ++i) changes.push_back({{"id", "no.such.setting." + std::to_string(i)}, {"value", i}});
    return json{{"changes", changes}, {"explanation", "目录里没有这些设置。"}}.dump();
}

std::string explanationReply(size_t bytes) {
    std::string explanation;
    while (explanation.size() < bytes) explanation += "候选改成 7 个；其余的设置目录里都没有，所以没有改动。";
    return json{{"changes", json::array({{{"id", "menu.page_size"}, {"value", 7}}})}, {"explanation", explanation}}.dump();
}

std::string termsReply(int count) {
    json terms = json::array();
    for (int i = 0; i < count; ++i) terms.push_back({{"text", "新词" + std::to_string(i)}, {"note", "产品"}});
    return terms.dump();
}

// The UI thread's time to show the reply of the request `start` makes: in
// all, and its longest turn of the event loop (the longest the window can't
// answer). The median of a few runs (five, or the number given as the
// program's argument).
struct Showing {
    double total = 0;
    double longestTurn = 0;
};

Showing showingOnce(const std::function<void()>& start) {
    start();
    QThreadPool::globalInstance()->waitForDone();
    Showing figures;
    auto* dispatcher = QCoreApplication::eventDispatcher();
    for (bool worked = true; worked;) {
        QElapsedTimer turn;
        turn.start();
        worked = dispatcher->processEvents(QEventLoop::AllEvents);
        const double milliseconds = turn.nsecsElapsed() / 1e6;
        figures.total += milliseconds;
        figures.longestTurn = std::max(figures.longestTurn, milliseconds);
    }
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runs = 5;

void measure(const char* reply, const std::function<void()>& start, const std::function<void()>& after) {
    std::vector<double> totals, turns;
    for (int run = 0; run < runs; ++run) {
        const Showing figures = showingOnce(start);
        totals.push_back(figures.total);
        turns.push_back(figures.longestTurn);
        after();
        settle();
    }
    std::printf("%-42s %8.1f ms, longest turn %6.1f ms\n", reply, median(totals), median(turns));
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::PrivateSessionBus bus;
    test::TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    QApplication application(argc, argv);
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
    KitStyle::install();
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));

    test::KitWorkspace workspace;
    test::ScopedEnv credentials("TOVI_CREDENTIALS_FILE", (settings.path() / "credentials.json").string());
    CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()).write("sk-test");
    test::ChatService service;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(AIAssistantView::providerKey, QStringLiteral("openai"));
    defaults.setString(AIAssistantView::baseURLKey, QString::fromStdString(service.loopback.url("/v1")));
    defaults.setString(AIAssistantView::modelKey, QStringLiteral("gpt-test"));

    AIAssistantView view(*workspace.model);
    view.resize(860, 900);
    view.show();
    settle();
    view.findChild<QPlainTextEdit*>(QStringLiteral("request"))->setPlainText(QStringLiteral("候选改成 7 个"));
    view.findChild<QPlainTextEdit*>(QStringLiteral("sourceText"))->setPlainText(QStringLiteral("周末去吉林看雾凇。"));

    const auto propose = [&] { view.propose(); };
    const auto discard = [&] { view.discardProposals(); };
    service.answerContent(changesReply(20'000));
    measure("20,000 changes the catalogue doesn't have:", propose, discard);

    service.answerContent(explanationReply(1'600'000));
    measure("an explanation of 1.6 MB:", propose, [&] {
        // Its tooltip shown, where the label has one.
        settle();
        for (auto* label : view.findChildren<QLabel*>(QStringLiteral("explanation"))) {
            if (!label->isVisible() || label->toolTip().isEmpty()) continue;
            QElapsedTimer timer;
            timer.start();
            QToolTip::showText(label->mapToGlobal(QPoint(10, 10)), label->toolTip(), label);
            settle();
            std::printf("  its tooltip shown: %.1f ms\n", timer.nsecsElapsed() / 1e6);
            QToolTip::hideText();
        }
        view.discardProposals();
    });

    service.answerContent(termsReply(6'000));
    measure("6,000 extracted terms:", [&] { view.extract(); }, [] {});
    std::printf("  terms kept: %zu\n", view.terms().size());
    return 0;
}
