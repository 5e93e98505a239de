/*
 * Builds the package errors, each with its English message and the values a caller can examine.
 * Every factory hands its kind, the finished text and a payload to the private constructor, which
 * passes the text to the base class and keeps the rest. The message takes no part in operator==,
 * so rewording it doesn't change which errors are equal.
 */
#include "TOVICore/Packages/PackageError.h"

namespace tovi {

PackageError::PackageError(Kind kind, std::string description, std::string payload, std::string actual)
    : Error(std::move(description)), kind_(kind), payload_(std::move(payload)), actual_(std::move(actual)) {}

PackageError PackageError::unknownPackage(const std::string& id) {
    return {Kind::unknownPackage, "unknown package '" + id + "'", id};
}

PackageError PackageError::noDownloadURL(const std::string& id) {
    return {Kind::noDownloadURL, "package '" + id + "' has no download URL", id};
}

PackageError PackageError::checksumMismatch(const std::string& expected, const std::string& actual) {
    return {Kind::checksumMismatch,
            "sha256 mismatch: expected " + expected + ", got " + actual + " \u2014 refusing to install", expected,
            actual};
}

PackageError PackageError::downloadFailed(const std::string& detail) {
    return {Kind::downloadFailed, "download failed: " + detail, detail};
}

PackageError PackageError::extractionFailed(const std::string& detail) {
    return {Kind::extractionFailed, "could not extract archive: " + detail, detail};
}

PackageError PackageError::notInstalled(const std::string& id) {
    return {Kind::notInstalled, "package '" + id + "' is not installed", id};
}

// The payload is the dependent's id, since that is the package to uninstall first; id itself and
// the title appear in the message alone.
PackageError PackageError::requiredBy(const std::string& id, const std::string& dependentID,
                                      const std::string& dependentTitle) {
    return {Kind::requiredBy,
            "package '" + id + "' is required by the installed package '" + dependentID + "' (" + dependentTitle +
                "); uninstall that first",
            dependentID};
}

} // namespace tovi
