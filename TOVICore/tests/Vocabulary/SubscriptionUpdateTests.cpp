/*
 * Follows a single subscription through SubscriptionManager::update: whether it is due, what is
 * requested, how the answer is checked, and what ends up in the list and in the stored text. Most
 * answers come from a local HTTP host; where a test needs an odd response, an exception or an edit
 * in mid-download, it replaces the manager's fetch hook. The fixture's helpers reach the list only
 * through subscriptions() and save(), as another user of the same folder would. Failures are
 * expected in the item's lastError, not as exceptions, and must leave the last good text in place.
 */
#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/VocabularyHost.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace tovi;
namespace fs = std::filesystem;

namespace {

const Date now = sys_days(2025y / March / 1) + 8h;
// Cast once so that string sizes can be compared with it and built from it without mixing signed
// and unsigned.
constexpr auto cap = static_cast<size_t>(SubscriptionManager::maxBytes);

// Writes one word a line for the half-open range, so 0 to 10 gives ten words, old0 to old9 for the
// prefix "old".
std::string wordList(const std::string& prefix, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

// Upper case on purpose: update must accept a registered checksum whatever the case of its hex
// letters. The cast to unsigned char is needed because toupper is undefined for negative values.
std::string sha256Upper(const std::string& data) {
    std::string hash = PackageManager::sha256OfData(data);
    for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hash;
}

class SubscriptionUpdate : public ::testing::Test {
protected:
    void SetUp() override { host.start(); }

    // Appends to the saved list and leaves lastChecked unset, so the new item is due at once. The
    // host need not have the path yet.
    VocabularySubscription subscribe(const std::string& id, const std::string& path) {
        VocabularySubscription item{.id = id, .name = id, .url = *Url::parse(host.url(path)), .addedAt = now - 72h};
        auto list = manager.subscriptions();
        list.push_back(item);
        manager.save(list);
        return item;
    }

    // Reads the list from disk again, so tests see what was recorded and not what update returned.
    // An unknown id throws, which fails the test at once.
    VocabularySubscription stored(const std::string& id) const {
        for (const auto& item : manager.subscriptions())
            if (item.id == id) return item;
        throw std::runtime_error("no subscription " + id);
    }

    // Saves the whole list after the change. Called from inside a fetch hook, it plays another
    // writer that changes the list while update is waiting for its download.
    void edit(const std::string& id, const std::function<void(VocabularySubscription&)>& change) const {
        auto list = manager.subscriptions();
        for (auto& item : list)
            if (item.id == id) change(item);
        manager.save(list);
    }

    // The id must be one cacheURL accepts, because the optional is dereferenced without a check.
    std::string text(const std::string& id) const { return test::readFile(*manager.cacheURL(id)); }

    // The manager is built from dir, so dir has to be declared first.
    test::TempDir dir;
    test::VocabularyHost host;
    SubscriptionManager manager{TOVIPaths(dir / "user")};
};

} // namespace

TEST_F(SubscriptionUpdate, DownloadsThenAsksConditionallyThenCountsNewWords) {
    const std::string first = wordList("old", 0, 10);
    host.put("/words.txt", {.body = first, .etag = "\"a\"", .lastModified = "Wed, 21 Oct 2015 07:28:00 GMT"});
    subscribe("words", "/words.txt");

    auto result = manager.update("words", false, now);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->contentChanged);
    EXPECT_EQ(result->item.entryCount, 10);
    // The first download has no earlier text to compare with, so its ten words don't count as new.
    EXPECT_EQ(result->item.newEntries, 0);
    EXPECT_TRUE(result->item.recentWords.empty());
    EXPECT_EQ(result->item.etag, "\"a\"");
    EXPECT_EQ(result->item.lastChecked, now);
    // Taken from the Last-Modified header, not from the time of the check.
    EXPECT_EQ(result->item.remoteUpdated, sys_days(2015y / October / 21) + 7h + 28min);
    EXPECT_EQ(result->item, stored("words"));
    EXPECT_EQ(text("words"), first);
    // No tag is stored before the first download, so the request is unconditional.
    EXPECT_EQ(host.requests("/words.txt").back().ifNoneMatch, std::nullopt);

    // Unchanged on the server: 304 to the stored tag, nothing rewritten.
    result = manager.update("words", true, now + 1h);
    EXPECT_EQ(host.requests("/words.txt").back().ifNoneMatch, "\"a\"");
    EXPECT_FALSE(result->contentChanged);
    EXPECT_EQ(result->item.entryCount, 10);
    // A 304 still counts as a check and moves lastChecked on; otherwise the item would stay due.
    EXPECT_EQ(result->item.lastChecked, now + 1h);

    // 25 new words: counted, the first 20 remembered in file order.
    const std::string second = first + wordList("new", 0, 25);
    host.put("/words.txt", {.body = second, .etag = "\"b\""});
    result = manager.update("words", true, now + 2h);
    EXPECT_TRUE(result->contentChanged);
    EXPECT_EQ(result->item.entryCount, 35);
    // The 10 old words are still in the text, so 35 entries minus those 10 leaves 25 new ones.
    EXPECT_EQ(result->item.newEntries, 25);
    ASSERT_EQ(result->item.recentWords.size(), 20u);
    EXPECT_EQ(result->item.recentWords.front(), "new0");
    EXPECT_EQ(result->item.recentWords.back(), "new19");
    EXPECT_EQ(result->item.etag, "\"b\"");
    EXPECT_EQ(text("words"), second);

    // The same bytes without a tag: nothing new, and the old tag is dropped.
    host.put("/words.txt", {.body = second});
    result = manager.update("words", true, now + 3h);
    EXPECT_FALSE(result->contentChanged);
    // Unchanged content keeps the count and words of the last real change; a recount against the
    // same text would reset them to nothing.
    EXPECT_EQ(result->item.newEntries, 25);
    EXPECT_EQ(result->item.recentWords.size(), 20u);
    EXPECT_EQ(result->item.etag, std::nullopt);
    EXPECT_EQ(result->item.lastError, std::nullopt);
}

TEST_F(SubscriptionUpdate, ChecksOnlyWhenTheIntervalHasPassedUnlessForced) {
    host.put("/words.txt", {.body = "hello\n"});
    using Interval = VocabularySubscription::UpdateInterval;
    // One row of the due check: the item's settings, whether the call is forced, and whether the
    // host should then see a request.
    struct Case {
        std::optional<Interval> interval;
        std::optional<Date> lastChecked;
        bool force;
        bool requested;
    };
    // The limits are inclusive: daily is due at 86400 seconds and not at 86399, weekly at 604800
    // and not at 604799. No interval behaves as daily. A lastChecked in the future is not due, and
    // a manual item is requested only when forced, even if it was never checked.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, true},
        {std::nullopt, now - 86399s, false, false},
        {Interval::daily, now - 86400s, false, true},
        {std::nullopt, now + 1h, false, false},
        {Interval::weekly, now - 604799s, false, false},
        {Interval::weekly, now - 604800s, false, true},
        {Interval::manual, std::nullopt, false, false},
        {Interval::manual, now - 1s, true, true},
    };
    // An id not in the list gives nullopt, without any request.
    EXPECT_EQ(manager.update("nobody", true, now), std::nullopt);
    EXPECT_EQ(host.requestCount(), 0u);
    int index = 0;
    for (const Case& c : cases) {
        // A new id for each row keeps the list entry and stored text of one case from affecting
        // the next.
        const std::string id = "sub" + std::to_string(index++);
        subscribe(id, "/words.txt");
        edit(id, [&](auto& item) {
            item.interval = c.interval;
            item.lastChecked = c.lastChecked;
        });
        const auto before = stored(id);
        // The host's count runs on over all rows, so only the growth during this one update tells
        // whether a request was made.
        const size_t requests = host.requestCount();
        const auto result = manager.update(id, c.force, now);
        EXPECT_EQ(host.requestCount() > requests, c.requested) << id;
        if (!c.requested) {
            // An item that isn't due comes back unchanged instead of as nullopt, which is left for
            // cases such as an unknown id.
            EXPECT_EQ(result->item, before) << id;
            EXPECT_EQ(stored(id), before) << id;
        }
    }
}

TEST_F(SubscriptionUpdate, RecordsFailuresWithoutTouchingTheStoredText) {
    host.put("/words.txt", {.body = "hello\nworld\n", .etag = "\"a\""});
    subscribe("words", "/words.txt");
    manager.update("words", true, now);

    const auto failWith = [&](const SubscriptionManager::Response& response) {
        // The hook copies the response, since it stays in the manager after failWith has returned
        // and the caller's temporary is gone.
        manager.fetch = [response](const Url&, const std::optional<std::string>&) { return response; };
        const auto result = manager.update("words", true, now + 1h);
        EXPECT_FALSE(result->contentChanged);
        EXPECT_EQ(result->item.entryCount, 2);
        EXPECT_EQ(result->item.etag, "\"a\"");
        // A failure counts as a check too, so a broken address is tried again only after the
        // interval and not on every due run.
        EXPECT_EQ(result->item.lastChecked, now + 1h);
        EXPECT_EQ(text("words"), "hello\nworld\n");
        // Sets the time back so that the next failure has to move lastChecked itself for its check
        // to pass. The result was taken before this edit and isn't affected.
        edit("words", [](auto& item) { item.lastChecked = now; });
        return result->item.lastError.value_or("");
    };
    EXPECT_EQ(failWith({.data = "gone", .status = 404}), "下载失败（HTTP 404）");
    EXPECT_EQ(failWith({.data = "", .status = 200}), SubscriptionError::empty().description());
    // Leaves data at its default, and has to be reported like the empty body above.
    EXPECT_EQ(failWith({.status = 200}), SubscriptionError::empty().description());
    EXPECT_EQ(failWith({.data = "# nothing but a comment\n", .status = 200}), SubscriptionError::empty().description());
    // The body is six bytes over the cap but starts with a valid word, so only its size can be the
    // reason for refusing it.
    EXPECT_EQ(failWith({.data = "hello\n" + std::string(cap, '#'), .status = 200}), "词库文件超过 20 MB 上限");

    // An exception from the fetch doesn't leave update; its message becomes lastError.
    manager.fetch = [](const Url&, const std::optional<std::string>&) -> SubscriptionManager::Response {
        throw Error("connection refused");
    };
    EXPECT_EQ(manager.update("words", true, now + 1h)->item.lastError, "connection refused");

    // A later success clears the error.
    manager.fetch = SubscriptionManager::liveFetch;
    EXPECT_EQ(manager.update("words", true, now + 2h)->item.lastError, std::nullopt);
}

TEST_F(SubscriptionUpdate, AcceptsABodyExactlyAtTheCapAndRefusesOneByteMore) {
    // "hello\n#" is 7 bytes, the filler cap - 8 and the last newline 1, which makes exactly cap.
    // The filler sits in a comment line, so the text holds one entry.
    const std::string atCap = "hello\n#" + std::string(cap - 8, '-') + "\n";
    ASSERT_EQ(atCap.size(), cap);
    host.put("/big.txt", {.body = atCap});
    subscribe("big", "/big.txt");
    auto result = manager.update("big", true, now);
    EXPECT_TRUE(result->contentChanged);
    EXPECT_EQ(result->item.entryCount, 1);

    // Swaps the six bytes of "hello\n" for "world\n" and adds one byte at the end, giving cap + 1.
    // The different first word would show in the stored text if the body were accepted.
    host.put("/big.txt", {.body = "world\n" + atCap.substr(6) + "-"});
    result = manager.update("big", true, now + 1h);
    EXPECT_FALSE(result->contentChanged);
    EXPECT_EQ(result->item.lastError, "词库文件超过 20 MB 上限");
    EXPECT_EQ(text("big"), atCap);
}

TEST_F(SubscriptionUpdate, HoldsDownloadsToTheCataloguesChecksum) {
    const std::string body = "hello\nworld\n";
    host.put("/words.txt", {.body = body, .etag = "\"a\""});
    subscribe("words", "/words.txt");

    edit("words", [](auto& item) { item.expectedSHA256 = std::string(64, '0'); });
    auto result = manager.update("words", true, now);
    EXPECT_EQ(result->item.lastError, "下载的文件与词库目录登记的 SHA-256 不一致，未使用");
    // The checksum is compared before anything is stored, so a refused first download leaves no
    // file behind.
    EXPECT_FALSE(fs::exists(*manager.cacheURL("words")));

    // The refused body was never kept, so the same bytes now count as changed content.
    edit("words", [&](auto& item) { item.expectedSHA256 = sha256Upper(body); });
    result = manager.update("words", true, now + 1h);
    EXPECT_TRUE(result->contentChanged);
    EXPECT_EQ(result->item.lastError, std::nullopt);

    // A 304 is checked against the stored text; so is a missing text.
    edit("words", [](auto& item) { item.expectedSHA256 = std::string(64, 'f'); });
    EXPECT_EQ(manager.update("words", true, now + 2h)->item.lastError, SubscriptionError::checksum().description());
    edit("words", [&](auto& item) { item.expectedSHA256 = sha256Upper(body); });
    // The mismatch before this left the stored text alone, so restoring the right checksum is
    // enough to clear the error.
    EXPECT_EQ(manager.update("words", true, now + 3h)->item.lastError, std::nullopt);
    fs::remove(*manager.cacheURL("words"));
    // Answers 304 whether or not a tag was sent. With the stored text gone there is nothing for
    // "not modified" to refer to, so it has to be recorded as an error and not as a successful
    // check.
    manager.fetch = [](const Url&, const std::optional<std::string>&) {
        return SubscriptionManager::Response{.etag = "\"a\"", .status = 304};
    };
    EXPECT_EQ(manager.update("words", true, now + 4h)->item.lastError, SubscriptionError::empty().description());
}

TEST_F(SubscriptionUpdate, RefusesTextThatIsNotUTF8) {
    // The tables read stored texts strictly as UTF-8, so words of such a text
    // would be counted but never used.
    host.put("/words.txt", {.body = "hello\nw\xFFrld\n", .etag = "\"a\""});
    subscribe("words", "/words.txt");
    const auto result = manager.update("words", true, now);
    // One bad byte refuses the whole text, including the valid "hello" line, and is reported with
    // the same error as a text without entries.
    EXPECT_EQ(result->item.lastError, SubscriptionError::empty().description());
    EXPECT_EQ(result->item.entryCount, 0);
    EXPECT_FALSE(result->contentChanged);
    EXPECT_FALSE(fs::exists(*manager.cacheURL("words")));

    // A good text stays in use when a later download is broken.
    host.put("/words.txt", {.body = "hello\nworld\n", .etag = "\"b\""});
    EXPECT_EQ(manager.update("words", true, now + 1h)->item.entryCount, 2);
    host.put("/words.txt", {.body = "hello\nw\xFFrld\nagain\n", .etag = "\"c\""});
    const auto broken = manager.update("words", true, now + 2h);
    EXPECT_EQ(broken->item.lastError, SubscriptionError::empty().description());
    EXPECT_EQ(broken->item.entryCount, 2);
    EXPECT_EQ(text("words"), "hello\nworld\n");
    // Entries come from the text that was kept, so the two good words remain in use although the
    // last download failed.
    EXPECT_EQ(manager.allEntries().size(), 2u);
}

TEST_F(SubscriptionUpdate, YieldsToEditsAndChecksMadeDuringTheDownload) {
    host.put("/words.txt", {.body = "hello\n"});
    subscribe("words", "/words.txt");

    // Re-pointed meanwhile: the download is dropped.
    manager.fetch = [&](const Url& url, const std::optional<std::string>& tag) {
        edit("words", [&](auto& item) { item.url = *Url::parse(host.url("/elsewhere.txt")); });
        return SubscriptionManager::liveFetch(url, tag);
    };
    EXPECT_EQ(manager.update("words", true, now), std::nullopt);
    // No check is recorded for the new address, so it stays due. Recording one would put off its
    // first download by a whole interval.
    EXPECT_EQ(stored("words").lastChecked, std::nullopt);
    EXPECT_FALSE(fs::exists(*manager.cacheURL("words")));

    // Checked by someone else meanwhile: that check stands.
    manager.fetch = [&](const Url& url, const std::optional<std::string>& tag) {
        edit("words", [](auto& item) { item.lastChecked = now - 1s; });
        return SubscriptionManager::liveFetch(url, tag);
    };
    const auto result = manager.update("words", true, now);
    EXPECT_FALSE(result->contentChanged);
    // The other check's time is a second earlier than now and still stands, so the later time
    // doesn't win. The caller gets the item as stored.
    EXPECT_EQ(result->item.lastChecked, now - 1s);
    EXPECT_EQ(stored("words").lastChecked, now - 1s);

    // Removed meanwhile: nothing to record.
    manager.fetch = [&](const Url& url, const std::optional<std::string>& tag) {
        manager.save({});
        return SubscriptionManager::liveFetch(url, tag);
    };
    // Recording the result must not put the removed item back into the list.
    EXPECT_EQ(manager.update("words", true, now), std::nullopt);
    EXPECT_TRUE(manager.subscriptions().empty());
}

TEST_F(SubscriptionUpdate, PrefersTheCommitDateOfRawFiles) {
    // Makes the test host count as the raw file server, so the owner/repo/main path below is
    // recognised as a file with a commit date to look up.
    const test::ScopedEnv raw("TOVI_GITHUB_RAW_URL", host.root());
    host.put("/owner/repo/main/words.txt", {.body = "hello\n", .lastModified = "Wed, 21 Oct 2015 07:28:00 GMT"});
    subscribe("words", "/owner/repo/main/words.txt");
    int asked = 0;
    manager.fetchCommitDate = [&](const Url&) -> std::optional<Date> {
        ++asked;
        return now - 24h;
    };
    // The response carries a Last-Modified of 2015, so this date can only have come from the
    // commit lookup.
    EXPECT_EQ(manager.update("words", true, now)->item.remoteUpdated, now - 24h);

    // A failed lookup falls back on Last-Modified.
    manager.fetchCommitDate = [&](const Url&) -> std::optional<Date> { throw Error("offline"); };
    const auto result = manager.update("words", true, now + 1h);
    EXPECT_EQ(result->item.remoteUpdated, sys_days(2015y / October / 21) + 7h + 28min);
    // The date is extra information: a failed lookup must not mark a good download as failed.
    EXPECT_EQ(result->item.lastError, std::nullopt);
    // Only the first hook counts, so 1 means it was asked once for the first update and was really
    // replaced for the second.
    EXPECT_EQ(asked, 1);
}

TEST_F(SubscriptionUpdate, ARefusedRedirectToPlainHttpIsRecordedWithItsAddress) {
    host.put("/words.txt", {.body = "hello\nworld\n"});
    subscribe("words", "/words.txt");
    manager.update("words", true, now);

    // What the HTTP client throws when an https address answers with a redirect to http.
    manager.fetch = [](const Url&, const std::optional<std::string>&) -> SubscriptionManager::Response {
        throw HTTPError::insecureRedirect("http://elsewhere.example/words.txt");
    };
    const auto result = manager.update("words", true, now + 1h);
    // The recorded text names the refused address, so the user can see where the redirect led, and
    // asks for an https one.
    EXPECT_EQ(result->item.lastError,
              "词库地址被重定向到不加密的地址 http://elsewhere.example/words.txt，已拒绝；请改用 https 地址");
    EXPECT_FALSE(result->contentChanged);
    EXPECT_EQ(text("words"), "hello\nworld\n");
}
