/*
 * Lets one process own a D-Bus name for the settings and receive links from later ones. registerOn
 * takes the name and exports the object; forward, called in another process, sends a link to the
 * owner, where OpenURL turns it into the urlReceived signal.
 */
#include "TOVI_Settings/App/Shell/SettingsInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tovi {

SettingsInstance::~SettingsInstance() {
    // Set only once registerOn has fully succeeded, so an instance without the name unregisters
    // nothing.
    if (connectionName_.isEmpty()) return;
    QDBusConnection bus(connectionName_);
    bus.unregisterObject(objectPath);
    bus.unregisterService(serviceName);
}

bool SettingsInstance::registerOn(QDBusConnection bus) {
    if (!bus.isConnected() || !bus.registerService(serviceName)) return false;
    // A failed export gives the name back; otherwise forward would find an owner with no object to
    // answer it.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        bus.unregisterService(serviceName);
        return false;
    }
    connectionName_ = bus.name();
    return true;
}

bool SettingsInstance::forward(const QString& url, QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(serviceName).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, QStringLiteral("app.brelt.tovi.Settings"),
                                                       QStringLiteral("OpenURL"));
    call << url;
    return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

void SettingsInstance::OpenURL(const QString& url) { emit urlReceived(url); }

} // namespace tovi
