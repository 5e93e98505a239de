#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// One day of typing: Han characters and Latin words committed, the commits,
// their spread over the hours of the day and over the applications typed into.
struct DayActivity {
    // At most this many applications are recorded commit by commit in one day.
    static constexpr size_t maxApps = 200;

    struct Count {
        int64_t han = 0;
        int64_t words = 0;
        bool operator==(const Count&) const = default;
    };

    int64_t han = 0;
    int64_t words = 0;
    int64_t commits = 0;
    std::array<int64_t, 24> hours{};           // characters per hour 0 to 23
    std::map<std::string, int64_t> apps;      // characters per bundle identifier

    int64_t characters() const;
    bool isEmpty() const { return commits == 0; }

    // The Han characters (CJK ideographs of the BMP blocks and Extension B to
    // F) and the Latin words of a text. A word starts with an ASCII letter and
    // runs on over letters, digits, apostrophes and hyphens.
    static Count count(std::string_view text);

    // Records one commit. An hour outside 0 to 23 adds to no hour; a commit
    // without characters adds to no application.
    void add(int64_t han, int64_t words, int64_t hour, const std::optional<std::string>& app);
    // Adds another day into this one, all of its applications included.
    void add(const DayActivity& other);

    bool operator==(const DayActivity&) const = default;
};

// {"apps":{…},"commits":…,"han":…,"hours":[24 numbers],"words":…}. Reading is
// forgiving per key (absent or null keeps the initial value, an "hours" list
// of another length reads as 24 zeros) but throws on a wrongly typed value.
void to_json(nlohmann::json& json, const DayActivity& day);
void from_json(const nlohmann::json& json, DayActivity& day);

} // namespace tovi
