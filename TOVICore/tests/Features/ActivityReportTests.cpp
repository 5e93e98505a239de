/*
 * Follows typing statistics from counting characters, through a day's record and its JSON file, to
 * the report built from all the day files. The DayActivity tests work in memory; the ActivityTest
 * ones use a store in a temporary folder, where writeDay puts day files directly and report()
 * reads them as of 15:00 on a given day. Dates and calendar are fixed, so the expected numbers
 * don't depend on when or where the tests run.
 */
#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/tests/Features/UsageStatsTestSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <nlohmann/json.hpp>

using namespace tovi;
using test::at;
using test::shanghai;
namespace fs = std::filesystem;

TEST(DayActivity, CountsHanCharactersAndLatinWords) {
    // Each count is {Han characters, Latin words}. Digits alone are no word, but "3D" and "abc123"
    // are one each. An apostrophe or hyphen keeps a word together, while a full stop splits it.
    // U+20000, outside the basic plane, still counts as one character.
    const std::vector<std::pair<std::string, DayActivity::Count>> cases = {
        {"你好abc def", {2, 2}}, {"abc123", {0, 1}}, {"don't", {0, 1}}, {"e-mail", {0, 1}}, {"3D", {0, 1}},
        {"123", {0, 0}},         {"a.b", {0, 2}},    {"a你b", {1, 2}},  {"\U00020000㐀", {2, 0}}, {"，。！", {0, 0}},
        {"", {0, 0}},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(DayActivity::count(text), count) << text;
}

TEST(DayActivity, AddRecordsOneCommit) {
    struct Case {
        const char* name;
        int64_t han, words, hour;
        std::optional<std::string> app;
        int64_t hourCount;  // characters in hour 9
        std::map<std::string, int64_t> apps;
    };
    // Characters are Han plus words, so 2 and 1 give 3 for the hour and the app. A commit without
    // characters is still counted but enters no app. An hour outside 0 to 23 goes into no hour,
    // while the app gets its characters all the same.
    const std::vector<Case> cases = {
        {"characters in an app", 2, 1, 9, "com.apple.TextEdit", 3, {{"com.apple.TextEdit", 3}}},
        {"no characters", 0, 0, 9, "com.apple.TextEdit", 0, {}},
        {"no app", 2, 0, 9, std::nullopt, 2, {}},
        {"hour 24", 2, 0, 24, "a", 0, {{"a", 2}}},
        {"hour -1", 2, 0, -1, "a", 0, {{"a", 2}}},
    };
    for (const auto& c : cases) {
        DayActivity day;
        day.add(c.han, c.words, c.hour, c.app);
        EXPECT_EQ(day.han, c.han) << c.name;
        EXPECT_EQ(day.words, c.words) << c.name;
        EXPECT_EQ(day.commits, 1) << c.name;
        EXPECT_EQ(day.hours[9], c.hourCount) << c.name;
        // The sum over all hours must equal hour 9 alone, which shows that nothing landed in
        // another hour.
        EXPECT_EQ(std::accumulate(day.hours.begin(), day.hours.end(), int64_t{0}), c.hourCount) << c.name;
        EXPECT_EQ(day.apps, c.apps) << c.name;
    }
}

TEST(DayActivity, ACommitRecordsAtMost200AppsButMergingKeepsAll) {
    DayActivity first, second;
    for (int i = 0; i < 200; ++i) {
        first.add(1, 0, 0, "app" + std::to_string(i));
        second.add(1, 0, 0, "other" + std::to_string(i));
    }
    // The record already holds 200 apps, so a new one isn't entered, though its character and
    // commit still count. app0 is known and goes on growing to 2. Commits come to 200 + 1 + 1 =
    // 202.
    first.add(1, 0, 0, "app200");
    first.add(1, 0, 0, "app0");
    EXPECT_EQ(first.apps.size(), 200u);
    EXPECT_FALSE(first.apps.contains("app200"));
    EXPECT_EQ(first.apps.at("app0"), 2);
    EXPECT_EQ(first.commits, 202);

    // Merging has no such limit: 200 + 200 different apps all stay. The Han total is 202 + 200 =
    // 402, all of it in hour 0.
    first.add(second);
    EXPECT_EQ(first.apps.size(), 400u);
    EXPECT_EQ(first.han, 402);
    EXPECT_EQ(first.hours[0], 402);
}

TEST(DayActivity, AddingSaturates) {
    DayActivity day;
    // Five below the limit, so adding 100 would overflow; the total must stop at the largest value
    // instead.
    day.han = std::numeric_limits<int64_t>::max() - 5;
    day.add(100, 0, 3, "a");
    DayActivity other;
    other.hours[3] = std::numeric_limits<int64_t>::max();
    // Hour 3 already holds 100 from the commit above, so merging the largest value into it has to
    // saturate too.
    day.add(other);
    EXPECT_EQ(day.han, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(day.hours[3], std::numeric_limits<int64_t>::max());
}

TEST(DayActivity, DecodingIsForgivingPerKeyButStrictAboutTypes) {
    DayActivity stored;
    stored.han = 3;
    stored.words = 1;
    stored.commits = 2;
    stored.hours[8] = 4;
    stored.apps = {{"a", 4}};
    DayActivity onlyHan;
    onlyHan.han = 3;
    // One entry short of a day's 24 hours. A list of the wrong length is read as no hours at all,
    // not as an error.
    const std::string twentyThree = "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]";

    // A missing or null key gives the default and an unknown key is skipped. A value of the wrong
    // type makes the whole record fail, even inside a list whose length is wrong as well, as in
    // ["1"].
    const std::vector<std::pair<std::string, std::optional<DayActivity>>> cases = {
        {nlohmann::json(stored).dump(), stored},
        {R"({"han":3})", onlyHan},
        {R"({"han":3,"words":null,"apps":null,"extra":"x"})", onlyHan},
        {R"({"han":3,"hours":)" + twentyThree + "}", onlyHan},
        {R"({"han":"3"})", std::nullopt},
        {R"({"han":3,"hours":["1"]})", std::nullopt},
        {R"({"han":3,"apps":{"a":1.5}})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto json = nlohmann::json::parse(text);
        if (expected) {
            EXPECT_EQ(json.get<DayActivity>(), *expected) << text;
        } else {
            // The text was parsed above, so what throws here is the conversion, not the JSON
            // syntax.
            EXPECT_ANY_THROW(json.get<DayActivity>()) << text;
        }
    }
}

namespace {

class ActivityTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // Initialised from temp, so it must be declared after it.
    UsageStatsStore store{temp / "Stats"};

    // Writes past the store, with the key used as the file name unchanged, so tests can create
    // unpadded or future days. All characters, Han plus words, go to one hour and one app. The
    // hour must be 0 to 23, since it indexes the array unchecked.
    void writeDay(const std::string& key, int64_t han, int64_t words = 0, int64_t commits = 1,
                  const std::string& app = "com.apple.TextEdit", int64_t hour = 9) const {
        DayActivity day;
        day.han = han;
        day.words = words;
        day.commits = commits;
        day.hours[static_cast<size_t>(hour)] = han + words;
        day.apps[app] = han + words;
        test::writeFile(store.directory / "Activity" / (key + ".json"), nlohmann::json(day).dump());
    }
    ActivityReport report(int year, int month, int day, const Calendar& calendar = shanghai()) const {
        return store.report(at(calendar, year, month, day, 15), calendar);
    }
};

} // namespace

TEST_F(ActivityTest, MergeActivityAddsIntoAPrivateDayFile) {
    // An empty activity must leave no trace, not even the folder.
    store.mergeActivity(DayActivity(), "2025-03-07");
    EXPECT_FALSE(fs::exists(store.directory));

    DayActivity commit;
    commit.add(2, 1, 9, "com.apple.TextEdit");
    store.mergeActivity(commit, "2025-03-07");
    store.mergeActivity(commit, "2025-03-07");
    // The same commit merged twice doubles everything: 2 × 2 Han characters, and 2 × 3 characters
    // for the hour and the app.
    const DayActivity stored = store.activity("2025-03-07");
    EXPECT_EQ(stored.han, 4);
    EXPECT_EQ(stored.commits, 2);
    EXPECT_EQ(stored.hours[9], 6);
    EXPECT_EQ(stored.apps.at("com.apple.TextEdit"), 6);
    // Only the user may read the records: 0700 for the folder and 0600 for the file.
    EXPECT_EQ(test::permissions(store.directory / "Activity"), 0700u);
    EXPECT_EQ(test::permissions(store.directory / "Activity/2025-03-07.json"), 0600u);
    // Pins the stored form: compact JSON with its keys in alphabetical order.
    const std::string text = test::readFile(store.directory / "Activity/2025-03-07.json");
    EXPECT_TRUE(text.starts_with(R"({"apps":{"com.apple.TextEdit":6},"commits":2,"han":4,"hours":[0,0,)")) << text;

    test::writeFile(store.directory / "Activity/2025-03-08.json", R"({"han":"x"})");
    store.mergeActivity(commit, "2025-03-08");  // an unreadable record is replaced
    // Equal to a single commit, so nothing of the broken record was carried over.
    EXPECT_EQ(store.activity("2025-03-08"), commit);
    EXPECT_EQ(store.activityDays(), (std::vector<std::string>{"2025-03-07", "2025-03-08"}));
}

TEST(UsageStatsStore, DateOfADayKey) {
    // Padding is optional and empty pieces between dashes are skipped. A day past the end of its
    // month runs on: February 2025 has 28 days, so the 30th becomes March 2. Anything but three
    // numbers gives no date.
    const std::vector<std::pair<std::string, std::optional<Date>>> cases = {
        {"2025-03-07", shanghai().date(2025, 3, 7)}, {"2025-3-7", shanghai().date(2025, 3, 7)},
        {"2025--03-07-", shanghai().date(2025, 3, 7)}, {"2025-02-30", shanghai().date(2025, 3, 2)},
        {"1999-x", std::nullopt}, {"2025-03-07-01", std::nullopt}, {"notes", std::nullopt},
        {"", std::nullopt}, {"2025-03-0x7", std::nullopt},
    };
    for (const auto& [key, date] : cases) EXPECT_EQ(UsageStatsStore::date(key, shanghai()), date) << key;
}

TEST_F(ActivityTest, NoRecordsGiveTheEmptyReport) {
    const ActivityReport empty = report(2025, 6, 30);
    EXPECT_EQ(empty, ActivityReport{});
    // Without any record the history is empty too, unlike the case of records without characters,
    // where it has its full length.
    EXPECT_TRUE(empty.days.empty());
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(ActivityTest, OneActiveDayToday) {
    writeDay("2025-06-30", 30, 10, 4);
    const ActivityReport r = report(2025, 6, 30);
    const Date today = *shanghai().date(2025, 6, 30);
    // 30 Han characters and 10 words make 40, which every period that includes today must show.
    // The Han share is 30 / 40 = 0.75, and 40 characters in 4 commits give 10 each.
    for (int64_t value : {r.today, r.week, r.month, r.lifetime, r.characters30}) EXPECT_EQ(value, 40);
    EXPECT_EQ(r.yesterday, 0);
    EXPECT_EQ(r.commits30, 4);
    EXPECT_EQ(r.activeDays, 1);
    EXPECT_EQ(r.streak, 1);
    EXPECT_EQ(r.longestStreak, 1);
    EXPECT_EQ(r.peak, (ActivityReport::Day{today, 40}));
    EXPECT_EQ(r.firstDay, today);
    EXPECT_DOUBLE_EQ(r.hanShare, 0.75);
    EXPECT_EQ(r.hours[9], 40);
    EXPECT_EQ(r.apps, (std::vector<ActivityReport::App>{{"com.apple.TextEdit", 40}}));
    ASSERT_EQ(r.days.size(), static_cast<size_t>(ActivityReport::historyDays));
    EXPECT_EQ(r.days.back(), (ActivityReport::Day{today, 40}));
    // From 2024-06-25 to 2025-06-30 is 371 days with both ends counted, or 53 whole weeks.
    EXPECT_EQ(r.days.front().date, *shanghai().date(2024, 6, 25));
    EXPECT_DOUBLE_EQ(r.charactersPerCommit(), 10.0);
    EXPECT_EQ(r.averagePerActiveDay(), 40);
}

TEST_F(ActivityTest, Streaks) {
    struct Case {
        const char* name;
        std::vector<std::string> activeDays;
        int64_t streak, longest;
    };
    // A day without typing so far doesn't end the streak while yesterday was active; a gap of two
    // days does. The longest run is kept apart from the current one: June 20 to 22 gives 3, June
    // 29 and 30 give 2.
    const std::vector<Case> cases = {
        {"yesterday, nothing yet today", {"2025-06-29"}, 1, 1},
        {"two days ago", {"2025-06-28"}, 0, 1},
        {"a run, a gap, a run through today", {"2025-06-20", "2025-06-21", "2025-06-22", "2025-06-29", "2025-06-30"}, 2, 3},
        {"unpadded keys never continue a run", {"2025-6-29", "2025-06-30"}, 1, 1},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since day files left by the one before would join its runs.
        // The store must point to it before writeDay is called.
        test::TempDir temp;
        store = UsageStatsStore(temp / "Stats");
        for (const auto& key : c.activeDays) writeDay(key, 5);
        const ActivityReport r = report(2025, 6, 30);
        EXPECT_EQ(r.streak, c.streak) << c.name;
        EXPECT_EQ(r.longestStreak, c.longest) << c.name;
    }
}

TEST_F(ActivityTest, FutureAndUnpaddedDays) {
    writeDay("2025-07-05", 50);  // in the future
    writeDay("2025-6-30", 7);    // today, but not under today's key
    writeDay("2025-06-29", 3);
    // Totals over all time take in the future day: 50 + 7 + 3 = 60. The month and the 30 days stop
    // at today, so they hold 7 + 3 = 10. Today's own number is looked up by its padded key and
    // stays 0.
    const ActivityReport r = report(2025, 6, 30);
    EXPECT_EQ(r.activeDays, 3);
    EXPECT_EQ(r.lifetime, 60);
    EXPECT_EQ(r.peak, (ActivityReport::Day{*shanghai().date(2025, 7, 5), 50}));
    EXPECT_EQ(r.firstDay, shanghai().date(2025, 6, 29));
    EXPECT_EQ(r.today, 0);
    EXPECT_EQ(r.yesterday, 3);
    EXPECT_EQ(r.days.back().characters, 0);
    EXPECT_EQ(r.week, 7);  // the unpadded day is dated today, a Monday
    EXPECT_EQ(r.month, 10);
    EXPECT_EQ(r.characters30, 10);
}

TEST_F(ActivityTest, TheWeekStartsOnMondayWhateverTheCalendarSays) {
    const Calendar sundayFirst("Asia/Shanghai", 1);
    writeDay("2025-06-22", 100);  // Sunday
    writeDay("2025-06-23", 10);   // Monday
    writeDay("2025-06-29", 1);    // Sunday, today
    // Monday to Sunday gives 10 + 1 = 11; a week starting on Sunday would hold just today's 1. The
    // month takes all three days.
    const ActivityReport r = report(2025, 6, 29, sundayFirst);
    EXPECT_EQ(r.week, 11);
    EXPECT_EQ(r.month, 111);
}

TEST_F(ActivityTest, ThirtyDayWindowAppsAndPeak) {
    writeDay("2025-05-31", 70, 0, 7, "com.old");     // 31 days before today: outside
    writeDay("2025-06-01", 20, 0, 2, "com.b", 8);    // the window's first day
    writeDay("2025-06-10", 20, 0, 3, "com.a", 8);
    writeDay("2025-06-20", 0, 0, 9);                 // commits without characters count for nothing
    // June 1 to 30 is 30 days with today included, so May 31 falls just outside. Commits are 2 + 3
    // = 5, without the 9 of the day that has no characters. Apps with equal totals are ordered by
    // name. The average covers all active days: (70 + 20 + 20) / 3, cut to 36.
    const ActivityReport r = report(2025, 6, 30);
    EXPECT_EQ(r.commits30, 5);
    EXPECT_EQ(r.characters30, 40);
    EXPECT_EQ(r.hours[8], 40);
    EXPECT_EQ(r.apps, (std::vector<ActivityReport::App>{{"com.a", 20}, {"com.b", 20}}));
    EXPECT_EQ(r.peak, (ActivityReport::Day{*shanghai().date(2025, 5, 31), 70}));
    EXPECT_EQ(r.activeDays, 3);
    EXPECT_EQ(r.averagePerActiveDay(), 36);
    EXPECT_EQ(r.month, 40);
}

TEST_F(ActivityTest, ATieForThePeakKeepsTheEarliestDay) {
    writeDay("2025-06-20", 9);
    writeDay("2025-6-10", 9);
    writeDay("2025-06-15", 9);
    // Earliest means by date, not by key: as text, "2025-06-15" sorts before "2025-6-10", yet June
    // 10 wins.
    EXPECT_EQ(report(2025, 6, 30).peak, (ActivityReport::Day{*shanghai().date(2025, 6, 10), 9}));
}

// Guards the divisions: with no characters, both averages and the Han share must be 0 instead of
// dividing by zero.
TEST_F(ActivityTest, DaysWithoutCharactersLeaveTheDerivedValuesAtZero) {
    writeDay("2025-06-30", 0, 0, 3);
    const ActivityReport r = report(2025, 6, 30);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.activeDays, 0);
    EXPECT_EQ(r.averagePerActiveDay(), 0);
    EXPECT_EQ(r.days.size(), static_cast<size_t>(ActivityReport::historyDays));
    EXPECT_EQ(r.commits30, 0);
    EXPECT_DOUBLE_EQ(r.charactersPerCommit(), 0.0);
    EXPECT_DOUBLE_EQ(r.hanShare, 0.0);
}

TEST_F(ActivityTest, ReportTotalsSaturate) {
    // Both days lie in June, so the month and the lifetime total each add 100 to a number five
    // below the limit and must stop there.
    writeDay("2025-06-29", std::numeric_limits<int64_t>::max() - 5);
    writeDay("2025-06-30", 100);
    const ActivityReport r = report(2025, 6, 30);
    EXPECT_EQ(r.lifetime, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(r.month, std::numeric_limits<int64_t>::max());
}
