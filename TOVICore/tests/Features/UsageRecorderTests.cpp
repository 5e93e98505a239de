/*
 * Drives UsageRecorder against a real UsageStatsStore in a temporary folder. Commits gather in
 * memory as word counts and a day's activity; flush hands them to a background write, which asks
 * on the owner's thread whether it is still wanted before it touches the disk. MainQueue plays
 * that thread and runs nothing until told to, so a test can place a discard, a clearing or the
 * recorder's end between the flush and the write. Writes and clearings finish in the order they
 * were started, so waiting for the last one covers those before it.
 */
#include "TOVICore/Features/UsageRecorder.h"
#include "TOVICore/tests/Features/UsageStatsTestSupport.h"

#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>

using namespace tovi;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The owner's thread: jobs wait in a queue until the test runs them.
class MainQueue {
public:
    // The returned function holds a bare pointer to this queue, so the queue has to outlive
    // whatever may still post to it.
    UsageRecorder::MainExecutor executor() {
        return [this](std::function<void()> job) {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            posted_.notify_all();
        };
    }

    // Runs the queued jobs until the write is done.
    void runUntil(const UsageRecorder::Write& write) {
        // A write may finish without posting another job, and nothing signals the condition
        // variable then. The wait therefore ends after 10 ms at the latest and the loop looks at
        // isFinished again.
        while (!write.isFinished()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_for(lock, 10ms, [&] { return !jobs_.empty(); })) continue;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job runs after the lock is released; otherwise a job that posts another one, or
            // waits for a thread that does, would block on the mutex.
            job();
        }
    }

private:
    // Guards jobs_, which background threads fill while the test's thread empties it.
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

class UsageRecorderTest : public ::testing::Test {
protected:
    test::TempDir temp;
    UsageStatsStore store{temp / "Stats"};
    MainQueue main;
    // Built from the store and the queue, so it has to be declared after both; it is also
    // destroyed before them.
    std::unique_ptr<UsageRecorder> recorder = std::make_unique<UsageRecorder>(store, main.executor());
    const Calendar calendar = Calendar::current();  // the recorder's
    const Date now = test::at(calendar, 2025, 6, 30, 10);
    const std::string today = UsageStatsStore::dayKey(now, calendar);

    void SetUp() override { recorder->setEnabled(true); }
};

} // namespace

TEST_F(UsageRecorderTest, WhileDisabledNothingIsRecorded) {
    recorder->setEnabled(false);
    recorder->record("你好", std::nullopt, now);
    EXPECT_TRUE(recorder->pending().empty());
    EXPECT_EQ(recorder->pendingActivity(), DayActivity());
    EXPECT_EQ(recorder->flush(), std::nullopt);
}

TEST_F(UsageRecorderTest, WhatACommitAdds) {
    // One commit and what it should leave: the words waiting to be written, then the commits,
    // Chinese characters and Latin words in the activity.
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> app;
        UsageStatsStore::Counts pending;
        int64_t commits, han, words;
    };
    // Words and activity are judged apart. The nine-character sentence is too long to be kept as a
    // word, yet adds one commit and nine characters. Punctuation and digits add nothing at all,
    // not even a commit, and neither does text typed in a password manager.
    const std::vector<Case> cases = {
        {"a word", "你好", std::nullopt, {{"你好", 1}}, 1, 2, 0},
        {"a word in an app", "你好", "com.apple.TextEdit", {{"你好", 1}}, 1, 2, 0},
        {"a password manager", "你好", "com.bitwarden.desktop", {}, 0, 0, 0},
        {"Latin words", "hello world", std::nullopt, {}, 1, 0, 2},
        {"a sentence is never split", "今天天气真的非常好", std::nullopt, {}, 1, 9, 0},
        {"punctuation", "，。！", std::nullopt, {}, 0, 0, 0},
        {"digits", "2025", std::nullopt, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the totals from adding up; the store and the queue
        // are shared.
        UsageRecorder fresh(store, main.executor());
        fresh.setEnabled(true);
        fresh.record(c.text, c.app, now);
        EXPECT_EQ(fresh.pending(), c.pending) << c.name;
        EXPECT_EQ(fresh.pendingActivity().commits, c.commits) << c.name;
        EXPECT_EQ(fresh.pendingActivity().han, c.han) << c.name;
        EXPECT_EQ(fresh.pendingActivity().words, c.words) << c.name;
        const auto write = fresh.flush();
        // Activity alone is enough for a write: "hello world" leaves no pending word but one
        // commit. With neither, flush returns nothing.
        EXPECT_EQ(write.has_value(), c.commits > 0) << c.name;
        if (write) main.runUntil(*write);
    }
}

TEST_F(UsageRecorderTest, CommitsCountPerHourAndApp) {
    recorder->record("你好", "com.apple.TextEdit", test::at(calendar, 2025, 6, 30, 14, 5));
    // The hour and the app grow by the length of the text, not by one per commit: the single
    // commit of 你好 adds 2 to each.
    EXPECT_EQ(recorder->pendingActivity().hours[14], 2);
    EXPECT_EQ(recorder->pendingActivity().apps, (std::map<std::string, int64_t>{{"com.apple.TextEdit", 2}}));
}

TEST_F(UsageRecorderTest, PendingWordsAreCappedButKeepCounting) {
    std::vector<std::string> words;
    // Makes one distinct word more than the cap by changing the first character and keeping the
    // second.
    for (char32_t first = 0x4E00; words.size() < UsageRecorder::maxPendingWords + 1; ++first) {
        const auto utf8 = [](char32_t c) {
            // The three-byte UTF-8 form, right for the ideographs used here: U+4E00 becomes E4 B8
            // 80.
            return std::string{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
        };
        words.push_back(utf8(first) + utf8(0x4E00));
    }
    for (size_t i = 0; i < UsageRecorder::maxPendingWords; ++i) recorder->record(words[i], std::nullopt, now);
    // The table is full now. A new word is left out, while one already in it still goes up, here
    // from 1 to 2. Both commits count in the activity, hence the cap plus 2.
    recorder->record(words.back(), std::nullopt, now);
    recorder->record(words.front(), std::nullopt, now);
    EXPECT_EQ(recorder->pending().size(), UsageRecorder::maxPendingWords);
    EXPECT_FALSE(recorder->pending().contains(words.back()));
    EXPECT_EQ(recorder->pending().at(words.front()), 2);
    EXPECT_EQ(recorder->pendingActivity().commits, static_cast<int64_t>(UsageRecorder::maxPendingWords) + 2);
}

TEST_F(UsageRecorderTest, FlushWritesCountsAndActivityOnceOnly) {
    recorder->record("你好", "com.apple.TextEdit", now);
    recorder->record("你好", std::nullopt, now);
    const auto write = recorder->flush();
    ASSERT_TRUE(write);
    // The first flush took everything over before its write has even run, so a second one finds
    // nothing and the counts can't reach the disk twice.
    EXPECT_EQ(recorder->flush(), std::nullopt);
    EXPECT_TRUE(recorder->pending().empty());
    EXPECT_EQ(recorder->pendingActivity(), DayActivity());
    main.runUntil(*write);
    EXPECT_EQ(store.counts(today), (UsageStatsStore::Counts{{"你好", 2}}));
    EXPECT_EQ(store.activity(today).commits, 2);
}

TEST_F(UsageRecorderTest, ACommitOnANewDayFlushesTheOldDay) {
    const Date lateEvening = test::at(calendar, 2025, 6, 30, 23, 59);
    const Date earlyMorning = test::at(calendar, 2025, 7, 1, 0, 1);
    recorder->record("昨天", std::nullopt, lateEvening);
    // Two minutes later, but on another day: this call itself sends off the old day's counts
    // before it adds its own, which keeps each word under the day it was typed.
    recorder->record("今天", std::nullopt, earlyMorning);
    EXPECT_EQ(recorder->pending(), (UsageStatsStore::Counts{{"今天", 1}}));
    EXPECT_EQ(recorder->pendingActivity().commits, 1);

    const auto write = recorder->flush();
    ASSERT_TRUE(write);
    // Only the second write can be waited for here, as record returns none for the old day. The
    // earlier one is done by then, so both files can be checked.
    main.runUntil(*write);
    EXPECT_EQ(store.counts(UsageStatsStore::dayKey(lateEvening, calendar)), (UsageStatsStore::Counts{{"昨天", 1}}));
    EXPECT_EQ(store.counts(UsageStatsStore::dayKey(earlyMorning, calendar)), (UsageStatsStore::Counts{{"今天", 1}}));
}

TEST_F(UsageRecorderTest, ADiscardBeforeTheWriteRunsCancelsIt) {
    recorder->record("你好", std::nullopt, now);
    const auto write = recorder->flush();
    // The write's question to the owner's thread can't be answered before runUntil, so the discard
    // is sure to come first. Not even the folder is created.
    recorder->discard();
    main.runUntil(*write);
    EXPECT_FALSE(fs::exists(store.directory));
}

TEST_F(UsageRecorderTest, ADiscardAfterTheWriteKeepsIt) {
    recorder->record("你好", std::nullopt, now);
    const auto write = recorder->flush();
    main.runUntil(*write);
    recorder->discard();
    EXPECT_EQ(store.counts(today), (UsageStatsStore::Counts{{"你好", 1}}));
}

TEST_F(UsageRecorderTest, SwitchingOffDiscardsEveryTime) {
    recorder->record("你好", std::nullopt, now);
    // One word is now on its way to the disk and the next one still in memory; switching off has
    // to drop both.
    const auto write = recorder->flush();
    recorder->record("世界", std::nullopt, now);
    recorder->setEnabled(false);
    recorder->setEnabled(false);
    EXPECT_TRUE(recorder->pending().empty());
    EXPECT_EQ(recorder->pendingActivity(), DayActivity());
    main.runUntil(*write);
    EXPECT_FALSE(fs::exists(store.directory));

    recorder->setEnabled(true);
    recorder->record("你好", std::nullopt, now);
    recorder->setEnabled(true);  // switching on again keeps what is pending
    EXPECT_EQ(recorder->pending().size(), 1u);
}

TEST_F(UsageRecorderTest, ClearRunsAfterEarlierWritesAndBeforeLaterOnes) {
    // An old day placed straight in the store, to show that clearing reaches more than the
    // recorder's own writes.
    store.merge({{"旧词", 3}}, "2020-01-01");
    recorder->record("你好", std::nullopt, now);
    recorder->flush();  // cancelled by the clearing
    const auto cleared = recorder->clear();
    recorder->record("世界", std::nullopt, now);
    const auto write = recorder->flush();
    // Recorded after the clearing, 世界 has to survive it. A clearing that ran late would delete its
    // file, and one that cancelled too much would leave no write.
    ASSERT_TRUE(write);
    main.runUntil(*write);
    EXPECT_TRUE(cleared.isFinished());
    EXPECT_EQ(store.days(), std::vector<std::string>{today});
    EXPECT_EQ(store.counts(today), (UsageStatsStore::Counts{{"世界", 1}}));
    EXPECT_EQ(store.activity(today).commits, 1);
}

TEST_F(UsageRecorderTest, ADestroyedRecorderWritesNothingButItsClearingRuns) {
    store.merge({{"旧词", 3}}, "2020-01-01");
    recorder->record("你好", std::nullopt, now);
    const auto cleared = recorder->clear();
    recorder->record("世界", std::nullopt, now);
    const auto write = recorder->flush();
    // The handles outlive the recorder. Its write finds no owner left and skips the disk, but the
    // clearing must still happen, or data the user asked to delete would stay.
    recorder.reset();
    main.runUntil(*write);
    EXPECT_TRUE(cleared.isFinished());
    EXPECT_TRUE(store.days().empty());
    EXPECT_TRUE(store.activityDays().empty());
}

TEST_F(UsageRecorderTest, WaitingOnTheOwnersThreadNeverDeadlocks) {
    recorder->record("你好", std::nullopt, now);
    // Both this thread and the write would wait for each other if wait only blocked, since the
    // write needs an answer from the very thread that is waiting.
    recorder->flush()->wait();  // the main queue isn't run: waiting answers the write's check
    EXPECT_EQ(store.counts(today), (UsageStatsStore::Counts{{"你好", 1}}));

    recorder->record("世界", std::nullopt, now);
    const auto cancelled = recorder->flush();
    recorder->discard();
    recorder->record("输入", std::nullopt, now);
    const auto kept = recorder->flush();
    kept->wait();  // waits for the cancelled write before it as well
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(store.counts(today), (UsageStatsStore::Counts{{"你好", 1}, {"输入", 1}}));
    recorder->clear().wait();
    EXPECT_TRUE(store.days().empty());
}

TEST_F(UsageRecorderTest, AWriteThatFailsIsReportedAndTheActivityStillWritten) {
    fs::create_directories(store.directory / (today + ".json"));  // a folder where the day file goes
    recorder->record("你好", std::nullopt, now);
    const auto write = recorder->flush();
    // wait throws the error that stopped the write, whereas runUntil only watches for the end. The
    // activity has a file of its own, so the failed word counts don't take it along.
    EXPECT_THROW(write->wait(), fs::filesystem_error);
    EXPECT_EQ(store.activity(today).commits, 1);
}

TEST(UsageRecorder, WithoutAMainExecutorWritesCheckOnTheirOwnThread) {
    test::TempDir temp;
    const UsageStatsStore store(temp / "Stats");
    UsageRecorder recorder(store);
    recorder.setEnabled(true);
    // Taken once and used for both the commit and the key, so midnight can't fall between them.
    const Date now = std::chrono::system_clock::now();
    recorder.record("你好", std::nullopt, now);
    recorder.flush()->wait();
    EXPECT_EQ(store.counts(UsageStatsStore::dayKey(now, Calendar::current())), (UsageStatsStore::Counts{{"你好", 1}}));
}
