/*
 * Looks up options by exact match in a list of arguments, either one passed in or the list from
 * processArguments(). That list is the test override when set, and otherwise is read anew on each
 * call.
 */
#include "TOVI_Settings/App/Shell/LaunchOptions.h"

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
    if (!file.open(QIODevice::ReadOnly)) return QCoreApplication::arguments();
    QStringList arguments;
    // Empty arguments keep their place: "a", NUL, NUL splits into "a" and two empty pieces, of
    // which only the last is dropped below.
    for (const QByteArray& argument : file.readAll().split('\0')) arguments.append(QString::fromLocal8Bit(argument));
    // The contents end with a NUL, which leaves one empty piece behind.
    if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
    return arguments;
}

std::optional<QString> argument(const QString& key) { return argument(processArguments(), key); }

std::optional<QString> argument(const QStringList& arguments, const QString& key) {
    const qsizetype index = arguments.indexOf(key);
    // With {"app", "--pane", "stats"} the key is at 1 and 2 is below the size 3, giving "stats";
    // without the value, 2 >= 2 gives nothing.
    if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(index + 1);
}

bool hasFlag(const QString& key) { return hasFlag(processArguments(), key); }

bool hasFlag(const QStringList& arguments, const QString& key) { return arguments.contains(key); }

} // namespace tovi::LaunchOptions
