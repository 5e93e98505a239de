#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The settings application's launch options ("--pane stats", "--appearance dark" …)
// in a list of arguments, the program first. The shell reads its process's
// (Shell/ProcessLaunchOptions.h) and hands each pane and host what it needs.
namespace tovi::LaunchOptions {

// The argument right after the first one equal to `key`, whatever it is;
// nothing when the key is absent or last.
std::optional<QString> argument(const QStringList& arguments, const QString& key);

// Whether a bare flag ("--onboarding") stands anywhere among the arguments.
bool hasFlag(const QStringList& arguments, const QString& key);

} // namespace tovi::LaunchOptions
