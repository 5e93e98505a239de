#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// The copies of the input method bundle TOVI.app, kept where this platform
// keeps a program's private files: per user in "~/.local/lib/tovi" and
// system-wide in "/usr/lib/tovi". Reads only the bundles' Info.plist; writes
// nothing.
struct TOVIInstallations {
    struct Install {
        std::filesystem::path url;  // the bundle folder
        std::string version;        // CFBundleShortVersionString, or "?"
        int64_t build = 0;          // CFBundleVersion as a whole decimal number, or 0

        bool operator==(const Install&) const = default;
    };

    // The identifier a bundle must carry to count as the input method.
    static constexpr std::string_view bundleID = "app.brelt.inputmethod.tovi";
    static const std::filesystem::path& systemURL();
    static std::filesystem::path userURL(const std::filesystem::path& home);

    TOVIInstallations(const std::filesystem::path& userURL, const std::filesystem::path& systemURL);

    std::optional<Install> user;
    std::optional<Install> system;

    // The input method at that place; nothing for a missing or unreadable
    // Info.plist or a bundle of another identifier.
    static std::optional<Install> read(const std::filesystem::path& bundle);

    bool isDuplicate() const { return user && system; }
    // The per-user copy only when its build is newer, else the system-wide one.
    std::optional<Install> preferred() const;
    // The copy that is not preferred, when there are two.
    std::optional<Install> stale() const;

    bool operator==(const TOVIInstallations&) const = default;
};

} // namespace tovi
