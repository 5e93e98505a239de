/*
 * Parses version texts into numeric parts and prerelease identifiers and orders them much as
 * semantic versioning does, with the build number as the last tie-breaker. The constructor cuts
 * off the "+" suffix first and the prerelease second, then splits both on dots. The comparison
 * walks those lists, and the other operators in the header are derived from it. The bundle
 * functions read the running program's version and signing team.
 */
#include "TOVICore/Maintenance/AppVersion.h"

#include "TOVICore/Maintenance/AppUpdateChecker.h"
#include "TOVICore/Support/CodeSigning.h"
#include "TOVICore/Support/InfoPlist.h"

#include <algorithm>
#include <charconv>

namespace tovi {

namespace {

// The text before the first `separator` after any leading ones, and everything
// after that separator; an empty component counts as none.
std::pair<std::string_view, std::string_view> splitOnce(std::string_view text, char separator) {
    // "1.2.0-beta.1" split at '-' gives "1.2.0" and "beta.1", while "-beta" gives "beta" and
    // nothing. Both results are views into the caller's text, which has to outlive them.
    const auto start = text.find_first_not_of(separator);
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    const auto end = text.find(separator);
    if (end == std::string_view::npos) return {text, {}};
    return {text.substr(0, end), text.substr(end + 1)};
}

std::vector<std::string> nonEmptyComponents(std::string_view text) {
    std::vector<std::string> components;
    while (!text.empty()) {
        const auto dot = text.find('.');
        const auto component = text.substr(0, dot);
        if (!component.empty()) components.emplace_back(component);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return components;
}

// A decimal integer with an optional sign, filling the whole text.
std::optional<int64_t> integer(std::string_view text) {
    // from_chars takes a minus sign but no plus, so the plus is removed first. "+5" becomes 5,
    // while "+-5" keeps its plus and is refused.
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isNumeric(const std::string& identifier) {
    return std::all_of(identifier.begin(), identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether identifier a orders before b (they differ).
bool identifierBefore(const std::string& a, const std::string& b) {
    const bool numericA = isNumeric(a);
    const bool numericB = isNumeric(b);
    // A numeric identifier orders before one with letters, so 1.0-1 comes before 1.0-beta.
    if (numericA != numericB) return numericA;
    // Comparing lengths first puts 9 before 10 without converting to an integer, so long digit
    // strings can't overflow.
    if (numericA && a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

} // namespace

AppVersion::AppVersion(std::string text, std::optional<int64_t> build) : build(build), string(std::move(text)) {
    // The views point into the member, not the parameter, whose text has been moved away.
    // "1.2.0-rc.1+77" yields parts 1, 2, 0 and prerelease "rc", "1".
    std::string_view kept = splitOnce(string, '+').first;
    if (kept.empty()) kept = "0";
    auto [core, prereleaseText] = splitOnce(kept, '-');
    if (core.empty()) core = "0";
    // An unreadable component holds its place as 0, so "1.x.3" becomes 1, 0, 3, but an empty one
    // vanishes, so "1..3" becomes 1, 3.
    for (const std::string& component : nonEmptyComponents(core)) parts.push_back(integer(component).value_or(0));
    prerelease = nonEmptyComponents(prereleaseText);
}

std::string AppVersion::description() const {
    return build ? string + " (" + std::to_string(*build) + ")" : string;
}

bool operator<(const AppVersion& a, const AppVersion& b) {
    for (size_t i = 0; i < std::max(a.parts.size(), b.parts.size()); ++i) {
        const int64_t left = i < a.parts.size() ? a.parts[i] : 0;
        const int64_t right = i < b.parts.size() ? b.parts[i] : 0;
        if (left != right) return left < right;
    }
    // When just one side has a prerelease suffix, that side is older: 1.2.0-beta comes before
    // 1.2.0.
    if (a.prerelease.empty() != b.prerelease.empty()) return !a.prerelease.empty();
    const size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (size_t i = 0; i < common; ++i)
        if (a.prerelease[i] != b.prerelease[i]) return identifierBefore(a.prerelease[i], b.prerelease[i]);
    // With equal leading identifiers the shorter list is older: beta comes before beta.1.
    if (a.prerelease.size() != b.prerelease.size()) return a.prerelease.size() < b.prerelease.size();
    // Builds decide only when both versions have one; otherwise neither orders before the other
    // and they count as equal.
    return a.build && b.build && *a.build < *b.build;
}

AppVersion AppVersion::current(const std::filesystem::path& bundle) {
    const auto info = InfoPlist::read(bundle);
    if (!info) return AppVersion("0");
    auto text = info->string("TOVIReleaseVersion");
    if (!text) text = info->string("CFBundleShortVersionString");
    const auto buildText = info->string("CFBundleVersion");
    return AppVersion(text.value_or("0"), buildText ? integer(*buildText) : std::nullopt);
}

bool AppVersion::isDistributionBuild(const std::filesystem::path& bundle) {
    const auto team = CodeSigning::teamIdentifier(bundle);
    // A build without a team identifier matches no bundle, not even one whose signature reports an
    // empty team.
    return team && !AppUpdateChecker::teamID().empty() && *team == AppUpdateChecker::teamID();
}

} // namespace tovi
