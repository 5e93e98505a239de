#include "TOVICore/Support/StaleTemporaries.h"
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Shell/SettingsInstance.h"
#include "TOVI_Settings/App/Shell/StartupHeap.h"
#include "TOVI_Settings/App/Shell/TOVISettingsApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QThreadPool>

int main(int argc, char** argv) {
    tovi::reserveStartupHeap();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TOVI Settings"));
    QApplication::setOrganizationName(QStringLiteral("app.brelt"));
    tovi::TOVISettingsApp::installQtTranslations();
    // A link opened from the desktop goes to the running instance when there is one.
    const auto url = tovi::LaunchOptions::argument(QStringLiteral("--open-url"));
    if (url && tovi::SettingsInstance::forward(*url, QDBusConnection::sessionBus())) return 0;
    tovi::TOVISettingsApp settings;
    settings.window().show();
    if (url) settings.openURL(*url);
    // What an earlier run ended by SIGKILL left in the temporary folder.
    QThreadPool::globalInstance()->start([] { tovi::removeStaleTemporaries(); });
    return QApplication::exec();
}
