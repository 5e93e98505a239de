/*
 * Checks how registry JSON becomes packages, how a package is found by its id, and which download
 * request and version its source yields. The decoding tests patch one valid entry, wrap it with
 * registryText and pass the text to decode directly or to load through a file. Another test walks
 * the bundled registry and compares it with the archives on disk. The address tests bypass the
 * registry and decode a single package around a given source.
 */
#include "TOVICore/Packages/DictionaryRegistry.h"

#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/tests/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
using nlohmann::json;
using ::testing::ElementsAre;

namespace {

// 64 hexadecimal digits; the first seven, 0123456, come back below as the version of packages
// whose source has no tag or asset number.
const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Applies the changes as a JSON merge patch: nested objects are merged key by key, so a change to
// "source" adds to the four keys there instead of replacing them.
json entry(const json& changes = json::object()) {
    json package = {{"id", "mini"},          {"title", "Mini"},     {"summary", "A tiny schema"},
                    {"homepage", "https://example.org"},            {"license", "MIT"},
                    {"kind", "schema"},      {"schemas", {"mini"}}, {"requires", json::array()},
                    {"source", {{"type", "github-release"}, {"repo", "o/r"}, {"tag", "v1"}, {"asset", "a.zip"}}},
                    {"sha256", digest}};
    package.merge_patch(changes);  // a null value removes the key
    return package;
}

// The version is taken as JSON and not as an int, so that a test can also pass the text "3".
std::string registryText(const std::vector<json>& packages, const json& version = 3) {
    json registry = {{"version", version}, {"updated", "2025-03"}};
    registry["packages"] = json(packages);
    return registry.dump();
}

// Replaces the whole source, unlike a patch through entry, so no repo, tag or asset of the default
// entry is left to influence the address.
DictionaryPackage withSource(const json& fields) {
    json package = entry();
    package["source"] = fields;
    return DictionaryPackage::fromJSON(package);
}

} // namespace

TEST(DictionaryRegistry, DecodesEveryFieldAndIgnoresUnknownKeys) {
    // The null attribution is dropped by the merge patch, so the key is absent from the text and
    // the field must come out empty.
    const auto registry = DictionaryRegistry::decode(registryText(
        {entry({{"size", 12}, {"family", "ice"}, {"conflicts", {"other"}}, {"advanced", true},
                {"licenseURL", "https://example.org/LICENSE"}, {"attribution", nullptr}, {"unknown", 1}})}));
    EXPECT_EQ(registry.version, 3);
    EXPECT_EQ(registry.updated, "2025-03");
    ASSERT_EQ(registry.packages.size(), 1u);
    const DictionaryPackage& p = registry.packages.front();
    EXPECT_EQ(p.kind, DictionaryPackage::Kind::schema);
    EXPECT_EQ(p.size, 12);
    EXPECT_EQ(p.family, "ice");
    EXPECT_EQ(p.conflicts, std::vector<std::string>{"other"});
    EXPECT_EQ(p.advanced, true);
    EXPECT_EQ(p.licenseURL, "https://example.org/LICENSE");
    EXPECT_FALSE(p.attribution);
    EXPECT_EQ(p.source.tag, "v1");
}

TEST(DictionaryRegistry, ASingleBadEntryEmptiesTheWholeRegistry) {
    test::TempDir dir;
    // In order: an unknown kind beside a good entry, no digest, a size given as text, a number for
    // a flag, a fractional asset number, a version given as text, and text that is not JSON.
    const std::vector<std::string> texts{
        registryText({entry(), entry({{"id", "b"}, {"kind", "theme"}})}),
        registryText({entry({{"sha256", nullptr}})}),
        registryText({entry({{"size", "12"}})}),
        registryText({entry({{"advanced", 1}})}),
        registryText({entry({{"source", {{"assetID", 1.5}}}})}),
        registryText({entry()}, "3"),
        "not json",
    };
    // Shows that the unchanged entry decodes, so the failures below are due to the changes.
    ASSERT_EQ(DictionaryRegistry::decode(registryText({entry()})).packages.size(), 1u);
    for (const std::string& text : texts) {
        test::writeFile(dir / "registry.json", text);
        // load reports a bad file by returning an empty registry and does not throw; a missing
        // file, below, is treated alike.
        EXPECT_EQ(DictionaryRegistry::load(dir / "registry.json"), DictionaryRegistry{}) << text;
    }
    EXPECT_EQ(DictionaryRegistry::load(dir / "missing.json"), DictionaryRegistry{});
}

TEST(DictionaryRegistry, FindsTheFirstPackageWithExactlyTheId) {
    // Two entries may share an id; the order in the file then decides, and the case of the letters
    // matters.
    const auto registry = DictionaryRegistry::decode(
        registryText({entry({{"title", "first"}}), entry({{"title", "second"}})}));
    EXPECT_EQ(registry.package("mini")->title, "first");
    EXPECT_FALSE(registry.package("Mini"));
}

// The registry the build packs from Debian's rime data lists only what this
// build can install: each archive is where its address says, verifies and has
// its size; what a package requires is in the registry; and the schemas come
// only as packages, not in the shared data.
TEST(DictionaryRegistry, TheShippedRegistryListsOnlyWhatVerifies) {
    const DictionaryRegistry& registry = DictionaryRegistry::bundled();
    std::vector<std::string> ids;
    for (const DictionaryPackage& package : registry.packages) {
        ids.push_back(package.id);
        EXPECT_EQ(package.kind, DictionaryPackage::Kind::schema);
        // ASSERT leaves the test at once, which keeps front() from being called on an empty list.
        ASSERT_FALSE(package.schemas.empty());
        EXPECT_EQ(package.schemas.front(), package.id);
        const auto url = package.source.downloadURL();
        ASSERT_TRUE(url && url->scheme() == "file") << package.id;
        // The address is percent-encoded, so it has to be decoded before it can name a file on
        // disk.
        const std::filesystem::path archive = url->percentDecodedPath();
        EXPECT_NO_THROW(PackageManager::verify(package, archive)) << package.id;
        EXPECT_EQ(package.size, static_cast<int64_t>(std::filesystem::file_size(archive))) << package.id;
        for (const std::string& required : package.requires_) EXPECT_TRUE(registry.package(required)) << required;
        // A schema file in the shared data would make it available without its package.
        for (const std::string& schema : package.schemas)
            EXPECT_FALSE(std::filesystem::exists(test::sharedSupport() / (schema + ".schema.yaml"))) << schema;
        EXPECT_FALSE(package.license.empty());
    }
    // ElementsAre compares the order as well as the names.
    EXPECT_THAT(ids, ElementsAre("wubi86", "cangjie5", "terra_pinyin", "bopomofo", "jyut6ping3", "quick5",
                                 "combo_pinyin", "array30"));
    EXPECT_THAT(registry.package("bopomofo")->requires_, ElementsAre("cangjie5", "terra_pinyin"));
    EXPECT_THAT(registry.package("wubi86")->schemas, ElementsAre("wubi86", "wubi_pinyin", "wubi_trad"));
    EXPECT_EQ(registry.package("jyut6ping3")->license, "CC-BY-4.0, Apache-2.0, ODbL-1.0, LGPL-3");
}

TEST(DictionaryPackage, DownloadAddressesRequestsAndVersions) {
    // Both roots end in a slash, and the paths are appended directly to them.
    const CodeHostingRoots roots{.web = "http://127.0.0.1:9/", .api = "http://127.0.0.1:9/api/"};
    struct Case {
        json source;
        // Empty where the source yields no request at all.
        std::optional<std::string> address;
        std::string version;
    };
    // A release needs its asset name: a url beside it is no substitute. A release asset goes
    // through the API root, and its version is asset-42 even though a tag is given; number 0 gives
    // no address but still a version. A plain url is refused when it holds a raw space, and
    // otherwise kept as written, with x/../ unresolved.
    const std::vector<Case> cases{
        {{{"type", "github-release"}, {"repo", "o/r"}, {"tag", "v1"}, {"asset", "a.zip"}},
         "http://127.0.0.1:9/o/r/releases/download/v1/a.zip", "v1"},
        {{{"type", "github-release"}, {"repo", "o/r"}, {"tag", "v1"}, {"url", "https://example.org/a.zip"}},
         std::nullopt, "v1"},
        {{{"type", "github-release-asset"}, {"repo", "o/r"}, {"assetID", 42}, {"tag", "v9"}},
         "http://127.0.0.1:9/api/repos/o/r/releases/assets/42", "asset-42"},
        {{{"type", "github-release-asset"}, {"repo", "o/r"}, {"assetID", 0}}, std::nullopt, "asset-0"},
        {{{"type", "plain"}, {"url", "https://example.org/x/../a b.zip"}}, std::nullopt, "0123456"},
        {{{"type", "plain"}, {"url", "https://example.org/x/../a.zip"}}, "https://example.org/x/../a.zip", "0123456"},
        {{{"type", "plain"}}, std::nullopt, "0123456"},
    };
    for (const Case& c : cases) {
        const DictionaryPackage package = withSource(c.source);
        const auto request = package.source.downloadRequest(roots);
        // Turns the request into an optional text, so a missing request and a wrong address are
        // caught by one comparison.
        EXPECT_EQ(request ? std::optional(request->url.absoluteString()) : std::nullopt, c.address) << c.source;
        EXPECT_EQ(package.version(), c.version) << c.source;
        if (!request) continue;
        EXPECT_EQ(request->method, "GET");
        EXPECT_EQ(request->timeout, std::chrono::seconds(300));
        const bool asset = package.source.type == "github-release-asset";
        // GitHub's API answers an asset address with a JSON description unless the request accepts
        // application/octet-stream, so this header is what brings the file itself.
        const HTTPHeaders expected = asset ? HTTPHeaders{{"Accept", "application/octet-stream"}} : HTTPHeaders{};
        EXPECT_EQ(request->headers, expected);
    }
    // Without explicit roots the address is on the public host.
    EXPECT_EQ(withSource({{"type", "github-release"}, {"repo", "o/r"}, {"tag", "v1"}, {"asset", "a.zip"}})
                  .source.downloadURL()
                  ->absoluteString(),
              "https://github.com/o/r/releases/download/v1/a.zip");
}
