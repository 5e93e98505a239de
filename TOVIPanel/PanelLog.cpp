#include "TOVIPanel/PanelLog.h"

#include <QCoreApplication>
#include <QThread>

namespace tovi {

// Debug output (the update timings) only when QT_LOGGING_RULES asks for it.
Q_LOGGING_CATEGORY(panelLog, "app.brelt.tovi.panel", QtInfoMsg)

void checkMainThread(const char* operation) {
    const auto* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        qCWarning(panelLog) << operation << "called off the main thread";
}

} // namespace tovi
