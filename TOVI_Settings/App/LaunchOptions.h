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

} // namespace tovi::LaunchOptions
