/*
 * Recovers the command line from Linux's proc file system and looks up the value that follows an
 * option, comparing whole arguments exactly.
 */
#include "TOVI_Settings/App/LaunchOptions.h"

#include <QCoreApplication>
#include <QFile>

namespace tovi::LaunchOptions {

QStringList processArguments() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    // Without a readable proc entry, Qt's own list serves, which may lack the options Qt has
    // consumed.
    if (!file.open(QIODevice::ReadOnly)) return QCoreApplication::arguments();
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0')) arguments.append(QString::fromLocal8Bit(argument));
    // The contents end with a NUL, which leaves one empty piece behind.
    if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
    return arguments;
}

std::optional<QString> argument(const QString& key) { return argument(processArguments(), key); }

std::optional<QString> argument(const QStringList& arguments, const QString& key) {
    const qsizetype index = arguments.indexOf(key);
    // For "app --pane", the key is last, so there is no value to return.
    if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(index + 1);
}

} // namespace tovi::LaunchOptions
