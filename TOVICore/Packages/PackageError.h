#pragma once

#include "TOVICore/Support/Error.h"

#include <string>

namespace tovi {

// The error of the package operations. Its texts are English in both programs.
class PackageError : public Error {
public:
    enum class Kind {
        unknownPackage, noDownloadURL, checksumMismatch, downloadFailed, extractionFailed, notInstalled, requiredBy
    };

    static PackageError unknownPackage(const std::string& id);
    static PackageError noDownloadURL(const std::string& id);
    static PackageError checksumMismatch(const std::string& expected, const std::string& actual);
    static PackageError downloadFailed(const std::string& detail);
    static PackageError extractionFailed(const std::string& detail);
    static PackageError notInstalled(const std::string& id);
    // The package can't go: the installed package `dependentID` requires it.
    static PackageError requiredBy(const std::string& id, const std::string& dependentID, const std::string& dependentTitle);

    Kind kind() const { return kind_; }
    // The package id, the detail text, or for checksumMismatch the expected digest.
    // For requiredBy the id of the package that requires it.
    const std::string& payload() const { return payload_; }
    // The computed digest of checksumMismatch; empty otherwise.
    const std::string& actual() const { return actual_; }

    bool operator==(const PackageError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_ && actual_ == other.actual_;
    }

private:
    PackageError(Kind kind, std::string description, std::string payload, std::string actual = {});

    Kind kind_;
    std::string payload_;
    std::string actual_;
};

} // namespace tovi
