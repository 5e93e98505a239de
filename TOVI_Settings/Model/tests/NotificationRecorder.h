#pragma once

#include "TOVICore/Support/DistributedNotification.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <string>
#include <vector>

namespace tovi::test {

// Records the names of the notifications posted on the session bus, through a
// connection of its own, as a running input method would see them.
class NotificationRecorder : public QObject {
    Q_OBJECT

public:
    explicit NotificationRecorder(const QString& connectionName = QStringLiteral("recorder"))
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        bus_.connect(QString(), kNotificationObjectPath, kNotificationInterface, kNotificationMember, "sa{sv}", this,
                     SLOT(posted(QString,QVariantMap)));
    }
    ~NotificationRecorder() override { QDBusConnection::disconnectFromBus(bus_.name()); }

    std::vector<std::string> names;

    // How many of the recorded notifications had this name.
    size_t count(const std::string& name) const {
        size_t found = 0;
        for (const auto& posted : names) found += posted == name;
        return found;
    }

private slots:
    void posted(const QString& name, const QVariantMap&) { names.push_back(name.toStdString()); }

private:
    QDBusConnection bus_;
};

} // namespace tovi::test
