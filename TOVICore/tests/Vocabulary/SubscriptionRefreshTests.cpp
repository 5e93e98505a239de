/*
 * Runs whole refreshes of several subscriptions against a local HTTP host, with a fixed time
 * passed in so that what is due never depends on the clock. The fixture's item() publishes a file
 * and describes a subscription to it, the test saves the list, and refresh picks a batch, may
 * consult the catalogue, downloads, and reports what it checked, changed, deferred or failed. The
 * first two tests pass in a counting catalogue source; the last leaves it out, so the catalogue
 * comes from the host too.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/VocabularyHost.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace tovi;

namespace {

const Date now = sys_days(2025y / March / 1) + 8h;
using Mode = SubscriptionManager::RefreshMode;

class SubscriptionRefresh : public ::testing::Test {
protected:
    void SetUp() override { host.start(); }

    // Publishes a one-word file as a side effect but doesn't save the subscription, so a test can
    // adjust it first. Without lastChecked it counts as never checked.
    VocabularySubscription item(const std::string& id, std::optional<Date> lastChecked = std::nullopt) {
        host.put("/" + id + ".txt", {.body = id + "\n"});
        return {.id = id, .name = id, .url = *Url::parse(host.url("/" + id + ".txt")), .addedAt = now - 240h,
                .lastChecked = lastChecked};
    }

    // A catalogue source that counts how often it was asked.
    SubscriptionManager::CatalogSource catalogue(std::optional<VocabularyCatalog> catalog) {
        // Captures this for the counter and its own copy of the catalogue, so the source stays
        // valid after this function returns but must not outlive the fixture. A nullopt catalogue
        // plays a failed fetch.
        return [this, catalog] {
            ++catalogRequests;
            return catalog;
        };
    }

    // The manager's initialiser uses dir, so dir has to stay declared before it.
    test::TempDir dir;
    test::VocabularyHost host;
    SubscriptionManager manager{TOVIPaths(dir / "user")};
    int catalogRequests = 0;
};

} // namespace

TEST_F(SubscriptionRefresh, ChecksThirtyTwoLongestUncheckedAndDefersTheRest) {
    std::vector<VocabularySubscription> list;
    // Checked in reverse list order, so the first ones listed are the freshest;
    // two never checked lead, and a tie on lastChecked goes by addedAt.
    for (int i = 0; i < 40; ++i) list.push_back(item("s" + std::to_string(i), now - 48h - minutes(i)));
    // Ties s38 with s39 on lastChecked; s39 was added 300 hours ago against 240, so it goes first
    // although it comes later in the list.
    list[39].addedAt = now - 300h;
    list[38].lastChecked = list[39].lastChecked;
    list[5].lastChecked.reset();
    list[20].lastChecked.reset();
    manager.save(list);

    const auto result = manager.refresh(Mode::due, now, catalogue(std::nullopt));
    ASSERT_EQ(result.checkedIDs.size(), 32u);
    // 40 are due and a run takes 32, which leaves 8. s5 and s20 were never checked and lead; after
    // them the order runs from s39 down, so the run ends at s9 and s0 to s8, except s5, wait.
    EXPECT_EQ(result.deferredCount, 8);
    EXPECT_EQ((std::vector<std::string>(result.checkedIDs.begin(), result.checkedIDs.begin() + 4)),
              (std::vector<std::string>{"s5", "s20", "s39", "s38"}));
    for (const std::string deferred : {"s0", "s1", "s2", "s3", "s4", "s6", "s7", "s8"})
        EXPECT_EQ(std::count(result.checkedIDs.begin(), result.checkedIDs.end(), deferred), 0) << deferred;
    EXPECT_EQ(result.changedIDs, result.checkedIDs);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(catalogRequests, 0);
    EXPECT_EQ(result.catalog, std::nullopt);

    // The deferred ones lead the next run.
    const auto next = manager.refresh(Mode::due, now + 1h, catalogue(std::nullopt));
    // Only the eight deferred are due: the other 32 were checked an hour ago and have no interval
    // set, which means daily. s8 leads because it was last checked 48 hours and 8 minutes before
    // the first run, the longest of the eight.
    EXPECT_EQ(next.checkedIDs, (std::vector<std::string>{"s8", "s7", "s6", "s4", "s3", "s2", "s1", "s0"}));
    EXPECT_EQ(next.deferredCount, 0);
}

TEST_F(SubscriptionRefresh, ReportsChangesErrorsAndTheCatalogueStep) {
    // With no subscriptions there is nothing to update, so even a manual refresh doesn't ask for
    // the catalogue.
    EXPECT_FALSE(manager.refresh(Mode::manual, now, catalogue(std::nullopt)).changed());
    EXPECT_EQ(catalogRequests, 0);

    auto missing = item("missing");
    // item() published /missing.txt, so the address is moved to a path the host doesn't have, to
    // get a 404.
    missing.url = *Url::parse(host.url("/nowhere.txt"));
    manager.save({item("words"), missing});
    auto result = manager.refresh(Mode::manual, now, catalogue(std::nullopt));
    EXPECT_EQ(result.checkedIDs, (std::vector<std::string>{"words", "missing"}));
    EXPECT_EQ(result.changedIDs, std::vector<std::string>{"words"});
    EXPECT_EQ(result.errors, (std::map<std::string, std::string>{{"missing", "下载失败（HTTP 404）"}}));
    // The missing catalogue is reported apart from the per-subscription errors and doesn't stop
    // the downloads: "words" was still updated.
    EXPECT_EQ(result.catalogError, "无法刷新词库目录，继续使用现有词库地址");
    EXPECT_EQ(catalogRequests, 1);

    // Nothing due; then the same bytes again, forced: checked, not changed.
    EXPECT_FALSE(manager.updateDue(now + 1h, catalogue(std::nullopt)));
    result = manager.refresh(Mode::manual, now + 2h, catalogue(VocabularyCatalog{.version = 1, .name = "c"}));
    EXPECT_EQ(result.checkedIDs.size(), 2u);
    // "words" has the same bytes and "missing" fails again, so both are checked and neither is
    // changed.
    EXPECT_TRUE(result.changedIDs.empty());
    EXPECT_EQ(result.catalogError, std::nullopt);
    EXPECT_EQ(result.catalog->name, "c");
}

TEST_F(SubscriptionRefresh, RefreshesAndFollowsThePublishedCatalogueBeforeUpdating) {
    // Points the default catalogue source at the test host for the length of this test.
    const test::ScopedEnv site("TOVI_SITE_URL", host.root());
    host.put("/o/r/v2/it.txt", {.body = "新词\n旧词\n"});
    const std::string catalog = R"({"version": 1, "name": "推荐词库", "feeds": [
        {"id": "it", "name": "IT", "description": "术语", "url": ")" + host.url("/o/r/v2/it.txt") + R"("}]})";
    host.put("/api/vocabulary.json", {.body = catalog});

    auto followed = item("it", now - 1h);
    // The stored address has dev where the catalogue has v2, and no feedID is set yet. The refresh
    // has to link the subscription to the feed and move it.
    followed.url = *Url::parse(host.url("/o/r/dev/it.txt"));
    manager.save({followed});

    // Due mode without a feed in the batch: the catalogue is left alone.
    EXPECT_TRUE(manager.refresh(Mode::due, now).checkedIDs.empty());
    EXPECT_TRUE(host.requests("/api/vocabulary.json").empty());

    const auto result = manager.refresh(Mode::manual, now);
    ASSERT_TRUE(result.catalog);
    EXPECT_EQ(result.catalog->feeds[0].id, "it");
    EXPECT_EQ(result.changedIDs, std::vector<std::string>{"it"});
    const auto stored = manager.subscriptions()[0];
    EXPECT_EQ(stored.feedID, "it");
    EXPECT_EQ(stored.url.absoluteString(), host.url("/o/r/v2/it.txt"));
    EXPECT_EQ(stored.entryCount, 2);
    // The catalogue is applied before the downloads, so the old address is never requested. The
    // other way round, this run would fetch from an address that has been replaced.
    EXPECT_TRUE(host.requests("/o/r/dev/it.txt").empty());
    EXPECT_EQ(test::readFile(dir / "user/tovi/subscriptions/catalog.json"), catalog);

    // With a feed in the batch, a due run asks for the catalogue too.
    host.put("/api/vocabulary.json", {.body = "{}", .status = 500});
    const auto later = manager.refresh(Mode::due, now + 25h);
    // One request came from the manual run and one from this due run; the earlier due run with an
    // empty batch made none. The 500 costs only the catalogue step, and the feed is still checked.
    EXPECT_EQ(host.requests("/api/vocabulary.json").size(), 2u);
    EXPECT_EQ(later.catalogError, "无法刷新词库目录，继续使用现有词库地址");
    EXPECT_EQ(later.checkedIDs, std::vector<std::string>{"it"});
}
