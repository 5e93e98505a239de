/*
 * Turns dates into fixed text forms and reads those forms back without using the locale. The
 * parsers walk the text with one position that the small readers move forward only when they
 * match, and they stop at the first mismatch. The fields they collect go to one shared function
 * that checks the ranges and builds the date. The writers go the other way, through broken-down
 * UTC fields; only the display function uses the local time zone and a caller's format.
 */
#include "TOVICore/Support/DateFormats.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace tovi {

namespace {

// The order matches tm_wday, where 0 is Sunday, just as the months below match tm_mon, where 0 is
// January.
constexpr std::array<const char*, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm utcFields(Date date) {
    // Floor matters before 1970: half a second before the epoch becomes -1, shown as 23:59:59 on
    // 31 December 1969, where a plain cast would give 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&time, &fields);
    return fields;
}

// Reads exactly `count` digits at `position`.
std::optional<int> digits(std::string_view text, size_t& position, size_t count) {
    // A failed read leaves the position where it was, and a successful one never moves it past the
    // end.
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

// At the end of the text substr gives an empty view, so a missing literal is a mismatch. It would
// throw only for a position past the end, which these readers never produce.
bool literal(std::string_view text, size_t& position, std::string_view expected) {
    if (text.substr(position, expected.size()) != expected) return false;
    position += expected.size();
    return true;
}

// Tries the names in table order. No name in either table begins another, so the first match is
// the only possible one.
std::optional<int> nameIndex(std::string_view text, size_t& position, const auto& names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (literal(text, position, names[i])) return static_cast<int>(i);
    return std::nullopt;
}

// 2000 is a leap year and 1900 is not: centuries count only when 400 divides them.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The date of those fields less `offsetMinutes`; nothing for fields that name
// no time or a time a Date can't hold. Counted in seconds, which can't
// overflow for any four-digit year, before the range check.
std::optional<Date> utcDate(int year, int month, int day, int hour, int minute, int second, int offsetMinutes = 0) {
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    const int lastDay = monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    // The fields come from digit readers and can't be negative, so upper limits are enough here. A
    // leap second written as 60 is refused.
    if (day > lastDay || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    using std::chrono::seconds;
    const auto days = std::chrono::sys_days(std::chrono::year(year) / month / day);
    // The offset is subtracted to reach UTC: 08:15 at +08:00 has 15 - 480 = -465 minutes, which
    // added to 08:00 gives 00:15. The sum may cross into a neighbouring day, as it is plain
    // arithmetic on seconds.
    const std::chrono::sys_seconds time = std::chrono::time_point_cast<seconds>(days) + std::chrono::hours(hour) +
                                          std::chrono::minutes(minute - offsetMinutes) + seconds(second);
    // Rounded inwards, so that a time between the two limits can be converted to Date's finer
    // ticks without overflowing. With nanosecond ticks in 64 bits the latest year is 2262, and a
    // year such as 9999 gives nothing.
    static const auto earliest = std::chrono::ceil<seconds>(Date::min());
    static const auto latest = std::chrono::floor<seconds>(Date::max());
    if (time < earliest || time > latest) return std::nullopt;
    return std::chrono::time_point_cast<Date::duration>(time);
}

} // namespace

std::string iso8601String(Date date) {
    const std::tm t = utcFields(date);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::optional<Date> parseISO8601(std::string_view text) {
    size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !literal(text, at, "-")) return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !literal(text, at, "-")) return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !literal(text, at, "T")) return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ":")) return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !literal(text, at, ":")) return std::nullopt;
    const auto second = digits(text, at, 2);
    if (!second) return std::nullopt;

    int offsetMinutes = 0;
    if (!literal(text, at, "Z")) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
        // The sign is consumed here, so the hour digits follow at the new position.
        const int sign = text[at++] == '-' ? -1 : 1;
        const auto offsetHours = digits(text, at, 2);
        if (!offsetHours || !literal(text, at, ":")) return std::nullopt;
        const auto offsetMins = digits(text, at, 2);
        if (!offsetMins || *offsetHours > 23 || *offsetMins > 59) return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210.
        offsetMinutes = sign * (*offsetHours * 60 + *offsetMins);
    }
    // Text left over after the zone refuses the whole string.
    if (at != text.size()) return std::nullopt;
    return utcDate(*year, *month, *day, *hour, *minute, *second, offsetMinutes);
}

std::string httpDateString(Date date) {
    const std::tm t = utcFields(date);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekdays[t.tm_wday],
                  t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::optional<Date> parseHTTPDate(std::string_view text) {
    size_t at = 0;
    // The weekday must be one of the known names, but its index is dropped: the date comes from
    // the other fields.
    if (!nameIndex(text, at, weekdays) || !literal(text, at, ", ")) return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !literal(text, at, " ")) return std::nullopt;
    const auto month = nameIndex(text, at, months);
    if (!month || !literal(text, at, " ")) return std::nullopt;
    const auto year = digits(text, at, 4);
    if (!year || !literal(text, at, " ")) return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ":")) return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !literal(text, at, ":")) return std::nullopt;
    const auto second = digits(text, at, 2);
    if (!second || !literal(text, at, " ")) return std::nullopt;
    const std::string_view zone = text.substr(at);
    if (zone != "GMT" && zone != "UTC" && zone != "UT") return std::nullopt;
    // The name index starts at 0 and utcDate counts months from 1, so "Oct" goes from 9 to 10.
    return utcDate(*year, *month + 1, *day, *hour, *minute, *second);
}

std::string localDateString(Date date, const char* format) {
    const std::time_t time = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm fields{};
    localtime_r(&time, &fields);
    char text[128];
    // A result that doesn't fit the buffer with its terminator makes strftime return 0, and the
    // caller gets an empty string.
    const size_t length = std::strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}

} // namespace tovi
