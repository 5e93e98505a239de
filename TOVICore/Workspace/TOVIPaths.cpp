#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// getpw* need a caller buffer; its size hint may be absent.
std::optional<std::string> homeFromPasswordEntry(const char* name) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    const int error = name ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                           : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || !found || !found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

TOVIPaths::TOVIPaths(fs::path userDataDir, std::optional<fs::path> logDir,
                     std::optional<fs::path> sharedDataDir)
    : userDataDir(std::move(userDataDir)),
      logDir(logDir ? std::move(*logDir) : this->userDataDir / "logs"),
      sharedDataDir(std::move(sharedDataDir)) {}

TOVIPaths TOVIPaths::standard() {
    const char* userDir = std::getenv("TOVI_USER_DIR");
    if (userDir && *userDir) {
        fs::path dir = fs::absolute(expandingTilde(userDir));
        if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // "dir/" is dir
        return TOVIPaths(dir);
    }
    const fs::path home = homeDirectory();
    const fs::path logDir = home / "Library" / "Logs/TOVI";
    if (const auto frontend = RimeFrontend::inUse()) return TOVIPaths(frontend->userDataDir(), logDir);
    return TOVIPaths(home / "Library" / "TOVI/Rime", logDir);
}

fs::path TOVIPaths::rimeDataDir() { return TOVI_RIME_DATA_DIR; }

fs::path TOVIPaths::squirrelUserDir() { return homeDirectory() / "Library/Rime"; }

fs::path TOVIPaths::homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    return homeFromPasswordEntry(nullptr).value_or("/");
}

fs::path TOVIPaths::applicationSupportDirectory() { return homeDirectory() / "Library/Application Support"; }

std::string TOVIPaths::expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const size_t slash = path.find('/');
    const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const std::string rest(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
    if (user.empty()) return homeDirectory().string() + rest;
    const auto home = homeFromPasswordEntry(user.c_str());
    return home ? *home + rest : std::string(path);
}

fs::path TOVIPaths::builtConfig(std::string_view configID) const {
    return stagingDir() / (std::string(configID) + ".yaml");
}

} // namespace tovi
