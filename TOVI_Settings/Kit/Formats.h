#pragma once

#include <QDateTime>
#include <QString>

#include "TOVICore/Support/DateFormats.h"

// Dates as the panes show them, formatted by ICU in the language of the
// default QLocale and the local time zone.
namespace tovi::Formats {

// The largest non-zero calendar unit between the date and now, year down to
// second, in words: "昨天", "3天前", "2小时前", "3分钟后".
QString relativeDate(const QDateTime& date, const QDateTime& now);
// "2025年1月5日星期日 14:03:09"
QString fullDateMediumTime(const QDateTime& date);
// "2025年1月5日 14:03"
QString mediumDateShortTime(const QDateTime& date);
// "2025年1月5日 14:03"
QString longDateShortTime(const QDateTime& date);

// The date in the form an ICU skeleton asks for ("yMMMd", "MMMd", "Md", "M"):
// "2026年12月3日", "12月3日", "12/3", "12月" in Chinese.
QString skeleton(Date date, const char* skeleton);

} // namespace tovi::Formats
