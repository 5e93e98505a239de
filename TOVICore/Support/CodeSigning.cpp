/*
 * Answers both signature queries with nothing, whatever the path, without touching the file
 * system.
 */
#include "TOVICore/Support/CodeSigning.h"

namespace tovi::CodeSigning {

std::optional<std::string> teamIdentifier(const std::filesystem::path&) { return std::nullopt; }

std::optional<PackageReport> checkPackage(const std::filesystem::path&) { return std::nullopt; }

} // namespace tovi::CodeSigning
