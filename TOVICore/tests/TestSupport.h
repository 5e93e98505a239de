#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tovi::test {

// A fresh directory under the system's temporary folder, removed with the value.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The file's inode number (0 when it is missing), to tell a rewrite from an untouched file.
inline ino_t inode(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Waits up to `limit` until some process waits for an flock on the file, as
// /proc/locks lists it ("1: -> FLOCK ... major:minor:inode ..."); whether one did.
inline bool someoneWaitsForLock(const std::filesystem::path& file,
                                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const std::string node = ":" + std::to_string(inode(file)) + " ";
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find(" -> FLOCK ") != std::string::npos && line.find(node) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

inline bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Runs before a test changes the process environment. Changing it while
// another thread reads it (libraries call getenv on worker threads) is
// undefined behaviour, so a program whose code under test runs workers sets
// this to wait until they are done.
inline std::function<void()>& beforeEnvironmentChange() {
    static std::function<void()> hook;
    return hook;
}

// Sets (or, with nothing, unsets) an environment variable.
inline void setEnvironment(const char* name, const std::optional<std::string>& value) {
    if (beforeEnvironmentChange()) beforeEnvironmentChange()();
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

// Sets (or, with nothing, unsets) an environment variable and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setEnvironment(name, value);
    }
    ~ScopedEnv() { setEnvironment(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The shared data folder the build assembles in its binary folder (Debian's rime
// data plus the project's shipped files).
inline std::filesystem::path sharedSupport() { return TOVI_TEST_SHARED_SUPPORT; }
inline std::filesystem::path sourceDir() { return TOVI_TEST_SOURCE_DIR; }
inline std::filesystem::path binaryDir() { return TOVI_TEST_BINARY_DIR; }

} // namespace tovi::test
