/*
 * Checks UsageStatsStore on real files: one JSON file of word counts per day, a list of blocked
 * words, and activity files in a subfolder. Tests either write these files by hand and read them
 * through the store, or call the store and look at the bytes, permissions and inodes it leaves.
 * Reading is lenient and gives an empty result for a missing or undecodable file, while errors in
 * writing are thrown. Changes go through a lock file in the same folder, which the last test tries
 * with two processes.
 */
#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/tests/Features/UsageStatsTestSupport.h"

#include "TOVICore/Support/FileLock.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovi;
using test::at;
using test::shanghai;
namespace fs = std::filesystem;

namespace {

class UsageStatsStoreTest : public ::testing::Test {
protected:
    test::TempDir temp;
    UsageStatsStore store{temp / "Stats"};

    fs::path file(const std::string& name) const { return store.directory / name; }
    // Bypasses the store and its lock, so a test can set up content that merge would never write.
    // It also creates the folder if needed.
    void writeDay(const std::string& key, const std::string& json) const { test::writeFile(file(key + ".json"), json); }
};

} // namespace

TEST(UsageStatsStore, CountableTextIsTwoToEightCommonIdeographs) {
    // The limits are two and eight characters, counted as code points and not bytes: eight pass,
    // nine fail. One character of another kind rules out the whole text. The ideographs from
    // U+3400 on count, but U+20000, beyond the 16-bit range, does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"你好", true},       {"一二三四五六七八", true}, {"㐀㐁", true},         {"你", false},
        {"一二三四五六七八九", false}, {"你a", false},        {"你1", false},          {"你，", false},
        {"你\U00020000", false}, {"", false},            {"hi", false},
    };
    for (const auto& [text, countable] : cases) EXPECT_EQ(UsageStatsStore::isCountable(text), countable) << text;
}

TEST(UsageStatsStore, DayKeyIsThePaddedDateInTheCalendar) {
    // Half past midnight in Shanghai is 16:30 of the day before in UTC, so one moment has two
    // keys. Month and day are padded to two digits, which lets keys sort as text in date order.
    const Date date = at(shanghai(), 2025, 3, 7, 0, 30);
    EXPECT_EQ(UsageStatsStore::dayKey(date, shanghai()), "2025-03-07");
    EXPECT_EQ(UsageStatsStore::dayKey(date, Calendar("UTC")), "2025-03-06");
}

TEST(UsageStatsStore, DefaultDirectoryIsTheVariableAsItIsElseTOVIsDataFolder) {
    {
        // The tilde stays as it is; the store does not expand it to the home folder.
        const test::ScopedEnv stats("TOVI_STATS_DIR", "~/nowhere/Stats");
        EXPECT_EQ(UsageStatsStore::defaultDirectory(), fs::path("~/nowhere/Stats"));
    }
    // Without the variable the path comes from HOME, until XDG_DATA_HOME is set further down and
    // replaces the .local/share part.
    const test::ScopedEnv unset("TOVI_STATS_DIR", std::nullopt);
    const test::ScopedEnv home("HOME", "/home/ada");
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(UsageStatsStore::defaultDirectory(), fs::path("/home/ada/.local/share/tovi/stats"));
    const test::ScopedEnv elsewhere("XDG_DATA_HOME", "/data");
    EXPECT_EQ(UsageStatsStore::defaultDirectory(), fs::path("/data/tovi/stats"));
}

TEST_F(UsageStatsStoreTest, MergeAddsCountsIntoACompactPrivateDayFile) {
    // With nothing to add, merge leaves the disk alone and doesn't create the folder.
    store.merge({}, "2025-03-07");
    EXPECT_FALSE(fs::exists(store.directory));

    store.merge({{"你好", 2}, {"世界", 1}}, "2025-03-07");
    store.merge({{"你好", 2}}, "2025-03-07");
    // The second merge adds to the first, 2 + 2 = 4. The text has no spaces and its keys are
    // sorted, 世 (U+4E16) before 你 (U+4F60).
    EXPECT_EQ(test::readFile(file("2025-03-07.json")), R"({"世界":1,"你好":4})");
    EXPECT_EQ(store.counts("2025-03-07"), (UsageStatsStore::Counts{{"你好", 4}, {"世界", 1}}));
    EXPECT_EQ(test::permissions(store.directory), 0700u);
    EXPECT_EQ(test::permissions(file("2025-03-07.json")), 0600u);
    EXPECT_EQ(test::permissions(file(".lock")), 0600u);
}

TEST(UsageStatsStore, NewFoldersOnTheWayArePrivateAndAnExistingFolderIsKept) {
    test::TempDir temp;
    // The parents made on the way are checked as well as the last folder. One that already exists
    // keeps its mode, here 0755.
    UsageStatsStore(temp / "a/b/Stats").prepareDirectory();
    EXPECT_EQ(test::permissions(temp / "a"), 0700u);
    EXPECT_EQ(test::permissions(temp / "a/b/Stats"), 0700u);

    fs::create_directory(temp / "Open");
    fs::permissions(temp / "Open", fs::perms(0755));
    UsageStatsStore(temp / "Open").prepareDirectory();
    EXPECT_EQ(test::permissions(temp / "Open"), 0755u);
}

TEST_F(UsageStatsStoreTest, MergeLeavesBlockedWordsOut) {
    // Blocking comes first, so this shows merge reading the list; removal from days already
    // written is tested further down.
    store.block("世界");
    store.merge({{"你好", 1}, {"世界", 5}}, "2025-03-07");
    EXPECT_EQ(store.counts("2025-03-07"), (UsageStatsStore::Counts{{"你好", 1}}));
}

TEST_F(UsageStatsStoreTest, CountsSaturateInsteadOfOverflowing) {
    // Five below the largest 64-bit value, so adding 100 would overflow; the count stops at the
    // maximum.
    writeDay("2025-03-07", R"({"你好":9223372036854775802})");
    store.merge({{"你好", 100}}, "2025-03-07");
    EXPECT_EQ(store.counts("2025-03-07").at("你好"), std::numeric_limits<int64_t>::max());
    writeDay("2025-03-08", R"({"你好":9223372036854775807})");
    // The summary adds two days that are each at the maximum, so the sum per word and the sum over
    // the days both have to stop there too.
    const auto summary = store.summary(2, at(shanghai(), 2025, 3, 8), shanghai());
    EXPECT_EQ(summary.words, (std::vector<UsageSummary::Word>{{"你好", std::numeric_limits<int64_t>::max()}}));
    EXPECT_EQ(summary.total(), std::numeric_limits<int64_t>::max());
}

TEST_F(UsageStatsStoreTest, UnreadableFilesReadAsEmpty) {
    // The last number is 2^63, one more than a count can hold. It has to be refused, not wrapped
    // or rounded.
    for (const std::string text : {"not json", R"(["你好"])", R"({"你好":1.5})", R"({"你好":"1"})",
                                   R"({"你好":9223372036854775808})"}) {
        writeDay("2025-03-07", text);
        EXPECT_TRUE(store.counts("2025-03-07").empty()) << text;
    }
    // The list must be an array of strings throughout: a single number in it makes the whole list
    // read as empty.
    for (const std::string text : {"not json", R"({"你好":1})", R"(["你好",2])"}) {
        test::writeFile(file("blocked.json"), text);
        EXPECT_TRUE(store.blockedWords().empty()) << text;
    }
    EXPECT_TRUE(UsageStatsStore(temp / "missing").counts("2025-03-07").empty());
}

TEST_F(UsageStatsStoreTest, AnUndecodableFileKeepsItsBytesBesideTheNextWrite) {
    // 你好 as a GBK key; a negative count; a wrong type among good counts
    const std::string gbk = "{\"\xc4\xe3\xba\xc3\":3}";
    // A single bad entry makes the whole file undecodable, so the good count of 3 beside it isn't
    // read either. The next merge starts from nothing and keeps the old bytes in a second file,
    // from which they can still be recovered.
    for (const std::string& bytes : {gbk, std::string(R"({"你好":3,"世界":-2})"), std::string(R"({"你好":3,"世界":true})")}) {
        writeDay("2025-03-07", bytes);
        EXPECT_TRUE(store.counts("2025-03-07").empty()) << bytes;
        store.merge({{"输入", 1}}, "2025-03-07");
        EXPECT_EQ(test::readFile(file("2025-03-07.json.unreadable")), bytes);
        EXPECT_EQ(test::permissions(file("2025-03-07.json.unreadable")), 0600u);
        EXPECT_EQ(store.counts("2025-03-07"), (UsageStatsStore::Counts{{"输入", 1}}));
        store.merge({{"输入", 1}}, "2025-03-07");  // a readable file is simply replaced
        EXPECT_EQ(test::readFile(file("2025-03-07.json.unreadable")), bytes);
        // The file kept aside must not be taken for another day.
        EXPECT_EQ(store.days(), std::vector<std::string>{"2025-03-07"});
        // Removed so that the next round can't pass on the copy left by this one.
        fs::remove(file("2025-03-07.json.unreadable"));
    }

    test::writeFile(file("blocked.json"), R"({"not":"a list"})");
    store.block("你好");
    EXPECT_EQ(test::readFile(file("blocked.json.unreadable")), R"({"not":"a list"})");
    // Blocked words and activity follow the same rule as the day files.
    test::writeFile(file("Activity/2025-03-07.json"), R"({"han":-5})");
    DayActivity activity;
    activity.add(2, 0, 9, std::nullopt);
    EXPECT_EQ(store.activity("2025-03-07"), DayActivity());
    store.mergeActivity(activity, "2025-03-07");
    EXPECT_EQ(test::readFile(file("Activity/2025-03-07.json.unreadable")), R"({"han":-5})");
    EXPECT_EQ(store.activityDays(), std::vector<std::string>{"2025-03-07"});
}

TEST_F(UsageStatsStoreTest, PruneAndClearWaitForTheLock) {
    writeDay("2020-01-01", "{}");
    // The test holds the lock in the same process as the waiting thread, so it has to shut out
    // other threads as well as other processes.
    std::optional<FileLock> held(std::in_place, file(".lock"));
    std::thread clearing([&] { store.clear(); });
    // Gives the thread time to reach the lock; a clear that ignored it would have deleted the file
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(file("2020-01-01.json")));  // still waiting
    held.reset();
    // Joined before the check, since releasing the lock only lets the thread go on.
    clearing.join();
    EXPECT_FALSE(fs::exists(file("2020-01-01.json")));

    writeDay("2020-01-01", "{}");
    held.emplace(file(".lock"));
    std::thread pruning([&] { store.prune(at(shanghai(), 2025, 6, 30), shanghai()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(file("2020-01-01.json")));
    held.reset();
    pruning.join();
    EXPECT_FALSE(fs::exists(file("2020-01-01.json")));
}

TEST_F(UsageStatsStoreTest, WriteErrorsArePassedOn) {
    // The type expected is std::system_error, the base of fs::filesystem_error, so failures of
    // either kind are accepted.
    test::writeFile(store.directory, "a file where the folder should be");
    EXPECT_THROW(store.merge({{"你好", 1}}, "2025-03-07"), std::system_error);
    EXPECT_THROW(store.block("你好"), std::system_error);
    // Writing a file below .lock turns .lock into a folder, so here it is the lock that can't be
    // opened.
    test::writeFile(temp / "Locked/.lock/x", "a folder where the lock file should be");
    EXPECT_THROW(UsageStatsStore(temp / "Locked").merge({{"你好", 1}}, "2025-03-07"), std::system_error);
    // A folder named like a day file
    const UsageStatsStore dayFolder(temp / "DayFolder");
    fs::create_directories(dayFolder.directory / "2025-03-07.json");
    EXPECT_THROW(dayFolder.merge({{"你好", 1}}, "2025-03-07"), std::system_error);
}

TEST_F(UsageStatsStoreTest, DaysListsTheWordCountFilesOnly) {
    writeDay("2025-03-07", "{}");
    // This one ends in .json too, so the ending alone doesn't make a day file. The subfolder isn't
    // searched either.
    test::writeFile(file("blocked.json"), "[]");
    test::writeFile(file("notes.txt"), "");
    test::writeFile(file("Activity/2025-03-07.json"), "{}");
    EXPECT_EQ(store.days(), std::vector<std::string>{"2025-03-07"});
    EXPECT_TRUE(UsageStatsStore(temp / "missing").days().empty());
}

TEST_F(UsageStatsStoreTest, SummaryCoversTheLastDaysOldestFirst) {
    writeDay("2025-03-05", R"({"你好":1})");
    writeDay("2025-03-07", R"({"世界":2,"你好":3,"中文":2})");
    writeDay("2025-02-01", R"({"很久":9})");
    // One minute before midnight, to show that the range is made of calendar days: seven days up
    // to 7 March begin on 1 March, and the February file stays out.
    const Date now = at(shanghai(), 2025, 3, 7, 23, 59);

    const auto today = store.summary(1, now, shanghai());
    // Each day is dated at its start, whatever the time of the call, and its total is 2 + 3 + 2 =
    // 7.
    EXPECT_EQ(today.daily, (std::vector<UsageSummary::Day>{{*shanghai().date(2025, 3, 7), 7}}));

    const auto week = store.summary(7, now, shanghai());
    ASSERT_EQ(week.daily.size(), 7u);
    EXPECT_EQ(week.daily.front().date, *shanghai().date(2025, 3, 1));
    // Days without a file still appear, with a total of 0. The words add up across days, 你好 to 1 +
    // 3 = 4, and the grand total is 1 + 7 = 8.
    const std::vector<int64_t> totals = {0, 0, 0, 0, 1, 0, 7};
    for (size_t i = 0; i < totals.size(); ++i) EXPECT_EQ(week.daily[i].total, totals[i]) << i;
    // Equal counts in ascending text order: 世 is U+4E16, 中 U+4E2D.
    EXPECT_EQ(week.words, (std::vector<UsageSummary::Word>{{"你好", 4}, {"世界", 2}, {"中文", 2}}));
    EXPECT_EQ(week.total(), 8);

    // Zero or a negative number of days gives an empty summary instead of an error.
    EXPECT_EQ(store.summary(0, now, shanghai()), UsageSummary{});
    EXPECT_EQ(store.summary(-3, now, shanghai()), UsageSummary{});
}

TEST_F(UsageStatsStoreTest, BlockedWordsLeaveTheWordsButNotTheDayTotals) {
    writeDay("2025-03-07", R"({"世界":2,"你好":3})");
    test::writeFile(file("blocked.json"), R"(["世界"])");  // blocked, yet still in a day file
    const auto summary = store.summary(1, at(shanghai(), 2025, 3, 7), shanghai());
    EXPECT_EQ(summary.words, (std::vector<UsageSummary::Word>{{"你好", 3}}));
    // The total is still 2 + 3 = 5 although only 你好 is listed, so it can't be worked out from the
    // words.
    EXPECT_EQ(summary.total(), 5);
}

TEST(UsageStatsStore, SummaryAcrossADaylightSavingChangeHasDistinctDays) {
    test::TempDir temp;
    const Calendar newYork("America/New_York");
    // The clocks went forward on 9 March 2025, a day of only 23 hours. Going back 72 hours from
    // 00:30 on the 12th lands at 23:30 on the 8th and skips the 9th, so the store has to step by
    // calendar days.
    const auto summary = UsageStatsStore(temp.path()).summary(7, at(newYork, 2025, 3, 12, 0, 30), newYork);
    const std::vector<std::string> keys = {"2025-03-06", "2025-03-07", "2025-03-08", "2025-03-09",
                                           "2025-03-10", "2025-03-11", "2025-03-12"};
    ASSERT_EQ(summary.daily.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(UsageStatsStore::dayKey(summary.daily[i].date, newYork), keys[i]);
        // Each date has to be a local midnight on both sides of the change.
        EXPECT_EQ(newYork.components(summary.daily[i].date).hour, 0);
    }
}

TEST_F(UsageStatsStoreTest, BlockRewritesOnlyTheDaysHoldingTheWord) {
    writeDay("2024-01-01", R"({"世界":1,"你好":3})");
    writeDay("2025-03-06", R"({"你好":1})");
    writeDay("2025-03-07", R"({"世界":4})");
    // The store replaces a file when it writes one, which gives it a new inode. The same inode
    // afterwards shows that this day was not written at all.
    const ino_t untouched = test::inode(file("2025-03-06.json"));

    // Blocking also takes the word out of days already stored, however old, and leaves their other
    // words as they were.
    store.block("世界");
    EXPECT_EQ(store.blockedWords(), std::set<std::string>{"世界"});
    EXPECT_EQ(test::readFile(file("blocked.json")), R"(["世界"])");
    EXPECT_EQ(store.counts("2024-01-01"), (UsageStatsStore::Counts{{"你好", 3}}));
    EXPECT_TRUE(store.counts("2025-03-07").empty());
    EXPECT_EQ(test::inode(file("2025-03-06.json")), untouched);

    // A text that could never be counted is accepted too, and the list is written in sorted order.
    store.block("a b");  // stored as given
    EXPECT_EQ(test::readFile(file("blocked.json")), R"(["a b","世界"])");
}

TEST_F(UsageStatsStoreTest, UnblockWritesOnlyWhenTheWordWasBlocked) {
    // Nothing is blocked yet, so there is nothing to write and no folder is created.
    store.unblock("你好");
    EXPECT_FALSE(fs::exists(store.directory));

    store.block("你好");
    store.block("世界");
    const ino_t before = test::inode(file("blocked.json"));
    store.unblock("中文");
    EXPECT_EQ(test::inode(file("blocked.json")), before);
    store.unblock("你好");
    EXPECT_EQ(store.blockedWords(), std::set<std::string>{"世界"});
}

TEST_F(UsageStatsStoreTest, PruneDeletesDayFilesSortingBeforeTheCutoff) {
    // Names are compared as text with the cutoff, which is 2025-03-30 for this date: that day
    // stays and the one before goes. They needn't be real dates, so "1999-x" is deleted, while
    // "notes" sorts after the digits and stays.
    for (const std::string key : {"2025-03-29", "2025-03-30", "2025-06-30", "1999-x", "notes"}) writeDay(key, "{}");
    test::writeFile(file("blocked.json"), "[]");
    test::writeFile(file("Activity/2020-01-01.json"), "{}");

    store.prune(at(shanghai(), 2025, 6, 30), shanghai());
    EXPECT_EQ(store.days(), (std::vector<std::string>{"2025-03-30", "2025-06-30", "notes"}));
    EXPECT_TRUE(fs::exists(file("blocked.json")));
    // Pruning covers the word counts only; old activity stays.
    EXPECT_TRUE(fs::exists(file("Activity/2020-01-01.json")));
}

TEST_F(UsageStatsStoreTest, ClearKeepsTheBlockedWordsAndTheFolder) {
    writeDay("2025-03-07", R"({"你好":3})");
    // Unlike prune, clear removes this one too, as it goes by what days lists and not by a date.
    writeDay("notes", "{}");
    test::writeFile(file("blocked.json"), R"(["世界"])");
    test::writeFile(file("Activity/2025-03-07.json"), "{}");

    store.clear();
    EXPECT_TRUE(store.days().empty());
    EXPECT_FALSE(fs::exists(file("Activity")));
    EXPECT_EQ(store.blockedWords(), std::set<std::string>{"世界"});
    EXPECT_TRUE(store.summary(30, at(shanghai(), 2025, 3, 7), shanghai()).words.empty());
    // Clearing a store that was never used must not create its folder.
    UsageStatsStore(temp / "missing").clear();
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST_F(UsageStatsStoreTest, MergesFromTwoProcessesAreNotLost) {
    const auto mergeRepeatedly = [&] {
        // Each merge reads the file, adds 1 and writes it back. Without the lock around all three
        // steps both processes could read the same count, and one addition would be lost.
        for (int i = 0; i < 500; ++i) store.merge({{"你好", 1}}, "2025-03-07");
    };
    // Done before the fork so that both processes start with the folder in place.
    store.prepareDirectory();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs none of the destructors or exit handlers copied
    // from the parent, and so never returns into the test runner. An exception becomes status 1,
    // which the parent checks.
    if (child == 0) {
        try {
            mergeRepeatedly();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    mergeRepeatedly();
    int status = 0;
    // The count is final only once the child has ended: 500 from each process make 1000.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(store.counts("2025-03-07").at("你好"), 1000);
}
