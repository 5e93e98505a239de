/*
 * Pins the conversion between instants and calendar dates in a given time zone. Expected instants
 * are built in UTC by a helper that knows no time zone, so the results don't depend on where the
 * tests run. Dates and sums that a Date can't hold must come back as nothing.
 */
#include "TOVICore/Support/Calendar.h"

#include <gtest/gtest.h>

using namespace tovi;
using namespace std::chrono_literals;

namespace {

Date utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return std::chrono::sys_days(std::chrono::year(year) / month / day) + std::chrono::hours(hour) +
           std::chrono::minutes(minute);
}

} // namespace

TEST(Calendar, ReckonsInItsTimeZone) {
    const Calendar shanghai("Asia/Shanghai");
    const Date evening = utc(2025, 3, 7, 17, 30);  // 01:30 on the 8th in Shanghai
    EXPECT_EQ(shanghai.components(evening), (Calendar::Components{2025, 3, 8, 1}));
    // Shanghai is eight hours ahead of UTC, so midnight on the 8th there is 16:00 UTC on the 7th.
    EXPECT_EQ(shanghai.startOfDay(evening), utc(2025, 3, 7, 16));
    EXPECT_EQ(shanghai.date(2025, 3, 8), utc(2025, 3, 7, 16));
    // 2025 is no leap year: 30 February is two days after the 28th, which is 2 March.
    EXPECT_EQ(shanghai.date(2025, 2, 30), shanghai.date(2025, 3, 2));  // carries over
    EXPECT_EQ(shanghai.startOfMonth(evening), utc(2025, 2, 28, 16));
}

TEST(Calendar, AddsCalendarDaysAcrossDaylightSavingChanges) {
    const Calendar newYork("America/New_York");
    const Date saturday = *newYork.date(2025, 3, 8);  // clocks go forward early on Sunday the 9th
    const Date monday = *newYork.addingDays(saturday, 2);
    // Two calendar days are 48 hours less the hour skipped on Sunday. Adding fixed 24-hour days
    // would land on 01:00 on Monday.
    EXPECT_EQ(monday - saturday, 47h);
    EXPECT_EQ(newYork.components(monday), (Calendar::Components{2025, 3, 10, 0}));
    EXPECT_EQ(newYork.addingDays(monday, -2), saturday);
}

TEST(Calendar, StartsTheWeekOnItsFirstWeekday) {
    const Date wednesday = utc(2025, 7, 2, 12);  // in UTC
    // First weekday 1 is Sunday and 2 is Monday, so the week of Wednesday 2 July begins on 29 or
    // 30 June.
    EXPECT_EQ(Calendar("UTC", 1).startOfWeek(wednesday), utc(2025, 6, 29));
    EXPECT_EQ(Calendar("UTC", 2).startOfWeek(wednesday), utc(2025, 6, 30));
    // A Sunday is the last day of a week that starts on Monday, so this goes back six days, not
    // forward one.
    EXPECT_EQ(Calendar("UTC").withFirstWeekday(2).startOfWeek(utc(2025, 6, 29, 23)), utc(2025, 6, 23));
}

TEST(Calendar, DatesBeyondTheClockGiveNothing) {
    const Calendar utcCalendar("UTC");
    // Year 1 is before 1677, where a Date of 64-bit nanoseconds begins.
    EXPECT_EQ(utcCalendar.date(1, 1, 1), std::nullopt);
    EXPECT_EQ(utcCalendar.date(99999999999, 1, 1), std::nullopt);
    // About three billion years of days: the sum must be refused, not wrapped around.
    EXPECT_EQ(utcCalendar.addingDays(utc(2025, 1, 1), int64_t{1} << 40), std::nullopt);
}
