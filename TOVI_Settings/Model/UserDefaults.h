#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace tovi {

// The settings application's own preferences (QSettings "app.brelt",
// "TOVI Settings"). QSettings tells nobody about a write, so every write goes
// through here and is announced, letting another view follow it.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    static UserDefaults& standard();

    // Whether a value is stored under the key (a fallback is no stored value).
    bool contains(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    void setBool(const QString& key, bool value);
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    void setString(const QString& key, const QString& value);

signals:
    // After a write that changed the stored value.
    void changed(const QString& key);

private:
    UserDefaults() = default;
    void write(const QString& key, const QVariant& value);
};

} // namespace tovi
