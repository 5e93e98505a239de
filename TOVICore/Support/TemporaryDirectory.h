#pragma once

#include <filesystem>
#include <string_view>

namespace tovi {

// A new private folder (mode 0700 from the start) in the system's temporary
// folder (TMPDIR), named by a prefix and a fresh UUID. It is removed with its
// contents when the value goes, unless it was kept.
class TemporaryDirectory {
public:
    // Throws std::filesystem::filesystem_error.
    explicit TemporaryDirectory(std::string_view prefix);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Leaves the folder in place and hands it to the caller.
    std::filesystem::path keep();

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

} // namespace tovi
