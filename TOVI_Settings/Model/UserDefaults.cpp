/*
 * Reads and writes preferences through a QSettings object opened for each call, so no value is
 * cached here. The setters compare with what is stored and pass only a real change to write, which
 * stores it, syncs and then emits the signal.
 */
#include "TOVI_Settings/Model/UserDefaults.h"

#include <QSettings>

namespace tovi {
namespace {

// The two names select the settings file; with either changed, preferences already stored would no
// longer be found.
const QString organization = QStringLiteral("app.brelt");
const QString application = QStringLiteral("TOVI Settings");

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

bool UserDefaults::contains(const QString& key) const { return QSettings(organization, application).contains(key); }

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    return QSettings(organization, application).value(key, fallback).toBool();
}

// Presence is tested as well as the value: for a missing key boolValue gives false, so setting
// false would otherwise look unchanged and never be stored.
void UserDefaults::setBool(const QString& key, bool value) {
    // The stored form of a Boolean is text in the settings file, so compare as read.
    const bool same = QSettings(organization, application).contains(key) && boolValue(key) == value;
    if (!same) write(key, value);
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const {
    return QSettings(organization, application).value(key, fallback).toString();
}

void UserDefaults::setString(const QString& key, const QString& value) {
    const bool same = QSettings(organization, application).contains(key) && stringValue(key) == value;
    if (!same) write(key, value);
}

void UserDefaults::write(const QString& key, const QVariant& value) {
    QSettings store(organization, application);
    store.setValue(key, value);
    // Synced before the signal, so a listener is told only after the write has been handed to the
    // file.
    store.sync();
    emit changed(key);
}

} // namespace tovi
