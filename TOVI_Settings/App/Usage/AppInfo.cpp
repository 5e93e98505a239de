/*
 * Resolves a bundle identifier by going through the scanned applications up to the first match,
 * and remembers the result, fallbacks included.
 */
#include "TOVI_Settings/App/Usage/AppInfo.h"

#include "TOVI_Settings/App/Shared/ApplicationIcon.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/AppScanner.h"

#include <map>

namespace tovi {

const AppInfo::Entry& AppInfo::lookup(const std::string& bundleID) {
    // A map doesn't move its entries, so references handed out earlier survive later insertions.
    // Nothing locks it, so lookups belong on one thread.
    static std::map<std::string, Entry> cache;
    if (const auto found = cache.find(bundleID); found != cache.end()) return found->second;

    Entry entry;
    for (const auto& url : AppScanner::applicationURLs()) {
        const auto app = AppScanner::describe(url);
        if (!app || app->bundleID != bundleID) continue;
        entry.name = QString::fromStdString(app->name);
        entry.icon = applicationIcon(url);
        break;
    }
    if (entry.name.isEmpty()) {
        // "com.example.Notes" gives "Notes"; an identifier without a dot is used whole.
        const size_t dot = bundleID.rfind('.');
        entry.name = QString::fromStdString(dot == std::string::npos ? bundleID : bundleID.substr(dot + 1));
    }
    if (entry.icon.isNull()) entry.icon = Symbols::icon(QStringLiteral("app.dashed"), Theme::secondaryText(), 22);
    return cache.emplace(bundleID, std::move(entry)).first->second;
}

} // namespace tovi
