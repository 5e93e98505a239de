/*
 * Does day, week and month arithmetic on an ICU Gregorian calendar. Each query converts the date
 * to ICU's milliseconds, sets it on the one calendar object, changes or reads fields, and converts
 * back. That object holds the date between those steps, so a query keeps the mutex from setting
 * the time until the result is read. ICU failures and results that don't fit Date come back as an
 * empty optional, the given date or zeroed components, depending on the method.
 */
#include "TOVICore/Support/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <limits>

namespace tovi {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// Rounds down rather than towards zero, so times before 1970 don't move later: -1.5 ms becomes -2,
// not -1.
UDate toUDate(Date date) {
    return static_cast<UDate>(std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// Date holds nanoseconds since 1970 in 64 bits: about the years 1678 to 2262.
std::optional<Date> fromUDate(UDate milliseconds) {
    const double limit = std::chrono::duration_cast<Milliseconds>(Date::duration::max()).count();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(milliseconds > -limit && milliseconds < limit)) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(Milliseconds(milliseconds)));
}

// ICU's fields and amounts are 32-bit; a plain cast would wrap a large value into a wrong but
// plausible date.
std::optional<int32_t> narrowed(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

// The ICU calendar takes ownership of the zone, so callers must not delete it.
std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone* zone, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
    return calendar;
}

void setMidnight(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

std::optional<Date> currentTime(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(time);
}

} // namespace

Calendar::Calendar(const std::string& timeZoneID, int firstWeekday)
    : timeZoneID_(timeZoneID),
      firstWeekday_(firstWeekday),
      calendar_(makeCalendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)),
                             icu::Locale::getRoot())) {
    calendar_->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
}

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string zoneID;
    id.toUTF8String(zoneID);
    UErrorCode status = U_ZERO_ERROR;
    // The id is read before this, since release() gives the zone away. This calendar serves only
    // to learn the locale's first weekday; if that fails, Sunday (1) is used.
    const auto localeCalendar = makeCalendar(zone.release(), icu::Locale::getDefault());
    const int firstWeekday = localeCalendar->getFirstDayOfWeek(status);
    return Calendar(zoneID, U_SUCCESS(status) ? firstWeekday : 1);
}

Calendar::Calendar(const Calendar& other) : timeZoneID_(other.timeZoneID_), firstWeekday_(other.firstWeekday_) {
    // Another thread's query may be changing the source's calendar, so it is cloned under the
    // source's lock. The copy has a mutex of its own.
    const std::lock_guard lock(other.mutex_);
    calendar_.reset(other.calendar_->clone());
}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this == &other) return *this;
    std::unique_ptr<icu::Calendar> copy;
    {
        // The source's lock is released before this object's is taken. Holding both could deadlock
        // two threads that assign a = b and b = a.
        const std::lock_guard lock(other.mutex_);
        copy.reset(other.calendar_->clone());
    }
    const std::lock_guard lock(mutex_);
    timeZoneID_ = other.timeZoneID_;
    firstWeekday_ = other.firstWeekday_;
    calendar_ = std::move(copy);
    return *this;
}

Calendar::~Calendar() = default;

Calendar Calendar::withFirstWeekday(int weekday) const {
    Calendar copy(*this);
    copy.firstWeekday_ = weekday;
    copy.calendar_->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(weekday));
    return copy;
}

Calendar::Components Calendar::components(Date date) const {
    const std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(date), status);
    // ICU calls do nothing once status holds a failure, so one check after the last call covers
    // them all.
    const int32_t year = calendar_->get(UCAL_YEAR, status);
    const int32_t month = calendar_->get(UCAL_MONTH, status);
    const int32_t day = calendar_->get(UCAL_DATE, status);
    const int32_t hour = calendar_->get(UCAL_HOUR_OF_DAY, status);
    if (U_FAILURE(status)) return {};
    // ICU counts months from 0, hence the + 1 here and the - 1 in date().
    return {year, month + 1, day, hour};
}

Date Calendar::startOfDay(Date date) const {
    const std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(date), status);
    if (U_FAILURE(status)) return date;
    setMidnight(*calendar_);
    return currentTime(*calendar_).value_or(date);
}

std::optional<Date> Calendar::addingDays(Date date, int64_t days) const {
    const auto amount = narrowed(days);
    if (!amount) return std::nullopt;
    const std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(date), status);
    calendar_->add(UCAL_DATE, *amount, status);
    if (U_FAILURE(status)) return std::nullopt;
    return currentTime(*calendar_);
}

std::optional<Date> Calendar::date(int64_t year, int64_t month, int64_t day) const {
    const auto y = narrowed(year), m = narrowed(month - 1), d = narrowed(day);
    if (!y || !m || !d) return std::nullopt;
    const std::lock_guard lock(mutex_);
    // Clears the time of day left by an earlier query, so that setting only year, month and day
    // gives midnight.
    calendar_->clear();
    calendar_->set(*y, *m, *d);
    return currentTime(*calendar_);
}

std::optional<Date> Calendar::startOfWeek(Date date) const {
    // Called before the lock is taken: startOfDay locks the same mutex, which is not recursive.
    const Date dayStart = startOfDay(date);
    const std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(dayStart), status);
    const int32_t weekday = calendar_->get(UCAL_DAY_OF_WEEK, status);
    // Steps back to the first weekday; the + 7 keeps the remainder from going negative. With weeks
    // starting on Monday (2), a Sunday (1) goes back (1 - 2 + 7) % 7 = 6 days and a Wednesday (4)
    // goes back 2.
    calendar_->add(UCAL_DATE, -((weekday - firstWeekday_ + 7) % 7), status);
    if (U_FAILURE(status)) return std::nullopt;
    // Where a clock change skips midnight, dayStart may be 01:00, and adding days would carry that
    // hour into the result.
    setMidnight(*calendar_);
    return currentTime(*calendar_);
}

std::optional<Date> Calendar::startOfMonth(Date date) const {
    const std::lock_guard lock(mutex_);
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(date), status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar_->set(UCAL_DATE, 1);
    setMidnight(*calendar_);
    return currentTime(*calendar_);
}

} // namespace tovi
