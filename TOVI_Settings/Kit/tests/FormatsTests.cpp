/*
 * Checks the Chinese wording of relative and absolute dates. A guard object switches the process
 * to a Chinese locale and Shanghai time for one test and puts both back afterwards, so it must be
 * created before the first formatting call and outlive the last. Relative dates are measured
 * against a fixed "now", which keeps the results independent of the clock.
 */
#include "TOVI_Settings/Kit/Formats.h"
#include "TOVICore/tests/TestSupport.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tovi;

namespace {

// Chinese in Shanghai time for the life of the value.
class ChineseInShanghai {
public:
    ChineseInShanghai() : locale_(QLocale()) {
        // TZ is already set here, since members are initialised before the body; tzset makes the C
        // library read it.
        tzset();
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    }
    ~ChineseInShanghai() {
        // Must come before tzset: left to member destruction, TZ would change back after the C
        // library had read it.
        zone_.reset();
        tzset();
        QLocale::setDefault(locale_);
    }

private:
    QLocale locale_;
    std::optional<test::ScopedEnv> zone_{std::in_place, "TZ", "Asia/Shanghai"};
};

QDateTime shanghai(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone("Asia/Shanghai"));
}

} // namespace

TEST(Formats, RelativeDateNamesTheLargestCalendarUnit) {
    ChineseInShanghai chinese;
    const QDateTime now = shanghai(2025, 3, 7, 10, 30);
    const std::pair<QDateTime, QString> cases[]{
        {shanghai(2025, 3, 6, 9, 0), QStringLiteral("昨天")},
        {shanghai(2025, 3, 4, 9, 0), QStringLiteral("3天前")},
        {shanghai(2025, 3, 5, 9, 0), QStringLiteral("前天")},
        {shanghai(2025, 3, 7, 8, 15), QStringLiteral("2小时前")},
        {shanghai(2025, 3, 7, 10, 25), QStringLiteral("5分钟前")},
        {shanghai(2025, 1, 7, 10, 30), QStringLiteral("2个月前")},
        {shanghai(2024, 3, 7, 10, 30), QStringLiteral("去年")},
        {shanghai(2025, 3, 8, 10, 30), QStringLiteral("明天")},
        // Calendar units: late yesterday evening is hours ago, not a day.
        {shanghai(2025, 3, 6, 23, 0), QStringLiteral("11小时前")},
    };
    // Late yesterday is 11.5 hours back and gives 11, the fraction being cut off; 9:00 yesterday
    // is 25.5 hours back and gives yesterday.
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(Formats::relativeDate(date, now), expected) << date.toString(Qt::ISODate).toStdString();
}

TEST(Formats, DatesWithTimes) {
    ChineseInShanghai chinese;
    // The 9 seconds show up in the last format alone.
    const QDateTime date = shanghai(2025, 1, 5, 14, 3, 9);
    EXPECT_EQ(Formats::mediumDateShortTime(date), QStringLiteral("2025年1月5日 14:03"));
    EXPECT_EQ(Formats::longDateShortTime(date), QStringLiteral("2025年1月5日 14:03"));
    EXPECT_EQ(Formats::fullDateMediumTime(date), QStringLiteral("2025年1月5日星期日 14:03:09"));
}
