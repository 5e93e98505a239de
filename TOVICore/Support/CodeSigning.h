#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Code signatures of application bundles and installer packages. This platform
// keeps no signature information: no bundle carries a team identifier and no
// installer package has a checker's report, so nothing counts as signed.
namespace tovi::CodeSigning {

// The team identifier in the bundle's code signature; nothing when unsigned.
std::optional<std::string> teamIdentifier(const std::filesystem::path& bundle);

// What the installer-signature checker reported on a package.
struct PackageReport {
    int exitStatus = 0;
    std::string output;
};

// Nothing when there is no signature information for the package.
std::optional<PackageReport> checkPackage(const std::filesystem::path& package);

} // namespace tovi::CodeSigning
