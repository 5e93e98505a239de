/*
 * Checks how SettingsModel reports, clears, blocks and pins what the usage statistics hold. The
 * tests fill a stats folder through their own UsageStatsStore, act through the model, and then
 * compare the store's view and the raw files with the model's answers. Reports are cached by the
 * model's revisions, so a change made behind its back shows only after one of them is moved. Pins
 * go a different way, into the custom phrase table in the user folder, and lead to a deploy.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"
#include "TOVI_Settings/Model/tests/NotificationRecorder.h"

#include "TOVICore/Support/Calendar.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The fixture's store and the model share one folder: the store gets its path directly, the model
// through TOVI_STATS_DIR.
class SettingsModelStatsTests : public testing::Test {
protected:
    SettingsModelStatsTests() : store(statsDir.path()) {}

    // Counts back from today: day(0) is today's key, day(1) yesterday's. The keys also name the
    // JSON files.
    std::string day(int back) const {
        return UsageStatsStore::dayKey(*calendar.addingDays(std::chrono::system_clock::now(), -back), calendar);
    }
    // Merges into the day's record, so calling it again for the same day adds up: 41 and then 1
    // make 42.
    void recordActivity(int back, int64_t han) const {
        DayActivity activity;
        activity.add(han, 0, 9, std::string("com.example.Notes"));
        store.mergeActivity(activity, day(back));
    }

    SettingsHome home;
    // Declared before statsEnv and store, because both are initialised from its path.
    TempDir statsDir;
    ScopedEnv statsEnv{"TOVI_STATS_DIR", statsDir.path().string()};
    UsageStatsStore store;
    Calendar calendar = Calendar::current();
};

// The expected values fit first × 1000003 + second, modulo 2^64. (1, 2) gives 1000005; INT64_MAX
// gives 2^63 − 1000003 + 1; −1 gives 2^64 − 1000003 + 5. In signed arithmetic the INT64_MAX case
// would overflow, which is undefined behaviour.
TEST_F(SettingsModelStatsTests, ReportKeyWrapsInUnsignedArithmetic) {
    EXPECT_EQ(SettingsModel::reportKey(0, 0), 0u);
    EXPECT_EQ(SettingsModel::reportKey(1, 2), 1000005u);
    EXPECT_EQ(SettingsModel::reportKey(INT64_MAX, 1), 9223372036853775806u);
    EXPECT_EQ(SettingsModel::reportKey(-1, 5), 18446744073708551618u);
}

TEST_F(SettingsModelStatsTests, TheReportIsReadAgainOnlyWhenARevisionMoves) {
    recordActivity(0, 40);
    recordActivity(1, 60);
    SettingsModel model;
    EXPECT_EQ(model.activityReport().lifetime, 100);

    // Removes the records behind the model's back, so an unchanged total can only come from the
    // cache.
    fs::remove_all(statsDir.path() / "Activity");
    EXPECT_EQ(model.activityReport().lifetime, 100);  // cached
    model.setStatsRevision(model.statsRevision() + 1);
    EXPECT_EQ(model.activityReport().lifetime, 0);

    recordActivity(0, 7);
    EXPECT_EQ(model.activityReport().lifetime, 0);
    // The general revision alone is enough to have the report read again, just as statsRevision
    // was above.
    model.setRevision(model.revision() + 1);
    EXPECT_EQ(model.activityReport().lifetime, 7);
}

// A new showing of the pane moves statsRevision alone: the records are read
// again only when one of their files was replaced or the day turned.
TEST_F(SettingsModelStatsTests, ANewShowingReadsTheRecordsAgainOnlyWhenTheyOrTheDayChanged) {
    recordActivity(0, 40);
    recordActivity(1, 60);
    SettingsModel model;
    const Date start = std::chrono::system_clock::now();
    // Holds the model's day still, so that midnight passing during the test can't cause a read.
    model.clock = [&] { return start; };
    EXPECT_EQ(model.activityReport().lifetime, 100);

    // Edited in place with the same size and time, a file looks untouched,
    // which shows that the report was kept rather than read.
    const fs::path file = statsDir.path() / "Activity" / (day(0) + ".json");
    // Works only for texts of equal length, because the file is opened without truncation and
    // written over. The file stays the same one on disk, and its time is put back last, since the
    // write moves it.
    const auto editInPlace = [&](const std::string& from, const std::string& to) {
        const auto time = fs::last_write_time(file);
        std::string text = readFile(file);
        ASSERT_NE(text.find(from), std::string::npos);
        text.replace(text.find(from), from.size(), to);
        std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << text;
        fs::last_write_time(file, time);
    };
    editInPlace("\"han\":40", "\"han\":41");
    model.setStatsRevision(model.statsRevision() + 1);
    // A fresh read would give 41 + 60 = 101.
    EXPECT_EQ(model.activityReport().lifetime, 100);

    recordActivity(0, 1);  // replaced by a new file of the same size: 42
    model.setStatsRevision(model.statsRevision() + 1);
    // The merge read the edited 41 from the file and added 1, so the total is 42 + 60.
    EXPECT_EQ(model.activityReport().lifetime, 102);

    editInPlace("\"han\":42", "\"han\":43");
    model.clock = [&] { return start + std::chrono::hours(24); };
    model.setStatsRevision(model.statsRevision() + 1);
    // Only the clock has moved, by a day, and the hidden edit now shows: 43 + 60.
    EXPECT_EQ(model.activityReport().lifetime, 103);

    fs::remove(statsDir.path() / "Activity" / (day(1) + ".json"));
    model.setStatsRevision(model.statsRevision() + 1);
    // A removed file counts as a change too, which leaves today's 43.
    EXPECT_EQ(model.activityReport().lifetime, 43);
}

TEST_F(SettingsModelStatsTests, ClearingKeepsTheBlockedWordsAndAnnouncesItOnce) {
    NotificationRecorder recorder;
    recordActivity(0, 40);
    store.merge({{"你好", 3}, {"世界", 2}}, day(0));
    // Blocked before the clearing, to show that the blocked list survives when the counts go.
    store.block("世界");
    SettingsModel model;
    const int revision = model.revision();

    model.clearUsageStats();
    EXPECT_TRUE(store.days().empty());
    EXPECT_FALSE(fs::exists(statsDir.path() / "Activity"));
    EXPECT_EQ(store.blockedWords(), std::set<std::string>{"世界"});
    EXPECT_EQ(model.revision(), revision + 1);
    EXPECT_TRUE(waitUntil([&] { return recorder.count("app.brelt.tovi.stats.cleared") > 0; }, 5s));
    // Waits a little longer after the first notification, so that a second one would be caught by
    // the counts below.
    pump(100ms);
    EXPECT_EQ(recorder.count("app.brelt.tovi.stats.cleared"), 1u);
    EXPECT_EQ(recorder.names.size(), 1u);
}

TEST_F(SettingsModelStatsTests, BlockingRewritesOnlyTheFilesHoldingTheWord) {
    store.merge({{"你好", 3}, {"世界", 2}}, day(0));
    store.merge({{"你好", 1}}, day(1));
    store.merge({{"输入", 4}}, day(2));
    const fs::path untouched = statsDir.path() / (day(2) + ".json");
    const std::string before = readFile(untouched);
    const auto written = fs::last_write_time(untouched);
    // A file replaced by an identical copy could pass the checks on content and time, but would
    // have another inode.
    const auto inode = [](const fs::path& file) {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_ino;
    };
    const auto untouchedInode = inode(untouched);
    SettingsModel model;
    const int revision = model.revision();

    model.blockUsageWord("你好");
    EXPECT_EQ(model.revision(), revision + 1);
    // Today's file keeps its other word, and yesterday's, which held only the blocked word, ends
    // up without counts.
    EXPECT_EQ(store.counts(day(0)), (UsageStatsStore::Counts{{"世界", 2}}));
    EXPECT_TRUE(store.counts(day(1)).empty());
    EXPECT_EQ(readFile(untouched), before);
    EXPECT_EQ(fs::last_write_time(untouched), written);
    EXPECT_EQ(inode(untouched), untouchedInode);
    EXPECT_EQ(store.blockedWords(), std::set<std::string>{"你好"});
    EXPECT_EQ(model.usageSummary(30).words, (std::vector<UsageSummary::Word>{{"输入", 4}, {"世界", 2}}));
}

TEST_F(SettingsModelStatsTests, PinsAreCustomPhrasesUnderTheTablesCode) {
    home.installBundle();
    SettingsModel model;
    // Short, so that the deploy caused by the pins happens within the test.
    model.autoDeployDelay = std::chrono::milliseconds(50);
    const fs::path table = home.userDir() / "custom_phrase.txt";
    // Holds a phrase whose code isn't the pinyin of its text, for the checks on unpinning below.
    writeFile(table, "# Rime table\n测试\tceshi-x\n");
    model.setPhraseTable({"custom_phrase", {"double_pinyin_flypy", "luna_pinyin"}});
    model.setPhrases(CustomPhrases::load(table));

    // The first schema listed for the table decides the code. With double_pinyin_flypy first, 你好
    // is coded ni + hc; with luna_pinyin first, 世界 gets its full pinyin, shijie.
    const struct {
        std::string word;
        std::vector<std::string> schemas;
        std::string code;
    } cases[] = {
        {"你好", {"double_pinyin_flypy", "luna_pinyin"}, "nihc"},
        {"世界", {"luna_pinyin", "double_pinyin_flypy"}, "shijie"},
    };
    for (const auto& c : cases) {
        model.setPhraseTable({"custom_phrase", c.schemas});
        const int revision = model.revision();
        EXPECT_EQ(model.pinUsageWord(c.word), c.code);
        EXPECT_EQ(model.revision(), revision + 1);
        // A pin is saved at once, so no unsaved edit of the table remains.
        EXPECT_FALSE(model.phrasesDirty());
        EXPECT_TRUE(model.isPinned(c.word));
        EXPECT_NE(readFile(table).find(c.word + "\t" + c.code + "\n"), std::string::npos) << readFile(table);
    }
    // The automatic deploy that follows runs the tool.
    EXPECT_TRUE(waitUntil([&] { return model.deployState().kind == SettingsModel::DeployState::Kind::succeeded; }));
    ASSERT_FALSE(home.toolRuns().empty());
    EXPECT_TRUE(home.toolRuns().back().starts_with("deploy ")) << home.toolRuns().back();

    EXPECT_TRUE(model.isPinned("测试"));  // by text, whatever the code
    // Unpinning removes a row only if its code is the one the table would give now. The row for 测试
    // has the code ceshi-x, so it stays although isPinned finds it.
    EXPECT_FALSE(model.unpinUsageWord("测试"));
    EXPECT_FALSE(model.unpinUsageWord("你好"));  // pinned under the flypy code, not "nihao"
    // With the flypy schema first again the code for 你好 is nihc, which matches the row.
    model.setPhraseTable({"custom_phrase", {"double_pinyin_flypy"}});
    EXPECT_TRUE(model.unpinUsageWord("你好"));
    EXPECT_FALSE(model.isPinned("你好"));
    EXPECT_EQ(readFile(table).find("你好"), std::string::npos);

    const int revision = model.revision();
    EXPECT_EQ(model.pinUsageWord("——"), std::nullopt);  // no pinyin
    EXPECT_FALSE(model.unpinUsageWord("——"));
    // A word without a code changes nothing, so the revision must stay put for both calls.
    EXPECT_EQ(model.revision(), revision);
}

TEST_F(SettingsModelStatsTests, APinInTheDefaultWorkspaceTakesTheFullPinyinCode) {
    home.installBundle();
    SettingsModel model;
    // Keeps the automatic deploy from starting during the test.
    model.autoDeployDelay = std::chrono::hours(1);
    // The shipped schema list: one table serves full pinyin, listed first, and
    // the two double-pinyin schemas.
    model.setEnabledSchemas({"luna_pinyin_simp", "double_pinyin_flypy", "double_pinyin"});
    // Asked for after the schemas are enabled, since the table's schema list comes from them.
    model.setPhraseTable(model.store().phraseTables().front());
    ASSERT_EQ(model.phraseTable().schemas.size(), 3u);
    EXPECT_EQ(model.phraseTable().schemas.front(), "luna_pinyin_simp");
    EXPECT_EQ(model.pinUsageWord("世界"), "shijie");
    EXPECT_NE(readFile(home.userDir() / "custom_phrase.txt").find("世界\tshijie\n"), std::string::npos);
}

} // namespace
} // namespace tovi
