#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovi {

// A system version as major, minor and patch numbers.
struct OperatingSystemVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;

    bool operator==(const OperatingSystemVersion&) const = default;
};

// Facts about the running operating system.
class OperatingSystem {
public:
    static constexpr const char* osReleaseFile = "/etc/os-release";

    // "VERSION_ID" of the os-release file read as major.minor.patch: missing or
    // non-numeric components are 0, and so is everything without the entry.
    static OperatingSystemVersion version(const std::filesystem::path& osRelease = osReleaseFile);

    // The processor's name as uname() gives it ("x86_64", "aarch64").
    static std::string machine();
    // The kernel's release as uname() gives it.
    static std::string kernelRelease();

    // The unquoted value of an os-release entry; nothing when the file or the
    // entry is missing.
    static std::optional<std::string> osReleaseValue(const std::string& key,
                                                     const std::filesystem::path& osRelease = osReleaseFile);
};

} // namespace tovi
