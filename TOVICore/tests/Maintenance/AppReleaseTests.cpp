/*
 * Reads release manifests from JSON and checks what comes out of them: the fields, the refusals,
 * the choice of installer, the download address and the minimum system. Each test goes through
 * fromJSON, with its own text or through the release helper, so validation also runs where a test
 * is about something else. A table row is one situation, and the loops compare it with the
 * expected result. Addresses are only built as text and nothing is requested.
 */
#include "TOVICore/Maintenance/AppRelease.h"

#include <gtest/gtest.h>

using namespace tovi;
using nlohmann::json;

namespace {

// Builds a manifest with just the three required keys around the given files. Without a
// defaultFile the "default" key is left out, so installer() sees no default at all.
AppRelease release(const json& files, std::optional<std::string> defaultFile = std::nullopt) {
    json object = {{"product", "tovi"}, {"version", "1.4.0"}, {"files", files}};
    if (defaultFile) object["default"] = *defaultFile;
    return AppRelease::fromJSON(object);
}

} // namespace

TEST(AppRelease, ReadsTheManifestWithNullsAsAbsentAndUnknownKeysIgnored) {
    const auto read = AppRelease::fromJSON(json::parse(R"({
        "product": "tovi", "version": "1.4.0", "build": 318, "date": "2025-03-01", "prerelease": null,
        "notes": "修复", "minimumSystemVersion": "12.0", "default": "zip", "channel": "stable",
        "files": {"pkg": {"name": "TOVI-1.4.0.pkg", "size": 196618, "sha256": "AB", "mirror": "x"},
                  "zip": {"name": "TOVI-1.4.0.zip", "size": null}}
    })"));
    // The prerelease field is not set here and keeps its default, because the null in the text
    // must read as absent. The channel and mirror keys have no counterpart and must not cause a
    // refusal.
    const AppRelease expected{
        .product = "tovi",
        .version = "1.4.0",
        .build = 318,
        .date = "2025-03-01",
        .notes = "修复",
        .minimumSystemVersion = "12.0",
        .defaultFile = "zip",
        .files = {{"pkg", {"TOVI-1.4.0.pkg", 196618, "AB"}}, {"zip", {"TOVI-1.4.0.zip", std::nullopt, std::nullopt}}},
    };
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.appVersion().description(), "1.4.0 (318)");
    // Writing leaves out absent values, so the null prerelease and the null size vanish from the
    // output and still read back as the same release.
    EXPECT_EQ(AppRelease::fromJSON(read.toJSON()), read);
    EXPECT_EQ(read.toJSON().dump(),
              R"({"build":318,"date":"2025-03-01","default":"zip","files":{"pkg":{"name":"TOVI-1.4.0.pkg","sha256":"AB",)"
              R"("size":196618},"zip":{"name":"TOVI-1.4.0.zip"}},"minimumSystemVersion":"12.0","notes":"修复",)"
              R"("product":"tovi","version":"1.4.0"})");
}

TEST(AppRelease, RefusesAMissingRequiredKeyOrAWrongType) {
    // Each object breaks one rule. A null version counts as a missing one. An empty files object
    // is accepted in other tests, so it is not the reason for a refusal here.
    const char* manifests[] = {
        R"({"version": "1", "files": {}})",
        R"({"product": "tovi", "version": null, "files": {}})",
        R"({"product": "tovi", "version": "1"})",
        R"({"product": "tovi", "version": "1", "build": "318", "files": {}})",
        R"({"product": "tovi", "version": "1", "prerelease": "true", "files": {}})",
        R"({"product": "tovi", "version": "1", "files": []})",
        R"({"product": "tovi", "version": "1", "files": {"pkg": {"size": 1}}})",
        R"({"product": "tovi", "version": "1", "files": {"pkg": {"name": "a", "size": "1"}}})",
        R"(["tovi"])",
    };
    // The texts are valid JSON, so the exception has to come from fromJSON: a parse error of
    // nlohmann::json is no std::invalid_argument and would fail the test.
    for (const char* manifest : manifests)
        EXPECT_THROW(AppRelease::fromJSON(json::parse(manifest)), std::invalid_argument) << manifest;
}

TEST(AppRelease, RefusesSegmentsThatWouldLeaveTheReleasesFolder) {
    for (const char* segment : {".", "..", "", "a/b", "../tovi"}) {
        const json file = {{"name", "TOVI.pkg"}};
        // The segment takes the place of the file name, the version and the product in turn while
        // the other two stay valid, so a refusal can only be due to that one place.
        const json manifests[] = {
            {{"product", "tovi"}, {"version", "1.4.0"}, {"files", {{"pkg", {{"name", segment}}}}}},
            {{"product", "tovi"}, {"version", segment}, {"files", {{"pkg", file}}}},
            {{"product", segment}, {"version", "1.4.0"}, {"files", {{"pkg", file}}}},
        };
        for (const json& manifest : manifests)
            EXPECT_THROW(AppRelease::fromJSON(manifest), std::invalid_argument) << manifest.dump();
    }
    // Dots inside a segment are no dot segments.
    const json manifest = {{"product", ".tovi"}, {"version", "1..4"}, {"files", {{"pkg", {{"name", "...pkg"}}}}}};
    const AppRelease read = AppRelease::fromJSON(manifest);
    EXPECT_EQ(read.url(*read.installer(), *Url::parse("https://updates.example/r")).absoluteString(),
              "https://updates.example/r/.tovi/1..4/...pkg");
}

TEST(AppRelease, InstallerIsThePackageElseTheDefaultFile) {
    const json pkg = {{"name", "a.pkg"}};
    const json zip = {{"name", "a.zip"}};
    // The "pkg" entry wins even when the default names the zip. Without it the default must name
    // an existing key: a lone zip without a default, or the default "dmg" with no such file, gives
    // no installer.
    const struct {
        json files;
        std::optional<std::string> defaultFile;
        std::optional<std::string> installer;
    } cases[] = {
        {{{"pkg", pkg}, {"zip", zip}}, "zip", "a.pkg"},
        {{{"zip", zip}}, "zip", "a.zip"},
        {{{"zip", zip}}, std::nullopt, std::nullopt},
        {{{"zip", zip}}, "dmg", std::nullopt},
        {json::object(), std::nullopt, std::nullopt},
    };
    for (const auto& item : cases) {
        const auto installer = release(item.files, item.defaultFile).installer();
        EXPECT_EQ(installer ? std::optional(installer->name) : std::nullopt, item.installer) << item.files.dump();
    }
}

TEST(AppRelease, URLAppendsProductVersionAndNameAsEscapedSegments) {
    // The files can stay empty because url() gets the file as an argument and need not find it in
    // the release.
    const AppRelease r = release(json::object());
    // A base with or without a final slash gives a single slash before the product. Spaces,
    // parentheses and non-ASCII characters are percent-encoded as UTF-8 bytes, so 托 becomes
    // %E6%89%98.
    const struct {
        const char* base;
        const char* name;
        const char* url;
    } cases[] = {
        {"https://updates.example/releases", "Installer-1.4.0.pkg",
         "https://updates.example/releases/tovi/1.4.0/Installer-1.4.0.pkg"},
        {"https://updates.example/", "TOVI 1.4.0 (Beta).pkg", "https://updates.example/tovi/1.4.0/TOVI%201.4.0%20%28Beta%29.pkg"},
        {"http://127.0.0.1:8080", "托维.pkg", "http://127.0.0.1:8080/tovi/1.4.0/%E6%89%98%E7%BB%B4.pkg"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(r.url({item.name}, *Url::parse(item.base)).absoluteString(), item.url);
}

TEST(AppRelease, SupportsSystemsFromItsMinimumOn) {
    // Parts compare as numbers from the left and a missing part counts as 0. So "14" admits
    // 14.0.0, 13.6.9 fails at its first part despite the larger later ones, and 14.2.0 fails
    // "14.2.1" at the third.
    const struct {
        std::optional<std::string> minimum;
        OperatingSystemVersion system;
        bool supported;
    } cases[] = {
        {std::nullopt, {0, 0, 0}, true},
        {"14.0", {14, 0, 0}, true},
        {"14.0", {15, 1, 0}, true},
        {"14.0", {13, 6, 9}, false},
        {"14", {14, 0, 0}, true},
        {"14.2.1", {14, 2, 0}, false},
        {"12", {12, 0, 0}, true},
    };
    for (const auto& item : cases) {
        AppRelease r = release(json::object());
        r.minimumSystemVersion = item.minimum;
        EXPECT_EQ(r.supportsThisSystem(item.system), item.supported) << item.minimum.value_or("none");
    }
}
