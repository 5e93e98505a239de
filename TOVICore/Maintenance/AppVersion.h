#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// A version "major.minor.patch" with an optional prerelease suffix after "-"
// and an optional build number. Parsing never fails: malformed components count as 0.
// Two versions are equal when neither orders before the other, so 1.2 equals
// 1.2.0 and a version without build number equals the same one with a build.
struct AppVersion {
    std::vector<int64_t> parts;
    std::optional<int64_t> build;
    std::string string;  // the text as given, "+" suffix included
    std::vector<std::string> prerelease;

    explicit AppVersion(std::string text, std::optional<int64_t> build = std::nullopt);

    bool isPrerelease() const { return !prerelease.empty(); }
    // The text, followed by " (" build ")" when there is a build number.
    std::string description() const;

    // The version of a bundle (a folder with "Contents/Info.plist"):
    // "TOVIReleaseVersion", else "CFBundleShortVersionString", else "0", with
    // the build number from "CFBundleVersion" when that is a whole number.
    static AppVersion current(const std::filesystem::path& bundle);
    // Whether the bundle's code signature carries the maker's team identifier.
    static bool isDistributionBuild(const std::filesystem::path& bundle);

    friend bool operator<(const AppVersion& a, const AppVersion& b);
    friend bool operator>(const AppVersion& a, const AppVersion& b) { return b < a; }
    friend bool operator<=(const AppVersion& a, const AppVersion& b) { return !(b < a); }
    friend bool operator>=(const AppVersion& a, const AppVersion& b) { return !(a < b); }
    friend bool operator==(const AppVersion& a, const AppVersion& b) { return !(a < b) && !(b < a); }
};

} // namespace tovi
