/*
 * Stores word counts as one JSON file per day, with a list of blocked words beside them, and sums
 * them up over a span of days. Reading takes no lock and treats a missing or undecodable file as
 * empty. merge(), block() and unblock() hold the file lock from reading to writing, so concurrent
 * changes add up; prune() and clear() only try for it. Blocked words are kept out at three points:
 * merge() skips them, block() erases them from the stored days, and summary() drops them from its
 * word list.
 */
#include "TOVICore/Features/UsageStatsStore.h"

#include "TOVICore/Support/Arithmetic.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/FileLock.h"
#include "TOVICore/Support/JSONDecoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

namespace tovi {

namespace fs = std::filesystem;

int64_t UsageSummary::total() const {
    int64_t sum = 0;
    // Sums stop at the limit of the type instead of overflowing, here and in the other totals.
    for (const Day& day : daily) sum = saturatingAdd(sum, day.total);
    return sum;
}

UsageStatsStore::UsageStatsStore(fs::path directory) : directory(std::move(directory)) {}

fs::path UsageStatsStore::defaultDirectory() {
    if (const char* folder = std::getenv("TOVI_STATS_DIR")) return folder;
    return BaseDirectories::toviData() / "stats";
}

std::string UsageStatsStore::dayKey(Date date, const Calendar& calendar) {
    const Calendar::Components day = calendar.components(date);
    // Large enough for any values: three numbers of up to 20 characters, two dashes and the
    // terminator take 63 bytes.
    char key[64];
    // The zero padding makes four-digit years sort as text in date order, which prune() relies on.
    // Unpadded, "2024-3-7" would come after "2024-10-1".
    std::snprintf(key, sizeof key, "%04lld-%02lld-%02lld", static_cast<long long>(day.year),
                  static_cast<long long>(day.month), static_cast<long long>(day.day));
    return key;
}

bool UsageStatsStore::isCountable(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    int scalars = 0;
    for (int32_t i = 0; i < length; ++scalars) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        // A ninth character fails, and so does anything outside the two ideograph ranges. U8_NEXT
        // gives a negative value for malformed UTF-8, which fails as well. "你好" passes with two
        // characters, "好" is too short, and "你好。" fails on the full stop.
        if (scalars == 8 || !((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF))) return false;
    }
    return scalars >= 2;
}

void UsageStatsStore::prepareDirectory() const {
    // A folder that already exists keeps the permissions it has.
    if (itemExists(directory)) return;
    // Typed words are private: the folder and any folder made for it are the user's alone.
    createDirectories(directory, 0700);
}

fs::path UsageStatsStore::dayFile(std::string_view day) const { return directory / (std::string(day) + ".json"); }

namespace {

// The word counts of a day file; nothing when they don't decode, a negative count included.
std::optional<UsageStatsStore::Counts> decodedCounts(const std::string& bytes) {
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    // Malformed JSON arrives here as a discarded value, which isn't an object either.
    if (!json.is_object()) return std::nullopt;
    UsageStatsStore::Counts counts;
    try {
        for (const auto& [word, count] : json.items()) {
            const int64_t value = JSONDecoding::integer(count, word);
            if (value < 0) return std::nullopt;
            counts[word] = value;
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return counts;
}

// Replaces a day file; one that doesn't decode keeps its bytes beside it first.
void writeCounts(const UsageStatsStore::Counts& counts, const fs::path& file) {
    keepUndecodableBytes(file, [](const std::string& bytes) { return decodedCounts(bytes).has_value(); });
    UsageStatsStore::write(counts, file);
}

std::optional<std::set<std::string>> decodedBlockedWords(const std::string& bytes) {
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    try {
        const auto words = JSONDecoding::textList(json, "blocked");
        return std::set<std::string>(words.begin(), words.end());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Pruning and clearing go on without the lock when it can't be had, and
// never make the folder just to lock it.
void lockIfPossible(std::optional<FileLock>& lock, const fs::path& file) {
    if (!itemExists(file.parent_path())) return;
    try {
        lock.emplace(file);
    } catch (const std::system_error&) {
    }
}

} // namespace

std::vector<std::string> UsageStatsStore::jsonFileKeys(const fs::path& folder, std::string_view except) {
    std::vector<std::string> keys;
    std::error_code error;
    // A folder that is missing or can't be read sets the error and gives an empty list, not an
    // exception.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Cuts off the five characters of ".json": "2024-03-07.json" gives "2024-03-07".
        if (name.ends_with(".json") && name != except) keys.push_back(name.substr(0, name.size() - 5));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

UsageStatsStore::Counts UsageStatsStore::counts(std::string_view day) const {
    const auto bytes = readFileIfPresent(dayFile(day));
    if (!bytes) return {};
    return decodedCounts(*bytes).value_or(Counts());
}

std::set<std::string> UsageStatsStore::blockedWords() const {
    const auto bytes = readFileIfPresent(blockedFile());
    if (!bytes) return {};
    return decodedBlockedWords(*bytes).value_or(std::set<std::string>());
}


void UsageStatsStore::merge(const Counts& counts, std::string_view day) const {
    if (counts.empty()) return;
    prepareDirectory();
    const FileLock lock(lockFile());
    // Read under the lock, so a block() can't come between this check and the write and have its
    // word added back.
    const auto blocked = blockedWords();
    Counts stored = this->counts(day);
    for (const auto& [word, count] : counts) {
        if (blocked.contains(word)) continue;
        // A word new to the day starts at 0.
        int64_t& total = stored[word];
        total = saturatingAdd(total, count);
    }
    writeCounts(stored, dayFile(day));
}

std::vector<std::string> UsageStatsStore::days() const { return jsonFileKeys(directory, "blocked.json"); }

UsageSummary UsageStatsStore::summary(int64_t days, Date now, const Calendar& calendar) const {
    UsageSummary summary;
    const Date today = calendar.startOfDay(now);
    Counts totals;
    // Goes from the oldest day to today: 7 days run from 6 back to 0. Zero or fewer days give an
    // empty summary.
    for (int64_t back = days - 1; back >= 0; --back) {
        const auto date = calendar.addingDays(today, -back);
        if (!date) continue;
        int64_t dayTotal = 0;
        for (const auto& [word, count] : counts(dayKey(*date, calendar))) {
            int64_t& total = totals[word];
            total = saturatingAdd(total, count);
            dayTotal = saturatingAdd(dayTotal, count);
        }
        summary.daily.push_back({*date, dayTotal});
    }
    // Takes out blocked words still found in a day file. The daily totals are already summed and
    // stay as they are.
    for (const auto& word : blockedWords()) totals.erase(word);
    summary.words.reserve(totals.size());
    for (auto& [text, count] : totals) summary.words.push_back({text, count});
    std::sort(summary.words.begin(), summary.words.end(), [](const auto& a, const auto& b) {
        // Equal counts are ordered by text, so the same data always give the same list.
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    return summary;
}

void UsageStatsStore::writeBlocked(const std::set<std::string>& words) const {
    keepUndecodableBytes(blockedFile(), [](const std::string& bytes) { return decodedBlockedWords(bytes).has_value(); });
    write(nlohmann::json(std::vector<std::string>(words.begin(), words.end())), blockedFile());
}

void UsageStatsStore::block(const std::string& word) const {
    prepareDirectory();
    const FileLock lock(lockFile());
    auto blocked = blockedWords();
    blocked.insert(word);
    // The list is written before the days are cleaned: if a day file then fails to write, the word
    // is already blocked and merge() adds no more of it.
    writeBlocked(blocked);
    for (const auto& day : days()) {
        Counts counts = this->counts(day);
        // Days that never held the word aren't rewritten.
        if (counts.erase(word) > 0) writeCounts(counts, dayFile(day));
    }
}

void UsageStatsStore::unblock(const std::string& word) const {
    if (!itemExists(directory)) return;  // nothing is blocked, and the folder isn't made for it
    const FileLock lock(lockFile());
    auto blocked = blockedWords();
    // A word that wasn't blocked leaves the file alone. Unblocking doesn't bring back the counts
    // that block() erased.
    if (blocked.erase(word) == 0) return;
    writeBlocked(blocked);
}

void UsageStatsStore::prune(Date now, const Calendar& calendar) const {
    const auto cutoff = calendar.addingDays(calendar.startOfDay(now), -retentionDays);
    if (!cutoff) return;
    // The cutoff day itself is kept: with a retention of 10 days, on 2024-03-20 the key is
    // "2024-03-10" and "2024-03-09" is the newest day removed. Activity records aren't pruned.
    const std::string cutoffKey = dayKey(*cutoff, calendar);
    std::optional<FileLock> lock;
    lockIfPossible(lock, lockFile());
    std::error_code ignored;
    for (const auto& day : days())
        if (day < cutoffKey) fs::remove(dayFile(day), ignored);
}

void UsageStatsStore::clear() const {
    std::optional<FileLock> lock;
    lockIfPossible(lock, lockFile());
    // Errors are ignored file by file, so one that can't be removed doesn't stop the rest.
    std::error_code ignored;
    // days() leaves out the blocked list, so blocked words stay blocked after clearing.
    for (const auto& day : days()) fs::remove(dayFile(day), ignored);
    fs::remove_all(activityDirectory(), ignored);
}

void UsageStatsStore::write(const nlohmann::json& value, const fs::path& file) {
    // Bytes that aren't valid UTF-8 are written as the replacement character; by default dump()
    // would throw on them and the whole file would go unwritten.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    writeFileAtomically(file, text, 0600);
}

} // namespace tovi
