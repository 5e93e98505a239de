/*
 * Looks options up by exact text, so "--pane=stats" doesn't match the key "--pane".
 */
#include "TOVI_Settings/App/Shared/LaunchOptions.h"

namespace tovi::LaunchOptions {

std::optional<QString> argument(const QStringList& arguments, const QString& key) {
    const qsizetype index = arguments.indexOf(key);
    // With {"app", "--pane"} the index is 1 and 1 + 1 reaches the size.
    if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(index + 1);
}

bool hasFlag(const QStringList& arguments, const QString& key) { return arguments.contains(key); }

} // namespace tovi::LaunchOptions
