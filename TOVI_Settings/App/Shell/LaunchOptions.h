#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The settings application's launch options ("--pane stats", "--appearance dark" …).
namespace tovi::LaunchOptions {

// The process's arguments as started, the program first. QApplication removes
// the options it handles itself (-style, -platform …) from what it keeps, so
// these are read from the system instead.
QStringList processArguments();

// The argument right after the first one equal to `key`, whatever it is;
// nothing when the key is absent or last.
std::optional<QString> argument(const QString& key);
std::optional<QString> argument(const QStringList& arguments, const QString& key);

// Whether a bare flag ("--onboarding") stands anywhere among the arguments.
bool hasFlag(const QString& key);
bool hasFlag(const QStringList& arguments, const QString& key);

// Makes processArguments() return the given list instead of the process's
// own; nothing goes back to reading the process.
void setArgumentsForTesting(std::optional<QStringList> arguments);

} // namespace tovi::LaunchOptions
