/*
 * Tests the usage statistics pane in two layers. The static helpers that turn a report into
 * points, tiles, levels, shares and texts are called directly with hand-made numbers, which pins
 * down rounding, ties and empty input. The pane itself runs on a temporary statistics folder
 * shared by the store, the fixture and the model, so a test writes records, shows the pane and
 * reads back its widgets, the store or the saved feature flag. Many updates reach the widgets
 * later than the click that caused them, hence the waits between an action and its check.
 */
#include "TOVI_Settings/App/Usage/AppInfo.h"
#include "TOVI_Settings/App/Usage/AppList.h"
#include "TOVI_Settings/App/Usage/EnableCard.h"
#include "TOVI_Settings/App/Usage/Facts.h"
#include "TOVI_Settings/App/Usage/Heatmap.h"
#include "TOVI_Settings/App/Usage/HourChart.h"
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/Usage/PrivacyBadge.h"
#include "TOVI_Settings/App/Usage/Totals.h"
#include "TOVI_Settings/App/Usage/TrendChart.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVI_Settings/App/Usage/UsageStatsView.h"
#include "TOVI_Settings/App/Usage/WordRow.h"
#include "TOVI_Settings/Kit/tests/AccessibleTree.h"
#include "TOVI_Settings/App/tests/Usage/UsageFixture.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <optional>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Day = ActivityReport::Day;
using Section = UsageStatsView::Section;
using Trend = UsageStatsView::Trend;

// Midnight of a day of the calendar.
Date midnight(const Calendar& calendar, int year, int month, int day) { return *calendar.date(year, month, day); }

// Consecutive days from a start, counts 1, 2, 3 … unless given.
std::vector<Day> consecutiveDays(const Calendar& calendar, Date start, size_t count) {
    // Days are stepped through the calendar rather than by adding 24 hours, so a change of clock
    // cannot shift a date. The rising counts make every day recognisable in a sum.
    std::vector<Day> days;
    for (size_t index = 0; index < count; ++index)
        days.push_back({*calendar.addingDays(start, static_cast<int64_t>(index)), static_cast<int64_t>(index + 1)});
    return days;
}

// ---- Pure parts ----

TEST(UsageStatsViewTests, Points) {
    const Calendar sundayFirst("Asia/Shanghai", 1);
    const Date december15 = midnight(sundayFirst, 2025, 12, 15);
    ActivityReport report;

    report.days = consecutiveDays(sundayFirst, december15, 12);
    // Fewer days than the daily view holds come back unchanged, with no padding in front.
    EXPECT_EQ(UsageStatsView::points(report, Trend::days, sundayFirst), report.days);

    report.days = consecutiveDays(sundayFirst, *sundayFirst.addingDays(december15, -370), 371);
    const auto daily = UsageStatsView::points(report, Trend::days, sundayFirst);
    ASSERT_EQ(daily.size(), 30u);
    // The daily view keeps the last 30 of 371 days, so it starts at index 371 − 30 = 341.
    EXPECT_EQ(daily.front(), report.days[341]);
    EXPECT_EQ(daily.back(), report.days.back());

    // Sunday 14 December counts under Monday 8 December, though the calendar starts weeks on Sunday.
    report.days = {{midnight(sundayFirst, 2025, 12, 8), 1}, {midnight(sundayFirst, 2025, 12, 14), 10},
                   {midnight(sundayFirst, 2025, 12, 15), 100}};
    EXPECT_EQ(UsageStatsView::points(report, Trend::weeks, sundayFirst),
              (std::vector<Day>{{midnight(sundayFirst, 2025, 12, 8), 11}, {midnight(sundayFirst, 2025, 12, 15), 100}}));

    // A year of days on 15 December: January to December.
    report.days = consecutiveDays(sundayFirst, *sundayFirst.addingDays(december15, -370), 371);
    const auto monthly = UsageStatsView::points(report, Trend::months, sundayFirst);
    // The 371 days run from 10 December 2024 to 15 December 2025 and touch thirteen months. Twelve
    // are kept, so the older December falls away and is not merged with the newer one.
    ASSERT_EQ(monthly.size(), 12u);
    EXPECT_EQ(monthly.front().date, midnight(sundayFirst, 2025, 1, 1));
    EXPECT_EQ(monthly.back().date, midnight(sundayFirst, 2025, 12, 1));
    // The last day has count 371 and is the 15th, so 1 December has 371 − 14 = 357 and the month
    // is the sum of these fifteen days.
    EXPECT_EQ(monthly.back().characters, 357 + 358 + 359 + 360 + 361 + 362 + 363 + 364 + 365 + 366 + 367 + 368 + 369 +
                                             370 + 371);
    // The same records span more than fifty weeks, of which the latest twelve are shown.
    EXPECT_EQ(UsageStatsView::points(report, Trend::weeks, sundayFirst).size(), 12u);
}

TEST(UsageStatsViewTests, DeltaAndEssays) {
    const auto delta = [](int64_t yesterday, int64_t today) {
        ActivityReport report;
        report.yesterday = yesterday;
        report.today = today;
        return Totals::delta(report);
    };
    // A yesterday of zero cannot be divided by, so both cases with it have a sentence of their own
    // instead of a percentage.
    EXPECT_EQ(delta(0, 0), "今天还没开始");
    EXPECT_EQ(delta(0, 5), "昨天没有记录");
    // One more than 8 is 12.5 %, which rounds up to 13. The loss in the next line gives 13 as
    // well, because the half is rounded away from zero in both directions.
    EXPECT_EQ(delta(8, 9), "比昨天多 13%");
    EXPECT_EQ(delta(8, 7), "比昨天少 13%");
    // Equal days take the wording for more, with zero per cent.
    EXPECT_EQ(delta(8, 8), "比昨天多 0%");
    EXPECT_EQ(delta(8, 0), "比昨天少 100%");
    // The growth is not capped: 997 / 3 is 332.33 times, shown as 33233 %.
    EXPECT_EQ(delta(3, 1000), "比昨天多 33233%");

    const Calendar calendar = Calendar::current();
    const auto essays = [](int64_t lifetime, std::optional<Date> first) {
        ActivityReport report;
        report.lifetime = lifetime;
        report.firstDay = first;
        return Totals::essays(report);
    };
    // Below one whole essay the tile names the first day instead; 799 is the last count for which
    // it does.
    EXPECT_EQ(essays(799, midnight(calendar, 2025, 12, 3)), "从 12月3日 开始");
    EXPECT_EQ(essays(800, std::nullopt), "≈ 1 篇 800 字作文");
    // Only whole essays count: 1,600,799 / 800 is just under 2,001 and is cut to 2,000, then
    // grouped by thousands.
    EXPECT_EQ(essays(1'600'799, std::nullopt), "≈ 2,000 篇 800 字作文");
    // With neither an essay nor a first day, today stands in for the missing date.
    EXPECT_EQ(essays(10, std::nullopt), "从 今天 开始");

    ActivityReport report;
    // The month's number is passed in rather than read from the clock, so the caption can be
    // checked on any date.
    EXPECT_EQ(Totals::tiles(report, 12)[2], (Totals::Tile{"本月", 0, "12 月"}));
    EXPECT_EQ(Totals::tiles(report, 12)[1], (Totals::Tile{"本周", 0, "周一起算"}));
}

TEST(UsageStatsViewTests, TrendAverage) {
    const Calendar calendar = Calendar::current();
    const auto points = [&](std::vector<int64_t> counts) {
        std::vector<Day> days = consecutiveDays(calendar, midnight(calendar, 2025, 3, 1), counts.size());
        for (size_t index = 0; index < counts.size(); ++index) days[index].characters = counts[index];
        return days;
    };
    EXPECT_EQ(TrendChart::trendAverage(points({0, 0})), 0);
    // Days without typing are left out of the average and the result is cut to a whole number: (10
    // + 21) / 2 is 15.5 and gives 15, where all three days would give 10.
    EXPECT_EQ(TrendChart::trendAverage(points({0, 10, 21})), 15);
    // No points, like points that are all zero, must give 0 and not a division by zero.
    EXPECT_EQ(TrendChart::trendAverage({}), 0);

    TrendChart chart(points({0, 10, 21}), Trend::days);
    EXPECT_EQ(chart.rule(), 15.0);
    EXPECT_EQ(chart.ruleAnnotation(), "平均 15");
    // An average of zero draws no line, since it would lie on the axis.
    EXPECT_EQ(TrendChart(points({0, 0}), Trend::days).rule(), std::nullopt);
}

TEST(UsageStatsViewTests, HeatmapLevelsAndColumns) {
    const Calendar calendar = Calendar::current();
    const auto days = [&](std::vector<int64_t> counts) {
        std::vector<Day> result = consecutiveDays(calendar, midnight(calendar, 2025, 3, 1), counts.size());
        for (size_t index = 0; index < counts.size(); ++index) result[index].characters = counts[index];
        return result;
    };
    const auto thresholds = Heatmap::thresholds(days({5, 0, 1, 9, 3}));
    // Zeros are dropped and the rest sorted to 1, 3, 5, 9; the thresholds are the values at a
    // quarter, a half and three quarters of that list, at positions 1, 2 and 3.
    EXPECT_EQ(thresholds, (Heatmap::Thresholds{3, 5, 9}));
    // A threshold belongs to the level below it, so 3 is still level 1 and 9 still level 3. Level
    // 0 is kept for days without typing, and level 4 begins above the last threshold.
    for (const auto& [count, level] : std::vector<std::pair<int64_t, int>>{{0, 0}, {1, 1}, {3, 1}, {4, 2}, {9, 3}, {10, 4}})
        EXPECT_EQ(Heatmap::level(count, thresholds), level) << count;
    const auto single = Heatmap::thresholds(days({7}));
    EXPECT_EQ(single, (Heatmap::Thresholds{7, 7, 7}));
    EXPECT_EQ(Heatmap::level(7, single), 1);
    // With one active day the three thresholds coincide, so levels 2 and 3 cannot occur: 7 is
    // level 1 and anything above it is level 4.
    EXPECT_EQ(Heatmap::level(8, single), 4);
    // Without any active day the thresholds fall back to 1, so an empty calendar has valid limits.
    EXPECT_EQ(Heatmap::thresholds(days({0, 0})), (Heatmap::Thresholds{1, 1, 1}));

    const auto ten = Heatmap::columns(days(std::vector<int64_t>(10, 1)));
    // Columns are cut every seven days from the first day given, whatever weekday that is: 1 March
    // 2025 is a Saturday, yet the first column is full and the remainder goes to the last one.
    ASSERT_EQ(ten.size(), 2u);
    EXPECT_EQ(ten[0].size(), 7u);
    EXPECT_EQ(ten[1].size(), 3u);
    const auto year = days(std::vector<int64_t>(371, 1));
    const auto columns = Heatmap::columns(year);
    // 371 is 53 × 7, so a year's records fill every column and the newest day ends up at the
    // bottom of the last.
    EXPECT_EQ(columns.size(), 53u);
    EXPECT_EQ(columns.back().back(), year.back());
    EXPECT_EQ(Heatmap::tooltip({midnight(calendar, 2026, 12, 3), 1234}), "2026年12月3日：1,234 字");
}

TEST(UsageStatsViewTests, PeakHourFactsAndShares) {
    std::array<int64_t, 24> hours{};
    // With no typing the peak is hour 0, which would read as midnight, so the title below falls
    // back to a neutral one.
    EXPECT_EQ(HourChart::peakHour(hours), 0);
    EXPECT_EQ(HourChart::title(hours), "时段分布");
    hours[9] = 50;
    hours[21] = 50;
    // Two hours with equal counts give the earlier one.
    EXPECT_EQ(HourChart::peakHour(hours), 9);
    EXPECT_EQ(HourChart::title(hours), "最常在 9 点前后打字");

    const Calendar calendar = Calendar::current();
    ActivityReport report;
    report.streak = 12;
    report.longestStreak = 30;
    report.characters30 = 1000;
    report.commits30 = 3;
    report.hanShare = 0.875;
    report.lifetime = 12345;
    report.activeDays = 5;
    report.peak = Day{midnight(calendar, 2026, 12, 3), 4321};
    // The values follow from the fields: 12,345 / 5 active days is 2,469, 1,000 characters over 3
    // commits is 333.3 with one decimal, and a share of 0.875 is 87.5 %, rounded up to 88.
    EXPECT_EQ(Facts::rows(report), (std::vector<Facts::Row>{
                                       {"flame", "连续打字", "最长 30 天", "12 天"},
                                       {"calendar", "日均", "共 5 个活跃日", "2,469 字"},
                                       {"trophy", "最多的一天", "2026年12月3日", "4,321 字"},
                                       {"text.cursor", "每次上屏", "近 30 天平均", "333.3 字"},
                                       {"character", "中文占比", "其余为英文单词", "88%"},
                                   }));
    const auto rows = Facts::rows(ActivityReport());
    // The row for the best day is left out when there is none, which moves the commit average up
    // to index 2. Both averages have to come out as zero although their divisors are zero.
    ASSERT_EQ(rows.size(), 4u);  // no best day
    EXPECT_EQ(rows[1].value, "0 字");
    EXPECT_EQ(rows[2].value, "0.0 字");

    EXPECT_EQ(AppList::barWidth(500, 500, 300), 300);
    // The proportional width would be 3, too thin to see, so a bar has at least 6; the word bars
    // further down have a minimum of 4.
    EXPECT_EQ(AppList::barWidth(5, 500, 300), 6);
    // A total of zero has no share at all, which is not the same as a share of 0 %.
    EXPECT_EQ(AppList::share(5, 0), std::nullopt);
    EXPECT_EQ(AppList::share(120, 1000), 12);
    EXPECT_EQ(AppList::share(1500, 1000), 150);  // not capped
    EXPECT_EQ(AppList::share(5, 1000), 1);       // 0.5 away from zero
    EXPECT_EQ(WordRow::barWidth(0.001, 300), 4);
    EXPECT_EQ(WordRow::barWidth(0.5, 300), 150);

    // An application that is not installed is named by the last part of its identifier and still
    // gets an icon, so a row never has a gap.
    EXPECT_EQ(AppInfo::lookup("a.b.Notes").name, "Notes");
    EXPECT_FALSE(AppInfo::lookup("a.b.Notes").icon.isNull());
    EXPECT_EQ(AppInfo::lookup("Notes").name, "Notes");
}

// ---- The pane on a statistics folder ----

class UsagePaneTests : public testing::Test {
protected:
    SettingsModel& model() { return workspace.model(); }

    std::unique_ptr<UsageStatsView> showPane() {
        auto pane = std::make_unique<UsageStatsView>(model());
        pane->resize(900, 900);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        // The condition is never met, so this uses up its 20 ms and lets work queued by the
        // showing finish before a test looks at the pane.
        waitUntil([&] { return false; }, std::chrono::milliseconds(20));
        return pane;
    }
    // Visibility is asked relative to the pane, so the answer is about the section and not about
    // whether the window itself is on screen.
    static bool shown(UsageStatsView& pane, Section section) { return pane.section(section)->isVisibleTo(&pane); }
    std::vector<bool> sections(UsageStatsView& pane) {
        std::vector<bool> result;
        for (const Section section : {Section::header, Section::enable, Section::empty, Section::totals, Section::trend,
                                      Section::calendar, Section::habits, Section::apps, Section::words,
                                      Section::privacy})
            result.push_back(shown(pane, section));
        return result;
    }
    // The word rows' texts: rank, word, count.
    static QStringList words(UsageStatsView& pane) {
        QStringList texts;
        for (WordRow* row : descendants<WordRow>(pane.section(Section::words))) {
            // Rows can stay in the tree while hidden, so those are skipped; counting them would
            // list words the user doesn't see.
            if (!row->isVisibleTo(&pane)) continue;
            QStringList parts;
            for (QLabel* label : row->findChildren<QLabel*>()) parts.append(label->text());
            texts.append(parts.join(' '));
        }
        return texts;
    }

    // The order of these members matters. The folder has to exist before the variable names it,
    // the variable has to be set before the workspace makes its model, and the fixture keeps a
    // reference to the store. Destruction runs the other way, so the folder goes last.
    TempDir statsDir;
    ScopedEnv statsEnv{"TOVI_STATS_DIR", statsDir.path().string()};
    ModelWorkspace workspace;
    UsageStatsStore store{statsDir.path()};
    UsageFixture fixture{store};
};

TEST_F(UsagePaneTests, SectionsByRecordingAndData) {
    const struct {
        bool recording;
        bool activity;
        bool dayFiles;
        std::vector<bool> sections;  // header, enable, empty, totals, trend, calendar, habits, apps, words, privacy
        bool clearEnabled;
    } cases[] = {
        {false, false, false, {true, true, false, false, false, false, false, false, false, true}, false},
        {false, true, true, {true, true, false, true, true, true, true, true, true, true}, true},
        {false, true, false, {true, true, false, true, true, true, true, true, false, true}, true},
        {true, false, false, {true, false, true, false, false, false, false, false, true, true}, false},
        {true, false, true, {true, false, true, false, false, false, false, false, true, true}, true},
    };
    for (const auto& c : cases) {
        // The cases share one folder and the fixture adds to what is there, so each begins by
        // clearing it.
        store.clear();
        if (c.activity) fixture.writeActivity(40);
        if (c.dayFiles) fixture.writeWords(3, 5);
        model().setUsageStats(c.recording);
        auto pane = showPane();
        // Activity decides between the charts and the empty notice, while the words section
        // depends on recording or on word files. Word files without activity therefore show the
        // empty notice next to the words, as in the last case.
        EXPECT_EQ(sections(*pane), c.sections) << c.recording << c.activity << c.dayFiles;
        EXPECT_EQ(pane->recordingSwitch()->isChecked(), c.recording);
        EXPECT_EQ(pane->clearButton()->isEnabled(), c.clearEnabled);
    }
}

TEST_F(UsagePaneTests, TheSwitchAndTheCardWriteTheFlag) {
    auto pane = showPane();
    pane->section(Section::enable)->findChild<QPushButton*>()->click();
    // The flag is loaded from disk each time, so this proves that it was saved, not just changed
    // in the model. It is saved within the click; the sections follow later and are waited for.
    EXPECT_TRUE(TOVIFeatures::load(model().paths()).usageStats);
    WAIT_TRUE(!shown(*pane, Section::enable));
    EXPECT_EQ(pane->recordingSwitch()->accessibleName(), "记录输入统计");
    pane->recordingSwitch()->click();
    EXPECT_FALSE(TOVIFeatures::load(model().paths()).usageStats);
    WAIT_TRUE(shown(*pane, Section::enable));

    // A screen reader's toggle writes the flag too.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane->recordingSwitch());
    // Without an action interface the switch would be announced but could not be operated.
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(TOVIFeatures::load(model().paths()).usageStats);
    WAIT_TRUE(!shown(*pane, Section::enable));
}

TEST_F(UsagePaneTests, TheWordsList) {
    model().setUsageStats(true);
    fixture.writeWords(0, 25);  // today: 25 words counted 26, 26, 25 … 3
    auto pane = showPane();
    const QStringList rows = words(*pane);
    // The list stops at 20 words although the day has 25.
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.front(), "1 " + fixture.word(0) + " 26 次");
    EXPECT_EQ(rows[1], "2 " + fixture.word(1) + " 26 次");  // equal counts by text
    // The word at index 19 was written with 26 − 18 = 8, so this checks the order as well as the
    // limit.
    EXPECT_EQ(rows.back(), "20 " + fixture.word(19) + " 8 次");
    const auto wordRows = descendants<WordRow>(pane->section(Section::words));
    // The first three ranks are emphasised, so the third and the fourth row lie on either side of
    // the boundary. Label 1 in a row is the word, after the rank.
    QFont first = wordRows[2]->findChildren<QLabel*>()[1]->font();
    QFont fourth = wordRows[3]->findChildren<QLabel*>()[1]->font();
    EXPECT_EQ(first.weight(), QFont::DemiBold);
    EXPECT_EQ(fourth.weight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(wordRows[0]->bar()->width(), WordRow::barWidth(1, wordRows[0]->bar()->width()));

    // Ranges: today's words only, then the last 30 days.
    fixture.writeWords(3, 2, {{"昨日之词", 100}});
    // The files were written behind the model's back, so the revision is raised to make the pane
    // read again. The new word lies three days back and must not show up under today.
    model().setRevision(model().revision() + 1);
    WAIT_EQ(words(*pane).front(), "1 " + fixture.word(0) + " 26 次");
    pane->rangePicker()->setValue(2);
    // Setting the value moves the picker, and the signal is then sent by hand to act as the user's
    // choice.
    emit pane->rangePicker()->activated(2);
    // Over thirty days the first word adds up to 26 + 3 = 29, still well behind the 100.
    WAIT_EQ(words(*pane).front(), QStringLiteral("1 昨日之词 100 次"));
    pane->rangePicker()->setValue(0);
    emit pane->rangePicker()->activated(0);
    WAIT_EQ(words(*pane).front(), "1 " + fixture.word(0) + " 26 次");
    EXPECT_EQ(pane->wordRange(), UsageStatsView::WordRange::today);
}

TEST_F(UsagePaneTests, ScrollToAViewAfterTheDelay) {
    fixture.writeActivity(371);
    model().setUsageStats(true);
    fixture.writeWords(0, 25);
    for (const QString id : {"words", "habits"}) {
        const QStringList arguments{"TOVI Settings", "--pane", "stats", "--scroll-to", id};
        auto pane = std::make_unique<UsageStatsView>(model(), LaunchOptions::argument(arguments, "--scroll-to"));
        // The low height and the long page matter: the target must start out of place and have
        // enough below it to reach the top of the viewport.
        pane->resize(900, 500);
        // When the scroll comes, timed from the showing: never before the
        // delay, however late the loaded machine lets it run.
        std::optional<qint64> scrolledAfter;
        QElapsedTimer sinceShown;
        // Connected before the pane is shown, so that a scroll coming too early would be caught.
        // Just the first change is recorded, because later ones would hide it.
        QObject::connect(pane->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, pane.get(), [&] {
            if (!scrolledAfter) scrolledAfter = sinceShown.elapsed();
        });
        sinceShown.start();
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        QWidget* target = pane->content()->findChild<QWidget*>(id);
        ASSERT_TRUE(target);
        // The scroll has to bring the target's top edge exactly to the top of the viewport, not
        // merely into view.
        WAIT_EQ(target->mapTo(pane->scrollArea()->viewport(), QPoint(0, 0)).y(), 0);
        ASSERT_TRUE(scrolledAfter) << id.toStdString();
        EXPECT_GE(*scrolledAfter, 300) << id.toStdString();
    }
}

TEST_F(UsagePaneTests, EveryShowingReadsTheReportAgain) {
    fixture.writeActivity(10);
    auto pane = showPane();
    const int statsRevision = model().statsRevision();
    const int64_t lifetime = model().activityReport().lifetime;
    fixture.writeActivity(10);  // doubles every day
    model().setStatsRevision(model().statsRevision());  // no change: still cached
    // The report is cached by revision, so new files alone change nothing the model returns. This
    // is the state that showing a pane again has to overcome.
    EXPECT_EQ(model().activityReport().lifetime, lifetime);
    pane.reset();
    auto again = showPane();
    // One showing raises the revision exactly once, and the report read after it contains both
    // writings.
    EXPECT_EQ(model().statsRevision(), statsRevision + 1);
    EXPECT_EQ(model().activityReport().lifetime, 2 * lifetime);
}

TEST_F(UsagePaneTests, PinUnpinBlockAndClear) {
    model().setUsageStats(true);
    fixture.writeWords(0, 3);
    model().setPhraseTable({"custom_phrase", {"luna_pinyin"}});
    // This entry is written straight into the table, as if by the user's own hand, so the second
    // word counts as pinned without the pane having pinned it.
    writeFile(workspace.userDir() / "custom_phrase.txt", "# Rime table\n" + fixture.word(1).toStdString() + "\tshouxie\n");
    model().setPhrases(CustomPhrases::load(workspace.userDir() / "custom_phrase.txt"));
    auto pane = showPane();
    // Looked up anew on each call, since a pin, a block or a refresh may replace the rows and
    // leave an old pointer dangling.
    const auto row = [&](int index) { return descendants<WordRow>(pane->section(Section::words))[index]; };
    EXPECT_EQ(row(0)->pinButton()->toolTip(), "置顶为候选第一位");
    EXPECT_EQ(row(1)->pinButton()->toolTip(), "已置顶，点击取消置顶");
    EXPECT_EQ(row(0)->blockButton()->toolTip(), "不再统计这个词");

    row(0)->pinButton()->click();
    // The notice names the code under which the word was pinned; the button's tip changes
    // separately, so both are waited for.
    WAIT_EQ(pane->notice(), std::optional<QString>("已置顶「" + fixture.word(0) + "」，编码 " + fixture.code(0) + "，正在自动应用"));
    WAIT_EQ(row(0)->pinButton()->toolTip(), QStringLiteral("已置顶，点击取消置顶"));
    row(0)->pinButton()->click();
    WAIT_EQ(pane->notice(), std::optional<QString>("已取消置顶「" + fixture.word(0) + "」，正在自动应用"));
    WAIT_EQ(row(1)->pinButton()->toolTip(), QStringLiteral("已置顶，点击取消置顶"));
    row(1)->pinButton()->click();
    // A phrase written by hand is not removed from here: the click leaves the table to the user
    // and says where to edit it.
    WAIT_EQ(pane->notice(), std::optional<QString>("「" + fixture.word(1) + "」是你在自定义短语里手写的，请在「自定义短语」中修改或删除"));

    // A block keeps the notice; the word leaves the list.
    row(2)->blockButton()->click();
    WAIT_EQ(words(*pane).size(), 2);
    EXPECT_TRUE(pane->notice().has_value());

    // A table that can't be written: the banner has the error, the notice stays as it was.
    const std::optional<QString> before = pane->notice();
    fs::remove(workspace.userDir() / "custom_phrase.txt");
    // A folder in place of the file makes the write fail on any platform and for any user, which
    // taking away permissions would not.
    fs::create_directory(workspace.userDir() / "custom_phrase.txt");
    row(0)->pinButton()->click();
    WAIT_TRUE(model().lastError().has_value());
    // A wrong notice could still arrive after the error, so it is given time before the
    // comparison.
    QTest::qWait(20);
    EXPECT_EQ(pane->notice(), before);

    // Clearing asks first; cancelling keeps everything, "清空" removes the notice.
    pane->clearButton()->click();
    QMessageBox* box = pane->confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "清空所有输入统计？");
    EXPECT_EQ(box->informativeText(), "删除本机保存的全部字数与高频词记录，无法恢复。屏蔽列表会保留。");
    // Finds the button by its text, as a user would, and reports a failure if none matches, so a
    // renamed button cannot pass as a click.
    const auto press = [](QMessageBox* box, const QString& text) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) return button->click();
        ADD_FAILURE() << text.toStdString();
    };
    press(box, "取消");
    // Nothing should happen after cancelling, so there is no condition to wait for, just a short
    // time in which a mistaken deletion would show.
    QTest::qWait(20);
    EXPECT_FALSE(store.days().empty());
    pane->clearButton()->click();
    ASSERT_TRUE(pane->confirmation());
    press(pane->confirmation(), "清空");
    WAIT_TRUE(store.days().empty());
    WAIT_EQ(pane->notice(), std::nullopt);
    // Blocked words are a choice of the user and not a statistic, so clearing keeps them, as the
    // question promises.
    EXPECT_EQ(store.blockedWords(), std::set<std::string>{fixture.word(2).toStdString()});
}

// The pin and block buttons are targets a pointer hits, named after the word
// they act on, and work through their accessibility actions; the privacy
// badge's popover is in the tree under the badge while open.
TEST_F(UsagePaneTests, RowButtonsAndTheBadgeWorkThroughTheAccessibilityTree) {
    model().setUsageStats(true);
    fixture.writeWords(0, 2);
    model().setPhraseTable({"custom_phrase", {"luna_pinyin"}});
    auto pane = showPane();
    const auto row = [&](int index) { return descendants<WordRow>(pane->section(Section::words))[index]; };
    const QString word = fixture.word(0);
    for (QWidget* button : {static_cast<QWidget*>(row(0)->pinButton()), static_cast<QWidget*>(row(0)->blockButton())}) {
        // Checks a minimum size for the pointer and that Tab reaches the button, for both buttons
        // in the row.
        EXPECT_GE(button->width(), 24);
        EXPECT_GE(button->height(), 24);
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
    }
    QAccessibleInterface* pin = findAccessible(QAccessible::Button, "置顶「" + word + "」为候选第一位");
    ASSERT_TRUE(pin);
    // The name has to lead to the button itself, not to the row or a label that happens to carry
    // the same text.
    EXPECT_EQ(pin->object(), row(0)->pinButton());
    EXPECT_TRUE(findAccessible(QAccessible::Button, "不再统计「" + word + "」"));
    actOn(pin, QAccessibleActionInterface::pressAction());
    // The accessible name states what the next press would do, so it changes once the word is
    // pinned.
    WAIT_TRUE(findAccessible(QAccessible::Button, "取消置顶「" + word + "」") != nullptr);
    EXPECT_TRUE(model().isPinned(word.toStdString()));

    QAccessibleInterface* badge = findAccessible(QAccessible::Button, QStringLiteral("仅本机"));
    ASSERT_TRUE(badge);
    // Counted while closed, because the badge may have children of its own; the popover is then
    // expected right behind them, at this index.
    const int closed = badge->childCount();
    actOn(badge, QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(pane->badge()->popover() && pane->badge()->popover()->isVisible());
    ASSERT_EQ(badge->childCount(), closed + 1);
    EXPECT_EQ(badge->child(closed)->object(), pane->badge()->popover());
    EXPECT_TRUE(findAccessible(badge, [](QAccessibleInterface* candidate) {
        return candidate->text(QAccessible::Name) == "统计只在本机进行";
    }));
    pane->badge()->popover()->close();
}

TEST_F(UsagePaneTests, ReturnAndEscapeCancelTheClearing) {
    fixture.writeActivity(40);
    fixture.writeWords(0, 3);
    auto pane = showPane();
    // The deletion can't be undone, so both keys have to lead to cancelling, Return as the default
    // button and Escape as the escape button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        pane->clearButton()->click();
        // Guarded because the box may be deleted when it closes, which the wait further down
        // accepts as closed.
        QPointer<QMessageBox> box = pane->confirmation();
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        QAbstractButton* cancel = box->button(QMessageBox::Cancel);
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->text(), "取消");
        EXPECT_EQ(box->defaultButton(), cancel);
        EXPECT_EQ(box->escapeButton(), cancel);
        // The key goes to whichever widget has the focus, so it must not be sent before the cancel
        // button has it.
        WAIT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(cancel));
        QTest::keyClick(QApplication::focusWidget(), key);
        WAIT_TRUE(box.isNull() || !box->isVisible());
        EXPECT_FALSE(store.days().empty()) << key;
        // The word files and the activity records are checked separately, since clearing removes
        // both.
        EXPECT_NE(store.report(std::chrono::system_clock::now(), Calendar::current()).lifetime, 0) << key;
    }
}

// ---- Pictures ----

TEST_F(UsagePaneTests, Screenshots) {
    fixture.writeActivity(371);
    fixture.writeWords(0, 25);
    model().setUsageStats(true);
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        auto pane = showPane();
        // Tall enough to take in the whole page, because a grab of the pane shows just what its
        // scroll area has in view.
        pane->resize(900, 2300);
        QTest::qWait(50);
        saveScreenshot(pane->grab().toImage(),
                       std::string("stats-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
        // The popover is pictured and its text checked in the light appearance alone.
        if (appearance == Theme::Appearance::dark) continue;
        pane->resize(900, 700);
        pane->badge()->click();
        WAIT_TRUE(pane->badge()->popover() && pane->badge()->popover()->isVisible());
        QTest::qWait(50);
        saveScreenshot(pane->badge()->popover()->grab().toImage(), "stats-popover");
        QStringList texts;
        // Labels of one or two characters are skipped, which leaves the title and the sentences to
        // compare.
        for (QLabel* label : pane->badge()->popover()->findChildren<QLabel*>())
            if (label->text().size() > 2) texts.append(label->text());
        EXPECT_EQ(texts.first(), "统计只在本机进行");
        // The expected sentences are made from the model's own directory, so the check holds for
        // the temporary folder of this run.
        EXPECT_EQ(texts.mid(1), PrivacyBadge::bullets(model().statsStore().directory));
        // The place it names is where the statistics are.
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("数据保存在 ") +
                                        QString::fromStdString(BaseDirectories::abbreviatingHome(model().statsStore().directory)) +
                                        QStringLiteral("，"))) << texts[1].toStdString();
        // The text must name the real folder and not a fixed path from one platform.
        EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral("Library")));
        EXPECT_EQ(pane->badge()->popover()->width(), 340);
        pane->badge()->popover()->close();
    }
}

} // namespace
} // namespace tovi::test
