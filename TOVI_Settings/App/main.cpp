#include "TOVI_Settings/App/TOVISettingsApp.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TOVI Settings"));
    QApplication::setOrganizationName(QStringLiteral("app.brelt"));
    tovi::TOVISettingsApp settings;
    settings.window().show();
    return QApplication::exec();
}
