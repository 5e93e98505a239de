#include "TOVIPanel/PanelLog.h"

#include <QCoreApplication>
#include <QThread>

namespace tovi {

Q_LOGGING_CATEGORY(panelLog, "app.brelt.tovi.panel")

void checkMainThread(const char* operation) {
    const auto* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        qCWarning(panelLog) << operation << "called off the main thread";
}

} // namespace tovi
