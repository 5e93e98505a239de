#pragma once

// Facts of this build, fixed when the build is configured.
namespace tovi::BuildInfo {

// "TOVIBuildDate": the configure time in UTC, "2026-03-05T06:07:08Z".
extern const char* const buildDate;

// The project's addresses; empty when the build does not name them (the
// licence and the notices then link to the files shipped with the programs).
extern const char* const repositoryURL;
extern const char* const websiteURL;
extern const char* const licenseURL;
extern const char* const noticesURL;
// The maker's contact e-mail address; empty when the build does not name it.
extern const char* const contactEmail;

} // namespace tovi::BuildInfo
