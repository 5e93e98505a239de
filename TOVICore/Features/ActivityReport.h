#pragma once

#include "TOVICore/Support/DateFormats.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// What the usage pane shows of the activity records: totals in characters
// (Han characters plus Latin words) for today, yesterday, this week (from
// Monday), this month and all time, a history of the last `historyDays` days,
// the hours and applications of the last 30 days, streaks and the best day.
struct ActivityReport {
    static constexpr int64_t historyDays = 371;

    struct Day {
        Date date;  // the start of that day
        int64_t characters = 0;
        bool operator==(const Day&) const = default;
    };

    struct App {
        std::string bundleID;
        int64_t characters = 0;
        bool operator==(const App&) const = default;
    };

    int64_t today = 0;
    int64_t yesterday = 0;
    int64_t week = 0;
    int64_t month = 0;
    int64_t lifetime = 0;
    std::vector<Day> days;  // oldest first, today last; empty without any record
    std::array<int64_t, 24> hours{};
    std::vector<App> apps;  // largest first
    int64_t commits30 = 0;
    int64_t characters30 = 0;
    double hanShare = 0;    // 0 to 1
    int64_t activeDays = 0;
    int64_t streak = 0;     // an inactive today doesn't end it yet
    int64_t longestStreak = 0;
    std::optional<Day> peak;  // the earliest of the best days
    std::optional<Date> firstDay;

    int64_t averagePerActiveDay() const { return activeDays == 0 ? 0 : lifetime / activeDays; }
    double charactersPerCommit() const {
        return commits30 == 0 ? 0.0 : static_cast<double>(characters30) / static_cast<double>(commits30);
    }
    bool isEmpty() const { return lifetime == 0; }

    bool operator==(const ActivityReport&) const = default;
};

} // namespace tovi
