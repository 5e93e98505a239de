/*
 * Builds test dates in a fixed time zone, independent of the machine's, and reads a file's mode
 * bits.
 */
#pragma once

#include "TOVICore/Support/Calendar.h"
#include "TOVICore/tests/TestSupport.h"

#include <chrono>
#include <sys/stat.h>

namespace tovi::test {

inline const Calendar& shanghai() {
    static const Calendar calendar("Asia/Shanghai");
    return calendar;
}

// That hour of that day in the calendar.
inline Date at(const Calendar& calendar, int year, int month, int day, int hour = 12, int minute = 0) {
    // The date must exist, as the result is dereferenced unchecked.
    return *calendar.date(year, month, day) + std::chrono::hours(hour) + std::chrono::minutes(minute);
}

inline mode_t permissions(const std::filesystem::path& path) {
    struct stat info {};
    // Masks off the file type, so 0100600 gives 0600; a failed stat gives 0, the same as mode
    // 0000.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace tovi::test
