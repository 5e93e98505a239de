#pragma once

#include "TOVI_Settings/App/Shared/LaunchOptions.h"

// The launch options this process was started with. Only the shell reads
// them; the panes and hosts it makes are handed what they need.
namespace tovi::LaunchOptions {

// The process's arguments as started, the program first. QApplication removes
// the options it handles itself (-style, -platform …) from what it keeps, so
// these are read from the system instead.
QStringList processArguments();

// As their namesakes over processArguments().
std::optional<QString> argument(const QString& key);
bool hasFlag(const QString& key);

// Makes processArguments() return the given list instead of the process's
// own; nothing goes back to reading the process.
void setArgumentsForTesting(std::optional<QStringList> arguments);

} // namespace tovi::LaunchOptions
