/*
 * Exercises the catalog of vocabulary feeds from decoding to disk and network. The loading and
 * refreshing tests build TOVIPaths on a temporary directory, with the cached catalog in the user
 * tree and the shipped one in the shared tree. Refresh takes its address from the environment
 * variable TOVI_SITE_URL and gets its reply from a VocabularyHost or, in the redirect test, from a
 * function passed in. The remaining tests compare feeds with subscriptions and read the catalog
 * kept in the source tree.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Vocabulary/VocabularyCatalog.h"

#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/VocabularyHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono;
using namespace tovi;
namespace fs = std::filesystem;

namespace {

// The parse result is dereferenced unchecked, so the address must be one that Url::parse accepts.
VocabularyCatalog::Feed feed(const std::string& id, const std::string& url) {
    return {.id = id, .name = id, .description = "words", .url = *Url::parse(url)};
}

// Id and name are fixed, so the address and the feed id alone decide how a feed matches.
VocabularySubscription subscription(const std::string& url, std::optional<std::string> feedID = std::nullopt) {
    return {.id = "sub", .name = "sub", .url = *Url::parse(url), .addedAt = sys_days(2025y / March / 1),
            .feedID = std::move(feedID)};
}

// The name is spliced into the JSON unescaped, so it must hold no quote or backslash. The key
// "extra" is unknown to the decoder and must be ignored, and "size" is left out on purpose for the
// check of absent fields.
std::string catalogText(const std::string& name) {
    return R"({"version": 2, "name": ")" + name +
           R"(", "homepage": "https://example.org/", "feeds": [{"id": "it", "name": "IT", "description": "terms",
              "url": "https://example.org/it.txt", "entries": 1200, "sha256": "ab", "extra": true}]})";
}

} // namespace

TEST(VocabularyCatalog, DecodesStrictlyAndEncodesWithoutAbsentFields) {
    const auto catalog = nlohmann::json::parse(catalogText("A")).get<VocabularyCatalog>();
    EXPECT_EQ(catalog.version, 2);
    EXPECT_EQ(catalog.homepage->absoluteString(), "https://example.org/");
    ASSERT_EQ(catalog.feeds.size(), 1u);
    EXPECT_EQ(catalog.feeds[0].entries, 1200);
    EXPECT_EQ(catalog.feeds[0].sha256, "ab");
    EXPECT_EQ(catalog.feeds[0].size, std::nullopt);
    EXPECT_EQ(nlohmann::json(catalog).get<VocabularyCatalog>(), catalog);
    // An absent optional must leave no key at all, not a null.
    EXPECT_FALSE(nlohmann::json(catalog.feeds[0]).contains("size"));

    // In order: a feed without description, a relative feed address, a version given as text, and
    // a catalog without feeds.
    for (const char* broken : {
             R"({"version": 1, "name": "x", "feeds": [{"id": "a", "name": "a", "url": "https://e.org/a"}]})",
             R"({"version": 1, "name": "x", "feeds": [{"id": "a", "name": "a", "description": "", "url": "a.txt"}]})",
             R"({"version": "1", "name": "x", "feeds": []})",
             R"({"version": 1, "name": "x"})",
         })
        EXPECT_THROW(nlohmann::json::parse(broken).get<VocabularyCatalog>(), std::exception) << broken;
}

TEST(VocabularyCatalog, LoadsTheCachedCopyElseTheShippedOne) {
    test::TempDir dir;
    TOVIPaths paths(dir / "user");
    EXPECT_EQ(VocabularyCatalog::load(paths), std::nullopt);

    paths.sharedDataDir = dir / "shared";
    test::writeFile(dir / "shared/tovi/vocabulary-catalog.json", catalogText("shipped"));
    // A cached copy that can't be parsed must not hide the shipped one.
    test::writeFile(dir / "user/tovi/subscriptions/catalog.json", "{ not json");
    EXPECT_EQ(VocabularyCatalog::load(paths)->name, "shipped");

    test::writeFile(dir / "user/tovi/subscriptions/catalog.json", catalogText("cached"));
    EXPECT_EQ(VocabularyCatalog::load(paths)->name, "cached");
}

TEST(VocabularyCatalog, RefreshCachesTheRepliedBytesOnlyWhenAllIsWell) {
    test::TempDir dir;
    const TOVIPaths paths(dir / "user");
    test::VocabularyHost host;
    host.start();
    const fs::path cached = dir / "user/tovi/subscriptions/catalog.json";

    {
        // Without a site address there is nothing to ask, so refresh must throw. The block ends
        // this override before the next one begins.
        const test::ScopedEnv site("TOVI_SITE_URL", std::nullopt);
        EXPECT_EQ(VocabularyCatalog::remoteURL(), std::nullopt);
        EXPECT_THROW(VocabularyCatalog::refresh(paths), Error);
    }
    // The trailing slash must not double up with the one that starts the API path.
    const test::ScopedEnv site("TOVI_SITE_URL", host.root() + "/");
    EXPECT_EQ(VocabularyCatalog::remoteURL()->absoluteString(), host.url("/api/vocabulary.json"));

    // The largest accepted reply: valid JSON padded with spaces.
    std::string largest = catalogText("large");
    // Pads the text to maxBytes - 1 bytes in total, so the single space added further down reaches
    // maxBytes and is refused.
    largest += std::string(VocabularyCatalog::maxBytes - 1 - largest.size(), ' ');
    host.put("/api/vocabulary.json", {.body = largest});
    EXPECT_EQ(VocabularyCatalog::refresh(paths).name, "large");
    // The padding is still there, so the file holds the reply's raw bytes and not a re-encoded
    // catalog.
    EXPECT_EQ(test::readFile(cached), largest);

    // Expects a SubscriptionError carrying the HTTP status and an untouched cache. Another
    // exception type would escape the lambda and fail the test.
    const auto failsWithStatus = [&](const test::VocabularyHost::File& reply, int status) {
        host.put("/api/vocabulary.json", reply);
        try {
            VocabularyCatalog::refresh(paths);
            ADD_FAILURE() << "no error";
        } catch (const SubscriptionError& error) {
            EXPECT_EQ(error.number(), status);
        }
        EXPECT_EQ(test::readFile(cached), largest);
    };
    failsWithStatus({.body = catalogText("moved"), .status = 404}, 404);
    // The file has no entity tag, so the host sends this status as given. Refresh counts it as a
    // failure, even with a cached copy present.
    failsWithStatus({.status = 304}, 304);
    // One byte too long: the size check fails although the status is 200.
    failsWithStatus({.body = largest + " "}, 200);

    // Valid JSON of the wrong shape is reported as std::invalid_argument, not as a
    // SubscriptionError.
    host.put("/api/vocabulary.json", {.body = R"({"feeds": "none"})"});
    EXPECT_THROW(VocabularyCatalog::refresh(paths), std::invalid_argument);
    EXPECT_EQ(test::readFile(cached), largest);
}

TEST(VocabularyCatalog, ARefusedRedirectToPlainHttpIsNamedAndNothingCached) {
    test::TempDir dir;
    const TOVIPaths paths(dir / "user");
    const test::ScopedEnv site("TOVI_SITE_URL", "https://tovi.example");
    try {
        // Stands in for the network. Refresh must turn the HTTPError into a SubscriptionError that
        // keeps the refused address.
        VocabularyCatalog::refresh(paths, [](const HTTPRequest&) -> HTTPDataResult {
            throw HTTPError::insecureRedirect("http://elsewhere.example/api/vocabulary.json");
        });
        ADD_FAILURE() << "no error";
    } catch (const SubscriptionError& error) {
        EXPECT_EQ(error.kind(), SubscriptionError::Kind::insecureRedirect);
        EXPECT_EQ(error.description(), "词库目录的地址被重定向到不加密的地址 http://elsewhere.example/api/vocabulary.json"
                                       "，已拒绝；请改用 https 地址");
    }
    EXPECT_FALSE(fs::exists(dir / "user/tovi/subscriptions/catalog.json"));
}

TEST(VocabularyCatalog, OffersTheFeedsNoSubscriptionCovers) {
    VocabularyCatalog catalog{.version = 1, .name = "c",
                              .feeds = {feed("a", "https://e.org/a.txt"), feed("b", "https://e.org/b.txt"),
                                        feed("c", "https://e.org/c.txt"), feed("d", "https://e.org/d.txt")}};
    // A feed id outranks the address: this subscription matches feed a by id and not feed b, whose
    // address it uses.
    const auto followsAWithBsAddress = subscription("https://e.org/b.txt", "a");
    EXPECT_TRUE(catalog.feeds[0].matches(followsAWithBsAddress));
    EXPECT_FALSE(catalog.feeds[1].matches(followsAWithBsAddress));
    const auto plainC = subscription("https://e.org/c.txt");
    EXPECT_TRUE(catalog.feeds[2].matches(plainC));
    // Addresses are compared exactly, so a trailing slash or a capital in the host makes a
    // different one.
    EXPECT_FALSE(catalog.feeds[3].matches(subscription("https://e.org/d.txt/")));
    EXPECT_FALSE(catalog.feeds[3].matches(subscription("https://E.org/d.txt")));

    std::vector<std::string> ids;
    // Feed a is covered by id and c by address. Feed b is withheld too, although matches() denies
    // it, because its address is already subscribed to. That leaves d.
    for (const auto& offered : catalog.availableFeeds({followsAWithBsAddress, plainC})) ids.push_back(offered.id);
    EXPECT_EQ(ids, std::vector<std::string>{"d"});
    EXPECT_TRUE(VocabularyCatalog{}.availableFeeds({}).empty());
}

TEST(VocabularyCatalog, TheShippedCopyDecodes) {
    const test::TempDir dir;
    TOVIPaths paths(dir / "user");
    // The user directory has no cached copy, so load falls through to this tree.
    paths.sharedDataDir = test::sourceDir() / "SharedSupport";
    const auto shipped = VocabularyCatalog::load(paths);
    ASSERT_TRUE(shipped);
    for (const auto& offered : shipped->feeds) {
        EXPECT_TRUE(offered.url.scheme() == "https") << offered.id;
        // The checksum may be absent, but if present it needs the 64 hex digits of a SHA-256.
        EXPECT_FALSE(offered.sha256 && offered.sha256->size() != 64) << offered.id;
    }
}
