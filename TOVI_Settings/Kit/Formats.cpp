/*
 * Turns dates into text through ICU, with the locale and time zone looked up again at each call.
 * The fixed styles share dateTime, which builds a new formatter each time, and relativeDate falls
 * back on one of them when ICU reports an error. skeleton instead keeps its formatters in a map
 * behind a mutex, because making them is costly.
 */
#include "TOVI_Settings/Kit/Formats.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <memory>
#include <utility>

namespace tovi::Formats {
namespace {

// The interface speaks Chinese whatever the system's language: dates too, in
// the system's own Chinese when it has one.
icu::Locale currentLocale() {
    // A Chinese locale keeps its region, so zh_TW stays zh_TW, while en_US becomes zh_CN.
    const QLocale locale;
    const QString name = locale.language() == QLocale::Chinese ? locale.name() : QStringLiteral("zh_CN");
    return icu::Locale(name.toStdString().c_str());
}

QString fromUnicode(const icu::UnicodeString& text) {
    // Both types are 16-bit UTF-16 units, and QString copies them. The length is passed because
    // getBuffer does not promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The zone the system names now (TZ included), not ICU's default, which ICU
// settles once per process.
icu::TimeZone* localTimeZone() {
    // The caller owns the result; the calls in this file hand it straight to ICU objects that
    // adopt it.
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(QTimeZone::systemTimeZoneId().toStdString()));
}

UDate toUDate(const QDateTime& date) { return UDate(date.toMSecsSinceEpoch()); }

QString dateTime(const QDateTime& date, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, currentLocale()));
    // Without an ICU formatter the date still shows, as ISO text.
    if (!format) return date.toString(Qt::ISODate);
    format->adoptTimeZone(localTimeZone());
    icu::UnicodeString text;
    format->format(toUDate(date), text);
    return fromUnicode(text);
}

} // namespace

QString relativeDate(const QDateTime& date, const QDateTime& now) {
    static constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 6> units{{
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
        {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_DAY_OF_MONTH, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
        {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    }};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = currentLocale();
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(localTimeZone(), locale, status));
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    // Checked before the calendar is used, since a failed createInstance leaves it null.
    if (U_FAILURE(status)) return mediumDateShortTime(date);

    // fieldDifference advances the calendar from `now` towards the date, unit by unit.
    calendar->setTime(toUDate(now), status);
    // These values stand when no unit differs, so equal times are worded as zero seconds.
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // fieldDifference counts complete units, so the first non-zero one is the largest. From 5
    // January 10:00 back to 2 January 10:00, year and month give 0 and day gives -3: "3天前". Back
    // to 4 January 11:00, day gives 0 and hour gives -23, although the calendar day changed.
    for (const auto& [field, relativeUnit] : units) {
        const int32_t difference = calendar->fieldDifference(toUDate(date), field, status);
        if (U_FAILURE(status)) return mediumDateShortTime(date);
        if (difference != 0) {
            offset = difference;
            unit = relativeUnit;
            break;
        }
    }
    icu::UnicodeString text;
    // format may use a word for a small offset, so -1 day reads "昨天" rather than a number.
    formatter.format(offset, unit, text, status);
    return fromUnicode(text);
}

QString fullDateMediumTime(const QDateTime& date) { return dateTime(date, icu::DateFormat::kFull, icu::DateFormat::kMedium); }

QString mediumDateShortTime(const QDateTime& date) { return dateTime(date, icu::DateFormat::kMedium, icu::DateFormat::kShort); }

QString longDateShortTime(const QDateTime& date) { return dateTime(date, icu::DateFormat::kLong, icu::DateFormat::kShort); }

QString skeleton(Date date, const char* skeleton) {
    // Making a pattern generator loads the locale's data: one format per
    // language and skeleton, kept for the life of the process.
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // Held until the text is made: the formatters are shared, and setting the zone and formatting
    // both change their state.
    const std::lock_guard lock(mutex);
    const icu::Locale locale = currentLocale();
    // Inserts a null entry for a new pair. If making the format fails, the entry stays null and
    // the next call tries again.
    auto& format = formats[{locale.getName(), skeleton}];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return {};
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        // ICU calls do nothing once status holds an error, so this one test covers the pattern and
        // the format.
        if (U_FAILURE(status)) return {};
        format = std::move(made);
    }
    // Set at each call, because a kept format would otherwise stay in the zone it was first used
    // in.
    format->adoptTimeZone(localTimeZone());
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    return fromUnicode(text);
}

} // namespace tovi::Formats
