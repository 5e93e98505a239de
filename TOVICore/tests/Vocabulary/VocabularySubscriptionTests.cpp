/*
 * Pins down the JSON form of a subscription record and the values of its update interval.
 * minimal() and minimalJSON() describe the same record as an object and as JSON; the tests compare
 * the two directly, fill in the optional fields, or spoil one value at a time to see reading fail.
 * A change to one helper therefore needs the same change in the other.
 */
#include "TOVICore/Vocabulary/VocabularySubscription.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono;
using namespace tovi;
using Interval = VocabularySubscription::UpdateInterval;

namespace {

// Optional fields stay unset. The time is 08:30 UTC, which the JSON below writes with a final Z.
VocabularySubscription minimal() {
    return {.id = "news", .name = "新闻词库", .url = *Url::parse("https://example.com/news.txt"),
            .addedAt = sys_days(2025y / March / 1) + 8h + 30min};
}

// Zero counts and the empty word list are written out, while unset optionals have no key.
nlohmann::json minimalJSON() {
    return nlohmann::json::parse(R"({"id": "news", "name": "新闻词库", "url": "https://example.com/news.txt",
        "addedAt": "2025-03-01T08:30:00Z", "entryCount": 0, "newEntries": 0, "recentWords": []})");
}

} // namespace

TEST(VocabularySubscription, IntervalsHaveRawValuesTitlesAndSeconds) {
    ASSERT_EQ(Interval::allCases().size(), 3u);
    EXPECT_EQ(Interval::allCases()[0], Interval::daily);
    EXPECT_EQ(Interval::allCases()[2], Interval::manual);
    EXPECT_EQ(Interval(Interval::weekly).rawValue(), "weekly");
    EXPECT_EQ(Interval(Interval::daily).title(), "每天");
    EXPECT_EQ(Interval(Interval::weekly).title(), "每周");
    EXPECT_EQ(Interval(Interval::manual).title(), "仅手动");
    EXPECT_EQ(Interval(Interval::daily).seconds(), 86400);
    EXPECT_EQ(Interval(Interval::weekly).seconds(), 604800);
    // Manual has no period at all, which is told apart from a period of zero.
    EXPECT_EQ(Interval(Interval::manual).seconds(), std::nullopt);
    EXPECT_EQ(Interval::fromRawValue("manual"), Interval::manual);
    // Raw values are case-sensitive.
    EXPECT_EQ(Interval::fromRawValue("Daily"), std::nullopt);
}

TEST(VocabularySubscription, NewRecordLeavesOptionalsOutAndReadsBackDaily) {
    const nlohmann::json json = minimal();
    // Comparing whole objects also catches a stray null key for an unset optional.
    EXPECT_EQ(json, minimalJSON());
    const auto read = minimalJSON().get<VocabularySubscription>();
    EXPECT_EQ(read, minimal());
    // The field stays unset and only updateInterval() falls back to daily, so the default is not
    // stored in the record.
    EXPECT_EQ(read.interval, std::nullopt);
    EXPECT_EQ(read.updateInterval(), Interval::daily);
}

TEST(VocabularySubscription, EveryFieldSurvivesARoundTrip) {
    auto full = minimal();
    full.lastChecked = full.addedAt + 1h;
    full.remoteUpdated = full.addedAt - 24h;
    // The quotes belong to the entity tag and must survive JSON escaping.
    full.etag = "\"abc\"";
    full.entryCount = 1200;
    full.newEntries = 3;
    full.recentWords = {"幂等", "熔断"};
    full.lastError = "下载失败（HTTP 404）";
    full.feedID = "tech";
    full.expectedSHA256 = std::string(64, 'a');
    full.interval = Interval::weekly;
    const nlohmann::json json = full;
    EXPECT_EQ(json["interval"], "weekly");
    // One hour after 08:30 UTC.
    EXPECT_EQ(json["lastChecked"], "2025-03-01T09:30:00Z");
    EXPECT_EQ(json.get<VocabularySubscription>(), full);
    EXPECT_NE(std::hash<VocabularySubscription>()(full), std::hash<VocabularySubscription>()(minimal()));
}

TEST(VocabularySubscription, ReadingRefusesMissingOrMistypedValues) {
    // Each change spoils one thing in a valid record. The fraction matters because nlohmann's
    // plain conversion to an integer would quietly turn 1.5 into 1.
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> cases = {
        {"no recentWords", [](auto& json) { json.erase("recentWords"); }},
        {"no id", [](auto& json) { json.erase("id"); }},
        {"unknown interval", [](auto& json) { json["interval"] = "hourly"; }},
        {"date without zone", [](auto& json) { json["addedAt"] = "2025-03-01T08:30:00"; }},
        {"count as text", [](auto& json) { json["entryCount"] = "3"; }},
        {"count with a fraction", [](auto& json) { json["newEntries"] = 1.5; }},
        {"relative url", [](auto& json) { json["url"] = "news.txt"; }},
        {"word that is no text", [](auto& json) { json["recentWords"] = {1}; }},
        {"etag that is no text", [](auto& json) { json["etag"] = 5; }},
    };
    for (const auto& [name, change] : cases) {
        // A fresh copy each time, so that one case can't cause the failure of the next.
        auto json = minimalJSON();
        change(json);
        EXPECT_ANY_THROW(json.get<VocabularySubscription>()) << name;
    }
    // Unknown keys are ignored, and a null optional reads as unset, so the result equals the
    // minimal record.
    auto withExtras = minimalJSON();
    withExtras["future"] = true;
    withExtras["etag"] = nullptr;
    EXPECT_EQ(withExtras.get<VocabularySubscription>(), minimal());
}
