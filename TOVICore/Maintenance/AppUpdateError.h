#pragma once

#include "TOVICore/Support/Error.h"

#include <string>

namespace tovi {

// The errors of the update check and the installer download.
class AppUpdateError : public Error {
public:
    enum class Kind { badResponse, untrustedPackage, noInstaller, checksumMismatch, untrustedManifest, insecureRedirect };

    static AppUpdateError badResponse(int status);
    static AppUpdateError untrustedPackage(const std::string& detail);
    static AppUpdateError noInstaller();
    static AppUpdateError checksumMismatch();
    static AppUpdateError untrustedManifest();
    // An https request redirected to the plain-http address, which was not followed.
    static AppUpdateError insecureRedirect(const std::string& address);

    Kind kind() const { return kind_; }
    int status() const { return status_; }                 // of badResponse
    const std::string& detail() const { return detail_; }  // of untrustedPackage; the address of insecureRedirect

    bool operator==(const AppUpdateError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && detail_ == other.detail_;
    }

private:
    AppUpdateError(Kind kind, std::string description, int status = 0, std::string detail = {});

    Kind kind_;
    int status_;
    std::string detail_;
};

} // namespace tovi
