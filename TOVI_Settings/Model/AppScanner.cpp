/*
 * Finds the installed applications and turns each path into an id, a name and a category. scan
 * takes its paths from applicationURLs, passes each to describe and keeps the first application of
 * each id. Duplicates are dropped at two points: desktop entries by file id while paths are
 * gathered, before they are read, and applications of either kind by id during the scan. A folder
 * that can't be listed or a path that describes no application is passed over without an error.
 */
#include "TOVI_Settings/Model/AppScanner.h"

#include "TOVI_Settings/Model/DesktopEntry.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <algorithm>
#include <cstdlib>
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
    // Opening and advancing both report through the error code instead of throwing. If advancing
    // fails midway, the loop ends and the entries read so far are kept.
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (!entry.filename().string().starts_with('.')) entries.push_back(entry);
    }
    return entries;
}

// Only a real folder is entered: a link to one is not followed.
bool isFolder(const fs::path& entry) {
    std::error_code error;
    // Judging the link itself also keeps the recursion in collectDesktopEntries from going round a
    // loop of links.
    return fs::symlink_status(entry, error).type() == fs::file_type::directory;
}

bool isDesktopEntry(const fs::path& entry) { return entry.extension() == ".desktop"; }

// The ".desktop" files below the folder, each sub-folder's after the folder's
// own, sorted by name; links to files count, links to folders are not entered.
void collectDesktopEntries(const fs::path& folder, std::vector<fs::path>& files) {
    std::vector<fs::path> entries = visibleEntries(folder);
    // Directory iteration has no set order, so sorting makes the result repeatable, and with it
    // the choice between files that share an id.
    std::sort(entries.begin(), entries.end());
    std::vector<fs::path> folders;
    for (const fs::path& entry : entries) {
        if (isFolder(entry)) folders.push_back(entry);
        else if (isDesktopEntry(entry)) files.push_back(entry);
    }
    for (const fs::path& inner : folders) collectDesktopEntries(inner, files);
}

std::string removingAll(std::string text, std::string_view fragment) {
    // The search restarts at the front after each removal, until no match is left: "My.app
    // Tool.app" becomes "My Tool" for ".app". The fragment must not be empty, as it would be found
    // at 0 for ever.
    for (size_t at; (at = text.find(fragment)) != std::string::npos;) text.erase(at, fragment.size());
    return text;
}

} // namespace

std::vector<fs::path> AppScanner::roots() {
    return {"/Applications", "/System/Applications", BaseDirectories::home() / "Applications"};
}

std::vector<fs::path> AppScanner::desktopEntryFolders() {
    std::vector<fs::path> dataFolders{BaseDirectories::dataHome()};
    std::vector<fs::path> shared = BaseDirectories::absolutePaths(std::getenv("XDG_DATA_DIRS"));
    // A session that sets the list names flatpak's exports in it when flatpak
    // is installed (its profile script adds them); without one they are added here.
    if (shared.empty())
        shared = {"/usr/local/share", "/usr/share", dataFolders.front() / "flatpak/exports/share",
                  "/var/lib/flatpak/exports/share"};
    dataFolders.insert(dataFolders.end(), shared.begin(), shared.end());

    std::vector<fs::path> folders;
    for (const fs::path& data : dataFolders) {
        // Normalising makes spellings such as "/usr/./share" and "/usr/share" compare equal. Links
        // are not resolved, and the linear search keeps the lookup order.
        const fs::path folder = (data / "applications").lexically_normal();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

std::vector<fs::path> AppScanner::applicationURLs(const std::vector<fs::path>& roots,
                                                  const std::vector<fs::path>& desktopFolders) {
    std::vector<fs::path> urls;
    for (const fs::path& root : roots) {
        for (const fs::path& entry : visibleEntries(root)) {
            // Tested before the folder check, so a bundle is taken as a whole and not searched for
            // applications inside it. Only the extension counts here; describe does the real
            // checking.
            if (isApplication(entry)) {
                urls.push_back(entry);
            } else if (isFolder(entry)) {
                for (const fs::path& inner : visibleEntries(entry))
                    if (isApplication(inner)) urls.push_back(inner);
            }
        }
    }
    // Shared by all the folders. A file claims its id before describe has read it, so an entry
    // that turns out to be hidden still keeps a later folder's entry of that id out of the list.
    std::set<std::string> ids;
    for (const fs::path& folder : desktopFolders) {
        std::vector<fs::path> files;
        collectDesktopEntries(folder, files);
        for (const fs::path& file : files)
            if (ids.insert(DesktopEntry::fileID(file)).second) urls.push_back(file);
    }
    return urls;
}

std::optional<AppScanner::InstalledApp> AppScanner::describe(const fs::path& url) {
    if (isDesktopEntry(url)) {
        const auto entry = DesktopEntry::read(url);
        const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
        if (!entry || !entry->isVisibleApplication(desktops ? desktops : "")) return std::nullopt;
        return InstalledApp{DesktopEntry::fileID(url), entry->name, entry->mainCategory(), url};
    }
    std::error_code error;
    // Unlike isFolder this follows links, so a linked bundle counts, while a plain file named like
    // a bundle gives nothing.
    if (!fs::is_directory(url, error)) return std::nullopt;
    const auto plist = InfoPlist::read(url);
    if (!plist) return std::nullopt;
    auto bundleID = plist->string("CFBundleIdentifier");
    if (!bundleID) return std::nullopt;
    // The name comes from the folder, not from the plist: "Notes.app" gives "Notes".
    return InstalledApp{std::move(*bundleID), removingAll(url.filename().string(), ".app"),
                        plist->string("LSApplicationCategoryType"), url};
}

std::vector<AppScanner::InstalledApp> AppScanner::scan(const Progress& progress, const std::vector<fs::path>& roots,
                                                       const std::vector<fs::path>& desktopFolders) {
    const std::vector<fs::path> urls = applicationURLs(roots, desktopFolders);
    // At least 1, so the divisor can't be zero when nothing was found.
    const double divisor = static_cast<double>(std::max<size_t>(urls.size(), 1));
    std::vector<InstalledApp> apps;
    std::set<std::string> seen;
    for (size_t i = 0; i < urls.size(); ++i) {
        auto app = describe(urls[i]);
        // The id is copied into the set before the application is moved into the list below. The
        // order of the tests matters too, as an empty result has no id to look up.
        if (!app || !seen.insert(app->bundleID).second) continue;
        apps.push_back(std::move(*app));
        // The share counts every path examined, but it is reported only for additions. With four
        // paths of which the third is dropped, the calls get 0.25, 0.5 and 1; if the last is
        // dropped, the final value stays below 1. The reference passed may dangle once the list
        // grows, so a callback that keeps the application must copy it.
        if (progress) progress(static_cast<double>(i + 1) / divisor, apps.back());
        // Skipped paths don't wait; 100 added applications cost at least 600 ms.
        std::this_thread::sleep_for(pause);
    }
    return apps;
}

} // namespace tovi
