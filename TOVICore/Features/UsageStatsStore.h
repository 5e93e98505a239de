#pragma once

#include "TOVICore/Features/ActivityReport.h"
#include "TOVICore/Features/DayActivity.h"
#include "TOVICore/Support/Calendar.h"
#include "TOVICore/Support/DateFormats.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tovi {

// Word counts and day totals over a period.
struct UsageSummary {
    struct Word {
        std::string text;
        int64_t count = 0;
        bool operator==(const Word&) const = default;
    };

    struct Day {
        Date date;  // the start of that day
        int64_t total = 0;
        bool operator==(const Day&) const = default;
    };

    std::vector<Word> words;  // most frequent first, then by text
    std::vector<Day> daily;   // oldest first

    int64_t total() const;

    bool operator==(const UsageSummary&) const = default;
};

// The local typing statistics, kept in a folder of their own: one file of word
// counts per day ("2025-03-07.json"), the blocked words ("blocked.json") and
// one activity record per day in "Activity". Every operation works on the files
// afresh. Files are compact JSON with sorted keys, readable by the user alone.
// Read-modify-writes hold the lock "<folder>/.lock", so the input method and
// the settings app don't lose each other's changes; reads lock nothing.
// Writing operations throw std::system_error (most often its
// std::filesystem::filesystem_error).
class UsageStatsStore {
public:
    using Counts = std::unordered_map<std::string, int64_t>;

    // Word-count files are kept for this many days before today, and today's.
    static constexpr int64_t retentionDays = 92;
    // Applications in which nothing is recorded: password managers.
    static constexpr std::array<std::string_view, 6> excludedApps = {
        "com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
        "com.apple.keychainaccess", "com.apple.Passwords", "org.keepassxc.keepassxc"};
    // Posted by the settings app after clearing.
    static constexpr std::string_view clearedNotification = "app.brelt.tovi.stats.cleared";

    std::filesystem::path directory;

    explicit UsageStatsStore(std::filesystem::path directory);

    // TOVI_STATS_DIR as it is, else "stats" in TOVI's data folder.
    static std::filesystem::path defaultDirectory();

    // "yyyy-MM-dd" of the date in the calendar.
    static std::string dayKey(Date date, const Calendar& calendar);
    // 2 to 8 ideographs of the BMP's CJK blocks, nothing else.
    static bool isCountable(std::string_view text);

    // Creates the folder (0700) unless something is at its path.
    void prepareDirectory() const;

    Counts counts(std::string_view day) const;
    std::set<std::string> blockedWords() const;
    // Adds the counts into the day's file, leaving out blocked words.
    void merge(const Counts& counts, std::string_view day) const;
    // The day keys of the word-count files, ascending.
    std::vector<std::string> days() const;
    // The last `days` days up to today. Blocked words are left out of the
    // words, not of the day totals.
    UsageSummary summary(int64_t days, Date now, const Calendar& calendar) const;
    // Adds the word to the blocked list and takes it out of every day file.
    void block(const std::string& word) const;
    void unblock(const std::string& word) const;
    // Deletes the word-count files older than the retention; never fails.
    void prune(Date now, const Calendar& calendar) const;
    // Deletes every word-count file and the activity records, keeping the
    // blocked words; never fails.
    void clear() const;

    // Compact JSON with sorted keys, replaced atomically, permissions 0600.
    static void write(const nlohmann::json& value, const std::filesystem::path& file);

    // Activity records
    DayActivity activity(std::string_view day) const;
    void mergeActivity(const DayActivity& activity, std::string_view day) const;
    std::vector<std::string> activityDays() const;
    // What the activity records' files are now: each one's name, inode, size
    // and modification time, in name order. While it stays the same, so do
    // the records (files are replaced whole, each time by a new file).
    using FileStamp = std::tuple<std::string, uintmax_t, uintmax_t, int64_t>;
    std::vector<FileStamp> activityStamp() const;
    // Midnight of the day a key names: three decimal numbers between "-".
    static std::optional<Date> date(std::string_view key, const Calendar& calendar);
    ActivityReport report(Date now, const Calendar& calendar) const;

private:
    std::filesystem::path dayFile(std::string_view day) const;
    std::filesystem::path blockedFile() const { return directory / "blocked.json"; }
    std::filesystem::path activityDirectory() const { return directory / "Activity"; }
    std::filesystem::path activityFile(std::string_view day) const;
    std::filesystem::path lockFile() const { return directory / ".lock"; }
    void writeBlocked(const std::set<std::string>& words) const;
    // The names ending in ".json" but `except`, without that ending, ascending.
    static std::vector<std::string> jsonFileKeys(const std::filesystem::path& folder, std::string_view except = {});
};

} // namespace tovi
