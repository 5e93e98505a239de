/*
 * Exercises the operations that change the subscription list: add, remove, setInterval, save and
 * follow. The fixture pairs a SubscriptionManager on a temporary user folder with a loopback host
 * that counts requests, so a test can see both what was stored and whether a download took place.
 * An address that can't be used throws and stores nothing, while a download that fails is kept as
 * a subscription with its lastError set. The path normalize takes through surrounding spaces and
 * schemes is tested on its own first.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/Support/Unicode.h"
#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/VocabularyHost.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace tovi;
namespace fs = std::filesystem;

namespace {

// The id doubles as the name. The address must parse, because the result is dereferenced
// unchecked.
VocabularyCatalog::Feed feed(const std::string& id, const std::string& url,
                             std::optional<std::string> sha256 = std::nullopt) {
    return {.id = id, .name = id, .description = "words", .url = *Url::parse(url), .sha256 = std::move(sha256)};
}

class SubscriptionEditing : public ::testing::Test {
protected:
    void SetUp() override {
        host.put("/words.txt", {.body = "hello\nworld\n", .etag = "\"a\""});
        host.start();
    }

    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& item : manager.subscriptions()) result.push_back(item.id);
        return result;
    }

    test::TempDir dir;
    test::VocabularyHost host;
    // Declared after dir, since its paths lie inside that folder, which has to exist first and be
    // removed last.
    SubscriptionManager manager{TOVIPaths(dir / "user")};
};

// The path with its spaces written as %20.
std::string replacing(std::string path) {
    // The search goes on from the replaced spot, where "%20" holds no space, so the loop ends: "a
    // b c" becomes "a%20b%20c".
    for (size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at)) path.replace(at, 1, "%20");
    return path;
}

} // namespace

TEST(SubscriptionManagerNormalize, AcceptsWebAndFileAddressesAndRawsCodeHostingPages) {
    // Unsets both overrides so that the built-in GitHub addresses apply, whatever environment the
    // tests are started in.
    const test::ScopedEnv web("TOVI_GITHUB_URL", std::nullopt);
    const test::ScopedEnv raw("TOVI_GITHUB_RAW_URL", std::nullopt);
    // Surrounding white space goes, including the ideographic space U+3000. A release download
    // keeps its address, as it is no file page. The scheme is compared as written: "HTTPS" is
    // refused here although Url::parse accepts it.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {" \n https://example.com/words.txt\t\n", "https://example.com/words.txt"},
        {"\u3000http://example.com/a.txt\u3000", "http://example.com/a.txt"},
        {"https://github.com/o/r/blob/main/dicts/blob/w.dict.yaml",
         "https://raw.githubusercontent.com/o/r/main/dicts/w.dict.yaml"},
        {"https://github.com/o/r/releases/download/v1/w.txt", "https://github.com/o/r/releases/download/v1/w.txt"},
        {"file:///tmp/words.txt", "file:///tmp/words.txt"},
        {"example.com/words.txt", std::nullopt},
        {"ftp://example.com/words.txt", std::nullopt},
        {"HTTPS://example.com/words.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto url = SubscriptionManager::normalize(text);
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, expected) << text;
    }
}

TEST_F(SubscriptionEditing, AddFormsIdsAndNamesFromTheFileName) {
    // An id is the decoded file name without its last extension, in lower case, with punctuation
    // dropped and cut to 24 characters, so the 30 letters of the last case end at "x". A name with
    // nothing left becomes "sub"; when that is taken, as for "/!!.txt", an "x" is added. The order
    // of the cases matters for this.
    const std::pair<std::string, std::string> cases[] = {
        {"/My-Words.dict.yaml", "mywordsdict"},
        {"/%E8%AE%A1%E7%AE%97%E6%9C%BA.txt", "计算机"},
        {"/--.txt", "sub"},
        {"/!!.txt", "subx"},
        {"/abcdefghijklmnopqrstuvwxyzABCD.txt", "abcdefghijklmnopqrstuvwx"},
    };
    for (const auto& [path, id] : cases) {
        // The host finds its files by decoded path, so the escaped address has to be registered
        // under its plain name.
        host.put(path == "/%E8%AE%A1%E7%AE%97%E6%9C%BA.txt" ? "/计算机.txt" : path, {.body = "hello\n"});
        const auto added = manager.add(host.url(path), std::nullopt);
        EXPECT_EQ(added.id, id) << path;
        EXPECT_EQ(added.lastError, std::nullopt) << path;
        EXPECT_EQ(added.entryCount, 1) << path;
    }
    // The display name keeps what the id loses: capitals, hyphen and extension, with the escapes
    // decoded.
    EXPECT_EQ(manager.subscriptions()[0].name, "My-Words.dict.yaml");
    EXPECT_EQ(manager.subscriptions()[1].name, "计算机.txt");

    const auto named = manager.add(host.url("/words.txt"), "我的词库");
    EXPECT_EQ(named.name, "我的词库");
    EXPECT_EQ(named.etag, "\"a\"");
    EXPECT_EQ(named.interval, std::nullopt);
    // An empty name counts as none given. The host has no such file, yet the subscription is still
    // made and named.
    EXPECT_EQ(manager.add(host.url("/other.txt"), "").name, "other.txt");
}

TEST_F(SubscriptionEditing, AddKeepsFailedDownloadsAndKnownAddresses) {
    const auto failed = manager.add(host.url("/missing.txt"));
    EXPECT_EQ(failed.lastError, "下载失败（HTTP 404）");
    EXPECT_EQ(ids(), std::vector<std::string>{"missing"});

    const auto first = manager.add(" " + host.url("/words.txt") + "\n");
    const size_t requests = host.requestCount();
    // A known address gives back the stored subscription as it is: the new name is ignored and
    // nothing is downloaded. It matches although the first add had a space and a line break around
    // it, so trimming comes before the comparison.
    EXPECT_EQ(manager.add(host.url("/words.txt"), "other name"), first);
    EXPECT_EQ(host.requestCount(), requests);

    try {
        manager.add("words.txt");
        ADD_FAILURE() << "no error";
    } catch (const SubscriptionError& error) {
        EXPECT_EQ(error.description(), "请输入 http(s) 开头的词库地址");
    }

    // The feed supplies its id and checksum, but the address passed to add wins over the feed's
    // own. The query makes this a different address from the one above. "ab" can't equal a
    // SHA-256, so the text is refused while the subscription stays.
    const auto feedSubscription = manager.add(host.url("/words.txt?v=2"), std::nullopt, feed("it", "https://x.org/i", "ab"));
    EXPECT_EQ(feedSubscription.feedID, "it");
    EXPECT_EQ(feedSubscription.expectedSHA256, "ab");
    EXPECT_EQ(feedSubscription.url.absoluteString(), host.url("/words.txt?v=2"));
    EXPECT_EQ(feedSubscription.lastError, "下载的文件与词库目录登记的 SHA-256 不一致，未使用");
}

// An address with spaces, as a file manager shows a local file, is refused
// with how to write it; written so, it is subscribed.
TEST_F(SubscriptionEditing, AnAddressWithSpacesIsToldHowToWriteIt) {
    test::writeFile(dir / "my words" / "词 库.txt", "hello\n");
    const std::string folder = (dir / "my words").string();
    // Advice on "%20" is given only where the corrected address would be accepted; without a
    // scheme, or with ftp, the general message comes instead. White space at the ends is trimmed
    // first and never shows up as "%20" in the advice.
    const struct {
        std::string typed;
        std::string message;
    } cases[] = {
        {"file://" + folder + "/词 库.txt", "地址里的空格要写成 %20，例如 file://" + replacing(folder) + "/词%20库.txt"},
        {" file://" + folder + "/词 库.txt\n", "地址里的空格要写成 %20，例如 file://" + replacing(folder) + "/词%20库.txt"},
        {"https://example.com/my words.txt", "地址里的空格要写成 %20，例如 https://example.com/my%20words.txt"},
        {"my words.txt", "请输入 http(s) 开头的词库地址"},
        {"ftp://example.com/my words.txt", "请输入 http(s) 开头的词库地址"},
    };
    for (const auto& c : cases) {
        try {
            manager.add(c.typed);
            ADD_FAILURE() << c.typed << ": no error";
        } catch (const SubscriptionError& error) {
            EXPECT_EQ(error.kind(), SubscriptionError::Kind::invalidURL) << c.typed;
            EXPECT_EQ(error.description(), c.message) << c.typed;
        }
    }
    // None of the refused addresses left an entry behind. The spelling the message suggests then
    // works, so the advice can be followed literally.
    EXPECT_TRUE(manager.subscriptions().empty());
    const auto added = manager.add("file://" + replacing(folder) + "/词%20库.txt");
    EXPECT_EQ(added.lastError, std::nullopt);
    EXPECT_EQ(added.entryCount, 1);
}

TEST_F(SubscriptionEditing, EveryTextAddStoresIsUTF8SoTheListStaysReadable) {
    ASSERT_EQ(manager.add(host.url("/words.txt")).lastError, std::nullopt);
    // The file name holds a byte that is not valid UTF-8, and the address below reaches it through
    // the escape "%FF".
    test::writeFile(dir / "a\xff.txt", "hello\n");
    const std::string folder = "file://" + dir.path().string();

    const auto oddName = manager.add(folder + "/a%FF.txt");
    // Decoding would give invalid UTF-8, so the name stays in its escaped form, while the file
    // itself is still opened by its real bytes.
    EXPECT_EQ(oddName.name, "a%FF.txt");
    EXPECT_EQ(oddName.lastError, std::nullopt);
    EXPECT_EQ(oddName.entryCount, 1);
    // The failure names a path that isn't UTF-8.
    const auto missing = manager.add(folder + "/%FE/b.txt");
    ASSERT_TRUE(missing.lastError.has_value());
    EXPECT_TRUE(isValidUTF8(*missing.lastError)) << *missing.lastError;
    host.put("/tagged.txt", {.body = "hello\n", .etag = "\"\xff\""});
    const auto tagged = manager.add(host.url("/tagged.txt"));
    EXPECT_EQ(tagged.lastError, std::nullopt);
    // Only the tag is given up; the download it came with still counts as a success.
    EXPECT_EQ(tagged.etag, std::nullopt);
    EXPECT_THROW(manager.add(host.url("/\xff.txt")), SubscriptionError);

    EXPECT_FALSE(manager.hasUnreadableList());
    // The id "a" shows that the invalid byte is left out of the id rather than spelled out as
    // "ff".
    EXPECT_EQ(ids(), (std::vector<std::string>{"words", "a", "b", "tagged"}));
}

TEST_F(SubscriptionEditing, AddStopsAtThirtyTwoSubscriptions) {
    std::vector<VocabularySubscription> list;
    for (int i = 0; i < SubscriptionManager::maxSubscriptions; ++i)
        list.push_back({.id = "s" + std::to_string(i), .name = "s", .url = *Url::parse(host.url("/s" + std::to_string(i))),
                        .addedAt = sys_days(2025y / March / 1)});
    // Saving the list directly fills it to the limit without 32 downloads, which keeps the request
    // count at zero for the check at the end.
    manager.save(list);
    try {
        manager.add(host.url("/words.txt"));
        ADD_FAILURE() << "no error";
    } catch (const SubscriptionError& error) {
        EXPECT_EQ(error.description(), "最多订阅 32 个词库，请先移除不再使用的订阅");
    }
    // The search for a known address comes before the limit, so a full list still answers for what
    // it contains.
    EXPECT_EQ(manager.add(host.url("/s7")).id, "s7");
    EXPECT_EQ(manager.subscriptions(), list);
    EXPECT_EQ(host.requestCount(), 0u);
}

TEST_F(SubscriptionEditing, RemoveDeletesOnlyTheTextOfASubscriptionThatExisted) {
    const auto added = manager.add(host.url("/words.txt"));
    const fs::path text = *manager.cacheURL(added.id);
    ASSERT_TRUE(fs::exists(text));
    // This is where "../../x" would lead from the folder of cached texts:
    // "user/tovi/subscriptions/../../x.txt" is "user/x.txt".
    const fs::path outside = dir / "user/x.txt";
    test::writeFile(outside, "keep");
    test::writeFile(dir / "user/tovi/subscriptions/ghost.txt", "keep");

    // "ghost" has a text on disk but no subscription, and "WORDS" differs only in case. An id must
    // match a stored one exactly before any file is deleted.
    for (const char* unknown : {"../../x", "ghost", "WORDS"}) {
        manager.remove(unknown);
        EXPECT_EQ(ids(), std::vector<std::string>{"words"});
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(dir / "user/tovi/subscriptions/ghost.txt"));

    manager.remove("words");
    EXPECT_TRUE(ids().empty());
    EXPECT_FALSE(fs::exists(text));
    // Removing an id that is already gone is no error.
    EXPECT_NO_THROW(manager.remove("words"));
}

TEST_F(SubscriptionEditing, SetIntervalStoresTheChoiceExplicitly) {
    manager.add(host.url("/words.txt"));
    // An unknown id is ignored, and the existing subscription keeps its unset interval.
    manager.setInterval("nobody", VocabularySubscription::UpdateInterval::weekly);
    EXPECT_EQ(manager.subscriptions()[0].interval, std::nullopt);
    manager.setInterval("words", VocabularySubscription::UpdateInterval::daily);
    EXPECT_EQ(manager.subscriptions()[0].interval, VocabularySubscription::UpdateInterval::daily);
    EXPECT_NE(test::readFile(dir / "user/tovi/subscriptions.json").find("\"daily\""), std::string::npos);
}

TEST_F(SubscriptionEditing, FollowLinksAndMovesSubscriptionsToTheirFeeds) {
    // Every record starts with a tag, so the checks below can tell which ones follow has cleared.
    const auto make = [](const std::string& id, const std::string& url, std::optional<std::string> feedID) {
        return VocabularySubscription{.id = id, .name = id, .url = *Url::parse(url), .addedAt = sys_days(2025y / March / 1),
                                      .etag = "\"old\"", .feedID = std::move(feedID)};
    };
    // Each record stands for one outcome. "branch" differs from the feed "it" only in the ref,
    // "dev" against "v2", so it is linked and moved. "sha" keeps its address but gets a checksum.
    // "gone" names a feed the catalogue lacks, and "steady" is already up to date. "plain" has the
    // same path as "branch" but another host, so it stays unlinked.
    manager.save({
        make("branch", "https://raw.example/o/r/dev/it.txt", std::nullopt),
        make("sha", "https://e.org/med.txt", "med"),
        make("gone", "https://e.org/gone.txt", "gone"),
        make("steady", "https://e.org/law.txt", "law"),
        make("local", "https://e.org/a.txt", "local"),
        make("plain", "https://other.example/o/r/dev/it.txt", std::nullopt),
    });
    const VocabularyCatalog catalog{
        .version = 1, .name = "c",
        .feeds = {feed("it", "https://raw.example/o/r/v2/it.txt", "11"), feed("med", "https://e.org/med.txt", "22"),
                  feed("law", "https://e.org/law.txt"), feed("local", "file:///etc/passwd")}};

    // Only subscriptions whose address or checksum changed are returned, in list order.
    EXPECT_EQ(manager.follow(catalog), (std::vector<std::string>{"branch", "sha"}));
    const auto list = manager.subscriptions();
    EXPECT_EQ(list[0].feedID, "it");
    EXPECT_EQ(list[0].url.absoluteString(), "https://raw.example/o/r/v2/it.txt");
    EXPECT_EQ(list[0].expectedSHA256, "11");
    // The old tag belongs to the earlier text. Without it the next request can't be answered with
    // 304, so the new text is fetched in full.
    EXPECT_EQ(list[0].etag, std::nullopt);
    EXPECT_EQ(list[1].expectedSHA256, "22");
    EXPECT_EQ(list[1].etag, std::nullopt);
    EXPECT_EQ(list[2], make("gone", "https://e.org/gone.txt", "gone"));
    EXPECT_EQ(list[3].etag, "\"old\"");
    // The catalogue is not signed: a feed can't move anyone onto a local file.
    EXPECT_EQ(list[4].url.absoluteString(), "https://e.org/a.txt");
    EXPECT_EQ(list[5].feedID, std::nullopt);

    const auto saved = test::readFile(dir / "user/tovi/subscriptions.json");
    // Following the same catalogue again finds nothing to do, and the saved list stays the same
    // byte for byte.
    EXPECT_TRUE(manager.follow(catalog).empty());
    EXPECT_EQ(test::readFile(dir / "user/tovi/subscriptions.json"), saved);
}
