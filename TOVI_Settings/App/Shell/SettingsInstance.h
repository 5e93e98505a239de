#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tovi {

// The one running settings application on the session bus. It owns
// "app.brelt.tovi.settings" and takes the links a later start hands over
// (`OpenURL`), so a link opened from the desktop reaches the open window.
class SettingsInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.brelt.tovi.Settings")

public:
    static inline const QString serviceName = QStringLiteral("app.brelt.tovi.settings");
    static inline const QString objectPath = QStringLiteral("/app/brelt/tovi/settings");

    using QObject::QObject;
    // Gives the name back.
    ~SettingsInstance() override;

    // Takes the name and exports this object; false without a bus or when
    // another start owns the name.
    bool registerOn(QDBusConnection bus);
    // Hands the link to the instance owning the name; false without a bus or
    // an owner, or when the call fails, so the caller becomes the instance.
    static bool forward(const QString& url, QDBusConnection bus);

public slots:
    Q_SCRIPTABLE void OpenURL(const QString& url);

signals:
    void urlReceived(const QString& url);

private:
    QString connectionName_;
};

} // namespace tovi
