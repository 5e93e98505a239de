/*
 * Reads the per-user and system-wide bundles once, at construction, and chooses between them by
 * build number alone. The later questions compare those stored results, so a bundle replaced
 * afterwards is seen only by a new object.
 */
#include "TOVICore/Maintenance/TOVIInstallations.h"

#include "TOVICore/Support/InfoPlist.h"

#include <charconv>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// An optional sign and digits only, within 64 bits; anything else is 0.
// (strtoll would accept leading blanks.)
int64_t buildNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars takes a minus itself, so without this check "+-5" would come out as -5.
        if (text.starts_with('-')) return 0;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports success on "1.2" after reading the 1; the end check is what makes it 0.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace

const fs::path& TOVIInstallations::systemURL() {
    static const fs::path url = "/usr/lib/tovi/TOVI.app";
    return url;
}

fs::path TOVIInstallations::userURL(const fs::path& home) { return home / ".local/lib/tovi/TOVI.app"; }

TOVIInstallations::TOVIInstallations(const fs::path& userURL, const fs::path& systemURL)
    : user(read(userURL)), system(read(systemURL)) {}

std::optional<TOVIInstallations::Install> TOVIInstallations::read(const fs::path& bundle) {
    const auto info = InfoPlist::read(bundle);
    // A plist without an identifier compares unequal too and yields nothing.
    if (!info || info->string("CFBundleIdentifier") != bundleID) return std::nullopt;
    const auto build = info->string("CFBundleVersion");
    return Install{bundle, info->string("CFBundleShortVersionString").value_or("?"), build ? buildNumber(*build) : 0};
}

std::optional<TOVIInstallations::Install> TOVIInstallations::preferred() const {
    if (user && system) return user->build > system->build ? user : system;
    return user ? user : system;
}

std::optional<TOVIInstallations::Install> TOVIInstallations::stale() const {
    if (!isDuplicate()) return std::nullopt;
    // Equality includes the path, so equal builds in different folders stay distinct: with 7 and 7
    // the user copy is stale.
    return preferred() == system ? user : system;
}

} // namespace tovi
