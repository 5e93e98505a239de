// The activity records of the usage statistics and the report drawn from them.
#include "TOVICore/Features/UsageStatsStore.h"

#include "TOVICore/Support/Arithmetic.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/FileLock.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tovi {

namespace fs = std::filesystem;

fs::path UsageStatsStore::activityFile(std::string_view day) const {
    return activityDirectory() / (std::string(day) + ".json");
}

namespace {

// Both the reader and the merge use this test, so a file that counts as empty when read is also
// one whose bytes are kept before it is replaced.
std::optional<DayActivity> decodedActivity(const std::string& bytes) {
    try {
        return nlohmann::json::parse(bytes).get<DayActivity>();
    } catch (const std::exception&) {  // not JSON, or a value of the wrong type
        return std::nullopt;
    }
}

} // namespace

DayActivity UsageStatsStore::activity(std::string_view day) const {
    const auto bytes = readFileIfPresent(activityFile(day));
    if (!bytes) return {};
    return decodedActivity(*bytes).value_or(DayActivity());
}

void UsageStatsStore::mergeActivity(const DayActivity& activity, std::string_view day) const {
    // Returns before any folder, lock or file is made.
    if (activity.isEmpty()) return;
    prepareDirectory();
    // Held from the read to the write, so that two merges into the same day can't each start from
    // the old sums and lose the other's addition.
    const FileLock lock(lockFile());
    createDirectories(activityDirectory(), 0700);
    DayActivity stored = this->activity(day);
    stored.add(activity);
    const fs::path file = activityFile(day);
    // An undecodable file was read as an empty day above, so writing the sum would otherwise drop
    // its old contents.
    keepUndecodableBytes(file, [](const std::string& bytes) { return decodedActivity(bytes).has_value(); });
    write(stored, file);
}

std::vector<std::string> UsageStatsStore::activityDays() const { return jsonFileKeys(activityDirectory()); }

// Describes the folder by the name, inode, size and modification time of its files. Comparing two
// stamps shows whether anything changed without reading the records.
std::vector<UsageStatsStore::FileStamp> UsageStatsStore::activityStamp() const {
    std::vector<FileStamp> stamp;
    std::error_code error;
    for (fs::directory_iterator it(activityDirectory(), error), end; !error && it != end; it.increment(error)) {
        struct stat status;
        // A file removed since the folder was listed is left out.
        if (::stat(it->path().c_str(), &status) != 0) continue;
        // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
        stamp.emplace_back(it->path().filename().string(), status.st_ino, status.st_size,
                           static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec);
    }
    // The folder is listed in no fixed order; sorted, two stamps of the same files compare equal.
    std::sort(stamp.begin(), stamp.end());
    return stamp;
}

std::optional<Date> UsageStatsStore::date(std::string_view key, const Calendar& calendar) {
    std::vector<int64_t> numbers;
    size_t start = 0;
    while (start <= key.size()) {
        // Without a further dash find() gives npos, which is cut to the end of the key; start then
        // moves past the end and the loop stops.
        const size_t end = std::min(key.find('-', start), key.size());
        const std::string_view component = key.substr(start, end - start);
        int64_t number;
        const auto [last, error] = std::from_chars(component.data(), component.data() + component.size(), number);
        // Takes a component only if all of it is a number, so "7x" is skipped. "2024-03-07" gives
        // 2024, 3 and 7, while "2024-03-notes" gives two numbers and therefore no date.
        if (!component.empty() && error == std::errc() && last == component.data() + component.size()) numbers.push_back(number);
        start = end + 1;
    }
    if (numbers.size() != 3) return std::nullopt;
    return calendar.date(numbers[0], numbers[1], numbers[2]);
}

ActivityReport UsageStatsStore::report(Date now, const Calendar& userCalendar) const {
    // Weeks start on Monday whatever the user's calendar says.
    const Calendar calendar = userCalendar.withFirstWeekday(2);
    std::map<std::string, DayActivity> records;
    // Reads every record once; the passes below look days up in this map instead of opening files
    // again.
    for (const auto& key : activityDays()) records.emplace(key, activity(key));

    ActivityReport report;
    if (records.empty()) return report;

    const Date todayStart = calendar.startOfDay(now);
    const std::string todayKey = dayKey(todayStart, calendar);
    const Date weekStart = calendar.startOfWeek(todayStart).value_or(todayStart);
    const Date monthStart = calendar.startOfMonth(todayStart).value_or(todayStart);
    // Today and the 29 days before it make 30: on 30 June the window starts on 1 June.
    const Date windowStart = calendar.addingDays(todayStart, -29).value_or(todayStart);

    int64_t hanTotal = 0;
    std::map<std::string, int64_t> appTotals;
    for (const auto& [key, day] : records) {
        const int64_t characters = day.characters();
        // Added before the key is parsed, so a record whose name isn't a date still counts toward
        // the lifetime total and the share of han.
        report.lifetime = saturatingAdd(report.lifetime, characters);
        hanTotal = saturatingAdd(hanTotal, day.han);
        if (characters < 1) continue;
        const auto date = UsageStatsStore::date(key, calendar);
        if (!date) continue;
        ++report.activeDays;
        if (!report.firstDay || *date < *report.firstDay) report.firstDay = *date;
        // On equal counts the earlier day stays the peak.
        if (!report.peak || report.peak->characters < characters ||
            (report.peak->characters == characters && *date < report.peak->date))
            report.peak = ActivityReport::Day{*date, characters};
        if (key == todayKey) report.today = characters;
        // The upper bound keeps a record dated after today out of the week, month and 30-day sums.
        const auto since = [&](Date start) { return start <= *date && *date <= todayStart; };
        if (since(weekStart)) report.week = saturatingAdd(report.week, characters);
        if (since(monthStart)) report.month = saturatingAdd(report.month, characters);
        if (since(windowStart)) {
            report.commits30 = saturatingAdd(report.commits30, day.commits);
            report.characters30 = saturatingAdd(report.characters30, characters);
            for (size_t hour = 0; hour < report.hours.size(); ++hour)
                report.hours[hour] = saturatingAdd(report.hours[hour], day.hours[hour]);
            for (const auto& [app, appCharacters] : day.apps) {
                int64_t& total = appTotals[app];
                total = saturatingAdd(total, appCharacters);
            }
        }
    }

    // The check avoids dividing by zero when the records hold no characters. 30 han in a lifetime
    // of 40 give 0.75.
    if (report.lifetime != 0) report.hanShare = static_cast<double>(hanTotal) / static_cast<double>(report.lifetime);
    for (const auto& [bundleID, characters] : appTotals) report.apps.push_back({bundleID, characters});
    // The totals come out of the map ordered by application, and a stable sort keeps that order
    // among equal counts.
    std::stable_sort(report.apps.begin(), report.apps.end(),
                     [](const auto& a, const auto& b) { return a.characters > b.characters; });

    const auto charactersOn = [&](Date date) -> int64_t {
        const auto found = records.find(dayKey(date, calendar));
        return found == records.end() ? 0 : found->second.characters();
    };
    report.days.reserve(ActivityReport::historyDays);
    // Runs from the oldest day to today, so today is the last entry; the line for yesterday relies
    // on that. Days without a record are listed with 0.
    for (int64_t back = ActivityReport::historyDays - 1; back >= 0; --back) {
        if (const auto date = calendar.addingDays(todayStart, -back)) report.days.push_back({*date, charactersOn(*date)});
    }
    if (report.days.size() >= 2) report.yesterday = report.days[report.days.size() - 2].characters;

    if (report.firstDay) {
        // Walks day by day from the first active day, so gaps without a file are seen too. With
        // activity on Monday, Tuesday and Thursday and none yet today, Friday, the run goes 1, 2,
        // 0, 1 and stays 1: the streak is 1 and the longest 2.
        int64_t run = 0;
        for (std::optional<Date> cursor = report.firstDay; cursor && *cursor <= todayStart;
             cursor = calendar.addingDays(*cursor, 1)) {
            if (charactersOn(*cursor) > 0) {
                ++run;
                report.longestStreak = std::max(report.longestStreak, run);
            } else if (*cursor < todayStart) {
                run = 0;  // an inactive today still lets the run count through yesterday
            }
        }
        report.streak = run;
    }
    return report;
}

} // namespace tovi
