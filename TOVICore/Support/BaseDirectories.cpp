/*
 * Works out a user's folders from environment variables, with the password database and fixed
 * defaults behind them. The data, config and state folders share one lookup, which takes the first
 * absolute path of a variable or else a folder below home(). TOVI's own folders are built on those
 * results, so a changed variable moves them too.
 */
#include "TOVICore/Support/BaseDirectories.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// getpw* need a caller buffer; its size hint may be absent.
std::optional<std::string> homeFromPasswordEntry(const char* name) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // Without a name, the entry of the user running the process is looked up.
    const int error = name ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                           : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown user is no error to getpwnam_r: it returns 0 and leaves found null, so both are
    // tested.
    if (error != 0 || !found || !found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
}

fs::path baseDirectory(const char* variable, const char* fallback) {
    const std::vector<fs::path> set = BaseDirectories::absolutePaths(std::getenv(variable));
    return set.empty() ? BaseDirectories::home() / fallback : set.front();
}

} // namespace

fs::path BaseDirectories::home() {
    // A relative HOME would put every folder below the current one.
    const char* home = std::getenv("HOME");
    if (home && fs::path(home).is_absolute()) return home;
    return homeFromPasswordEntry(nullptr).value_or("/");
}

fs::path BaseDirectories::dataHome() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }

fs::path BaseDirectories::configHome() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

fs::path BaseDirectories::stateHome() { return baseDirectory("XDG_STATE_HOME", ".local/state"); }

std::vector<fs::path> BaseDirectories::dataFolders() {
    std::vector<fs::path> folders{dataHome()};
    std::vector<fs::path> shared = absolutePaths(std::getenv("XDG_DATA_DIRS"));
    if (shared.empty()) shared = {"/usr/local/share", "/usr/share"};
    folders.insert(folders.end(), shared.begin(), shared.end());
    return folders;
}

std::vector<fs::path> BaseDirectories::absolutePaths(const char* list) {
    std::vector<fs::path> paths;
    const std::string text = list ? list : "";
    // The bound includes text.size() so that the last field is read too. "/a::b:/c" splits into
    // "/a", "", "b" and "/c", of which "/a" and "/c" are kept; an empty text gives one empty field
    // and so no path.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(':', start), text.size());
        const fs::path path(text.substr(start, end - start));
        if (path.is_absolute()) paths.push_back(path);
        start = end + 1;
    }
    return paths;
}

fs::path BaseDirectories::toviData() { return dataHome() / "tovi"; }

fs::path BaseDirectories::toviLogs() { return stateHome() / "tovi"; }

std::string BaseDirectories::expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const size_t slash = path.find('/');
    // For "~name/x" the slash is at 5, so user is "name" and rest is "/x"; without a slash the
    // user runs to the end and rest is empty.
    const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const std::string rest(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
    if (user.empty()) return home().string() + rest;
    const auto home = homeFromPasswordEntry(user.c_str());
    return home ? *home + rest : std::string(path);
}

std::string BaseDirectories::abbreviatingHome(const fs::path& path) {
    const fs::path relative = path.lexically_normal().lexically_relative(home().lexically_normal());
    // With home /home/u, /home/u/x gives "x" and is shortened, while /home/v gives "../v" and
    // stays. The result is empty when a relative path is compared with an absolute home. A home of
    // "/" would turn every absolute path into a "~" one.
    if (relative.empty() || *relative.begin() == ".." || home().lexically_normal() == "/") return path.string();
    return relative == "." ? "~" : "~/" + relative.string();
}

} // namespace tovi
