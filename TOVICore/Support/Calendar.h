#pragma once

#include "TOVICore/Support/DateFormats.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tovi {

// A Gregorian calendar in one time zone, for day-based reckoning: the start of
// a day, week or month, whole days added by the calendar (so a day across a
// daylight-saving change is 23 or 25 hours long), and a date's year, month,
// day and hour. Building one costs a few microseconds: keep it rather than
// build one per call. A value may be used from several threads.
class Calendar {
public:
    struct Components {
        int64_t year = 0;
        int64_t month = 0;  // 1 to 12
        int64_t day = 0;    // 1 to 31
        int64_t hour = 0;   // 0 to 23
        bool operator==(const Components&) const = default;
    };

    // An IANA time-zone id ("Asia/Shanghai"; an unknown id behaves as UTC) and
    // the first day of the week, 1 for Sunday to 7 for Saturday.
    explicit Calendar(const std::string& timeZoneID, int firstWeekday = 1);

    // The user's calendar: the process's time zone (TZ, else /etc/localtime)
    // and the first weekday of its locale.
    static Calendar current();

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    ~Calendar();

    const std::string& timeZoneID() const { return timeZoneID_; }
    int firstWeekday() const { return firstWeekday_; }
    Calendar withFirstWeekday(int weekday) const;

    Components components(Date date) const;
    Date startOfDay(Date date) const;
    // The same time of day that many days later (earlier when negative);
    // nothing when the calendar can't reach it.
    std::optional<Date> addingDays(Date date, int64_t days) const;
    // Midnight of that day; out-of-range months and days carry over
    // (2025-02-30 is 2025-03-02). Nothing when the calendar can't give it.
    std::optional<Date> date(int64_t year, int64_t month, int64_t day) const;
    std::optional<Date> startOfWeek(Date date) const;
    std::optional<Date> startOfMonth(Date date) const;

private:
    std::string timeZoneID_;
    int firstWeekday_;
    mutable std::mutex mutex_;  // the ICU calendar keeps the last date it was given
    std::unique_ptr<icu::Calendar> calendar_;
};

} // namespace tovi
