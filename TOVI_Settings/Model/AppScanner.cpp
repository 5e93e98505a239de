#include "TOVI_Settings/Model/AppScanner.h"

#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace tovi {

namespace {

bool isApplication(const fs::path& entry) { return entry.extension() == ".app"; }

// The folder's visible entries in listing order; none when it can't be listed.
std::vector<fs::path> visibleEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (!entry.filename().string().starts_with('.')) entries.push_back(entry);
    }
    return entries;
}

// Only a real folder is entered: a link to one is not followed.
bool isFolder(const fs::path& entry) {
    std::error_code error;
    return fs::symlink_status(entry, error).type() == fs::file_type::directory;
}

std::string removingAll(std::string text, std::string_view piece) {
    for (size_t at; (at = text.find(piece)) != std::string::npos;) text.erase(at, piece.size());
    return text;
}

} // namespace

std::vector<fs::path> AppScanner::roots() {
    return {"/Applications", "/System/Applications", TOVIPaths::homeDirectory() / "Applications"};
}

std::vector<fs::path> AppScanner::applicationURLs(const std::vector<fs::path>& roots) {
    std::vector<fs::path> urls;
    for (const fs::path& root : roots) {
        for (const fs::path& entry : visibleEntries(root)) {
            if (isApplication(entry)) {
                urls.push_back(entry);
            } else if (isFolder(entry)) {
                for (const fs::path& inner : visibleEntries(entry))
                    if (isApplication(inner)) urls.push_back(inner);
            }
        }
    }
    return urls;
}

std::optional<AppScanner::InstalledApp> AppScanner::describe(const fs::path& url) {
    std::error_code error;
    if (!fs::is_directory(url, error)) return std::nullopt;
    const auto plist = InfoPlist::read(url);
    if (!plist) return std::nullopt;
    auto bundleID = plist->string("CFBundleIdentifier");
    if (!bundleID) return std::nullopt;
    return InstalledApp{std::move(*bundleID), removingAll(url.filename().string(), ".app"),
                        plist->string("LSApplicationCategoryType"), url};
}

std::vector<AppScanner::InstalledApp> AppScanner::scan(const Progress& progress, const std::vector<fs::path>& roots) {
    const std::vector<fs::path> urls = applicationURLs(roots);
    const double divisor = static_cast<double>(std::max<size_t>(urls.size(), 1));
    std::vector<InstalledApp> apps;
    std::set<std::string> seen;
    for (size_t i = 0; i < urls.size(); ++i) {
        auto app = describe(urls[i]);
        if (!app || !seen.insert(app->bundleID).second) continue;
        apps.push_back(std::move(*app));
        if (progress) progress(static_cast<double>(i + 1) / divisor, apps.back());
        std::this_thread::sleep_for(pause);
    }
    return apps;
}

} // namespace tovi
