/*
 * Gets this process's own arguments and passes them to the lookups that take a list. An override
 * set for tests comes before the system's record and stays in force for the whole process until it
 * is cleared.
 */
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"

#include <QCoreApplication>
#include <QFile>

namespace tovi::LaunchOptions {
namespace {

std::optional<QStringList>& argumentsForTesting() {
    static std::optional<QStringList> arguments;
    return arguments;
}

} // namespace

void setArgumentsForTesting(std::optional<QStringList> arguments) { argumentsForTesting() = std::move(arguments); }

QStringList processArguments() {
    if (argumentsForTesting()) return *argumentsForTesting();
    QFile file(QStringLiteral("/proc/self/cmdline"));
    // The fallback is Qt's own list, which lacks the options QApplication has already taken out.
    if (!file.open(QIODevice::ReadOnly)) return QCoreApplication::arguments();
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0')) arguments.append(QString::fromLocal8Bit(argument));
    // The contents end with a NUL, which leaves one empty argument behind.
    if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
    return arguments;
}

// The call with two arguments picks the overload that takes a list, so this does not recurse.
std::optional<QString> argument(const QString& key) { return argument(processArguments(), key); }

bool hasFlag(const QString& key) { return hasFlag(processArguments(), key); }

} // namespace tovi::LaunchOptions
