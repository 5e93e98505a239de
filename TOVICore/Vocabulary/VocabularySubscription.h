#pragma once

#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/Url.h"

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// One followed vocabulary file: where it comes from and what its last check
// found. Stored as an element of "tovi/subscriptions.json".
struct VocabularySubscription {
    // How often a subscription is checked.
    class UpdateInterval {
    public:
        enum Value { daily, weekly, manual };

        constexpr UpdateInterval(Value value) : value_(value) {}

        // "daily", "weekly" or "manual", case-sensitive; nothing for other text.
        static std::optional<UpdateInterval> fromRawValue(std::string_view rawValue);
        static const std::array<UpdateInterval, 3>& allCases();

        std::string rawValue() const;
        std::string title() const;  // "每天", "每周", "仅手动"
        std::optional<double> seconds() const;  // nothing for manual

        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(UpdateInterval a, UpdateInterval b) { return a.value_ == b.value_; }

    private:
        Value value_;
    };

    std::string id;  // names the text file; never changes
    std::string name;
    Url url;
    Date addedAt;
    std::optional<Date> lastChecked;
    std::optional<Date> remoteUpdated;
    std::optional<std::string> etag;
    int64_t entryCount = 0;
    int64_t newEntries = 0;
    std::vector<std::string> recentWords;
    std::optional<std::string> lastError;
    std::optional<std::string> feedID;
    std::optional<std::string> expectedSHA256;
    std::optional<UpdateInterval> interval;  // absent until the user picks one

    // The interval in effect: daily unless one was picked.
    UpdateInterval updateInterval() const { return interval.value_or(UpdateInterval::daily); }

    bool operator==(const VocabularySubscription&) const = default;
};

// JSON objects keyed by the field names; absent optionals are left out and
// dates are ISO 8601 in UTC. Reading throws on a missing required key, a
// wrongly typed value, a date or URL that doesn't parse, or an unknown interval.
void to_json(nlohmann::json& json, const VocabularySubscription& subscription);
void from_json(const nlohmann::json& json, VocabularySubscription& subscription);

} // namespace tovi

template <>
struct std::hash<tovi::VocabularySubscription> {
    std::size_t operator()(const tovi::VocabularySubscription& subscription) const;
};
