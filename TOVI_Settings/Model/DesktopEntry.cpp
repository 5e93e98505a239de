/*
 * Turns the text of a desktop entry file into a DesktopEntry and answers what an application scan
 * asks of it: whether to show it, its category and its id. read() checks the file and hands its
 * text to parse(), which first collects raw key and value pairs and only then resolves escapes and
 * lists. The collected values are views into the text, so the text has to outlive parse(); the
 * finished entry holds its own strings. The later questions use only the parsed fields or the path
 * and touch no file.
 */
#include "TOVI_Settings/Model/DesktopEntry.h"

#include "TOVICore/Support/FileIO.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace tovi {

namespace {

// Strips spaces and tabs only, so a carriage return has to be removed beforehand. The result
// shares the storage of its argument.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value with its escapes (\s \n \t \r \\) resolved; a list is split at
// every semicolon but an escaped one ("\;").
std::vector<std::string> values(std::string_view text, bool list) {
    // Starting with one empty item keeps back() valid from the first character on, and front() in
    // value() valid for empty text.
    std::vector<std::string> result(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
            case 's': result.back() += ' '; break;
            case 'n': result.back() += '\n'; break;
            case 't': result.back() += '\t'; break;
            case 'r': result.back() += '\r'; break;
            default: result.back() += next; break;  // "\\" and "\;"
            }
        } else if (c == ';' && list) {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    // Lists usually end in a semicolon: "Qt;Utility;" splits into "Qt", "Utility" and an empty
    // item, dropped here. Empty text thus gives an empty list, which isVisibleApplication() relies
    // on to tell that OnlyShowIn sets no condition.
    if (list) std::erase(result, std::string());
    return result;
}

std::string value(std::string_view text) { return values(text, false).front(); }

// Walks the ":"-separated names without copying. "GNOME:KDE" gives 0 to 5, then 6 to 9, and stops
// at 10; an empty string gives one empty name, which is skipped.
bool intersects(const std::vector<std::string>& names, std::string_view desktops) {
    for (size_t start = 0; start <= desktops.size();) {
        const size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string_view desktop = desktops.substr(start, end - start);
        if (!desktop.empty() && std::find(names.begin(), names.end(), desktop) != names.end()) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const fs::path& file) {
    // Never opened unless it is a regular file: a FIFO would block the read.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > maxBytes) return std::nullopt;
    const auto text = readFileIfPresent(file);
    return text ? parse(*text) : std::nullopt;
}

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    std::map<std::string, std::string_view, std::less<>> keys;
    bool inEntry = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Without this a file with CRLF line ends would fail the comparison with the group header
        // below.
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (inEntry) break;  // the group ends where the next begins
            if (line != "[Desktop Entry]") return std::nullopt;
            inEntry = true;
            continue;
        }
        // Only blank lines and comments may come before the group; anything else rejects the whole
        // text.
        if (!inEntry) return std::nullopt;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Splits at the first "=", so a value may contain more of them. emplace() leaves an
        // existing key alone: of duplicates the first wins.
        keys.emplace(std::string(trimmed(line.substr(0, equals))), trimmed(line.substr(equals + 1)));
    }
    if (!inEntry) return std::nullopt;

    const auto find = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto found = keys.find(key);
        return found == keys.end() ? std::nullopt : std::optional(found->second);
    };
    DesktopEntry entry;
    entry.type = value(find("Type").value_or(""));
    // An empty translation counts as missing, and the next key is tried.
    for (const std::string_view key : {"Name[zh_CN]", "Name[zh]", "Name"}) {
        if (const auto name = find(key); name && !name->empty()) {
            entry.name = value(*name);
            break;
        }
    }
    entry.icon = value(find("Icon").value_or(""));
    entry.categories = values(find("Categories").value_or(""), true);
    entry.onlyShowIn = values(find("OnlyShowIn").value_or(""), true);
    entry.notShowIn = values(find("NotShowIn").value_or(""), true);
    // Exactly "true" sets the flag; a missing key or another spelling such as "True" or "1" leaves
    // it false.
    entry.noDisplay = find("NoDisplay") == "true";
    entry.hidden = find("Hidden") == "true";
    return entry;
}

bool DesktopEntry::isVisibleApplication(std::string_view currentDesktops) const {
    if (type != "Application" || name.empty() || noDisplay || hidden) return false;
    // An empty OnlyShowIn allows every desktop, while NotShowIn excludes even a desktop that
    // OnlyShowIn names. When no current desktop is known, an entry with OnlyShowIn stays hidden.
    if (!onlyShowIn.empty() && !intersects(onlyShowIn, currentDesktops)) return false;
    return !intersects(notShowIn, currentDesktops);
}

std::optional<std::string> DesktopEntry::mainCategory() const {
    static constexpr std::array<std::string_view, 13> mainCategories{
        "AudioVideo", "Audio",    "Video",    "Development", "Education", "Game",   "Graphics",
        "Network",    "Office",   "Science",  "Settings",    "System",    "Utility"};
    // The entry's own order decides, not that of the table: "Qt;Utility;Development" gives
    // "Utility".
    for (const std::string& category : categories)
        if (std::find(mainCategories.begin(), mainCategories.end(), category) != mainCategories.end())
            return category;
    return std::nullopt;
}

std::string DesktopEntry::fileID(const fs::path& file) {
    std::vector<std::string> parts;
    for (const fs::path& part : file) parts.push_back(part.string());
    size_t first = parts.empty() ? 0 : parts.size() - 1;
    // Searches backwards, so the "applications" folder nearest to the file counts, and the file's
    // own name is never taken for that folder. If none is found, `first` stays at the last part.
    for (size_t i = parts.size(); i-- > 1;) {
        if (parts[i - 1] == "applications") {
            first = i;
            break;
        }
    }
    std::string id;
    for (size_t i = first; i < parts.size(); ++i) id += (id.empty() ? "" : "-") + parts[i];
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

} // namespace tovi
