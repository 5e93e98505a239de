/*
 * Keeps one day's typing counts and converts them to and from JSON. count splits a text into Han
 * characters and Latin words, and the first add books such counts with their hour and application,
 * while the second merges another record. The sums saturate instead of overflowing. Reading
 * accepts absent fields as zero or empty but treats a negative count as invalid.
 */
#include "TOVICore/Features/DayActivity.h"

#include "TOVICore/Support/Arithmetic.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/Unicode.h"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

namespace tovi {

namespace {

bool isASCIILetter(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool continuesWord(UChar32 c) { return c == '\'' || c == '-' || (c >= '0' && c <= '9'); }

} // namespace

int64_t DayActivity::characters() const { return saturatingAdd(han, words); }

// In "it's 5 字a-b" the apostrophe continues a word, the 5 after a space starts none, 字 ends any
// word and "a-b" is one more: one Han character and two words. Only ASCII letters start a word, so
// "naïve" counts as two.
DayActivity::Count DayActivity::count(std::string_view text) {
    Count count;
    bool inWord = false;
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Advances i past the whole character, which is why the loop has no step. Malformed bytes
        // give a negative c.
        U8_NEXT(text.data(), i, length, c);
        if (isHanIdeograph(c)) {
            ++count.han;
            inWord = false;
        } else if (isASCIILetter(c)) {
            if (!inWord) ++count.words;
            inWord = true;
        } else {
            inWord = inWord && continuesWord(c);
        }
    }
    return count;
}

void DayActivity::add(int64_t han, int64_t words, int64_t hour, const std::optional<std::string>& app) {
    this->han = saturatingAdd(this->han, han);
    this->words = saturatingAdd(this->words, words);
    commits = saturatingAdd(commits, 1);
    const int64_t characters = saturatingAdd(han, words);
    // An hour out of range is left out of the hourly counts, while the totals above still grow.
    if (hour >= 0 && hour < static_cast<int64_t>(hours.size()))
        hours[static_cast<size_t>(hour)] = saturatingAdd(hours[static_cast<size_t>(hour)], characters);
    if (!app || characters < 1) return;
    auto found = apps.find(*app);
    if (found == apps.end()) {
        // Once maxApps applications are listed, a new one is not added, but those already listed
        // keep counting.
        if (apps.size() >= maxApps) return;
        found = apps.emplace(*app, 0).first;
    }
    found->second = saturatingAdd(found->second, characters);
}

void DayActivity::add(const DayActivity& other) {
    han = saturatingAdd(han, other.han);
    words = saturatingAdd(words, other.words);
    commits = saturatingAdd(commits, other.commits);
    for (size_t hour = 0; hour < hours.size(); ++hour) hours[hour] = saturatingAdd(hours[hour], other.hours[hour]);
    // An application not listed yet starts at zero. maxApps isn't applied here, so a merged record
    // may list more.
    for (const auto& [app, characters] : other.apps) apps[app] = saturatingAdd(apps[app], characters);
}

void to_json(nlohmann::json& json, const DayActivity& day) {
    json = {{"han", day.han}, {"words", day.words}, {"commits", day.commits}, {"hours", day.hours}, {"apps", day.apps}};
}

void from_json(const nlohmann::json& json, DayActivity& day) {
    using namespace JSONDecoding;
    if (!json.is_object()) invalid("day");
    // Counts only grow: a negative one means the file isn't what was written.
    const auto count = [](const nlohmann::json& value, std::string_view key) {
        const int64_t number = integer(value, key);
        if (number < 0) invalid(key);
        return number;
    };
    // Starts from zero, so nothing of the old value survives where a field is absent.
    day = DayActivity();
    day.han = optionalValue(json, "han", count).value_or(0);
    day.words = optionalValue(json, "words", count).value_or(0);
    day.commits = optionalValue(json, "commits", count).value_or(0);
    if (const auto* hours = present(json, "hours")) {
        if (!hours->is_array()) invalid("hours");
        std::vector<int64_t> values;
        for (const auto& value : *hours) values.push_back(count(value, "hours"));
        // A list of another length is ignored and the hours stay zero, though its values were
        // still checked one by one.
        if (values.size() == day.hours.size()) std::copy(values.begin(), values.end(), day.hours.begin());
    }
    if (const auto* apps = present(json, "apps")) {
        if (!apps->is_object()) invalid("apps");
        for (const auto& [app, characters] : apps->items()) day.apps[app] = count(characters, "apps");
    }
}

} // namespace tovi
