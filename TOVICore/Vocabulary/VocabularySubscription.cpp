/*
 * Converts a subscription to and from JSON, hashes it, and gives the update intervals their stored
 * names, titles and lengths. Writing and reading have to agree on keys and formats: dates go
 * through iso8601String and parseISO8601, the interval through rawValue and fromRawValue. A date,
 * address or interval name that can't be read is reported through invalid and not replaced by a
 * default.
 */
#include "TOVICore/Vocabulary/VocabularySubscription.h"

#include "TOVICore/Support/JSONDecoding.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

using Interval = VocabularySubscription::UpdateInterval;

std::optional<Interval> Interval::fromRawValue(std::string_view rawValue) {
    // Compares whole names, case included, so "Daily" gives nothing. A new interval is found here
    // once allCases lists it.
    for (const Interval interval : allCases())
        if (interval.rawValue() == rawValue) return interval;
    return std::nullopt;
}

const std::array<Interval, 3>& Interval::allCases() {
    static const std::array<Interval, 3> cases{daily, weekly, manual};
    return cases;
}

// to_json stores these names, so changing one makes from_json refuse subscriptions saved with it.
std::string Interval::rawValue() const {
    switch (value_) {
    case daily: return "daily";
    case weekly: return "weekly";
    case manual: return "manual";
    }
    return {};
}

std::string Interval::title() const {
    switch (value_) {
    case daily: return "每天";
    case weekly: return "每周";
    case manual: return "仅手动";
    }
    return {};
}

// A day is 24 * 60 * 60 = 86400 seconds and a week seven times that, 604800. Manual updating has
// no length, so callers must handle the empty result.
std::optional<double> Interval::seconds() const {
    switch (value_) {
    case daily: return 86400;
    case weekly: return 604800;
    case manual: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

using nlohmann::json;

using JSONDecoding::integer;
using JSONDecoding::invalid;
using JSONDecoding::optionalValue;
using JSONDecoding::present;
using JSONDecoding::required;
using JSONDecoding::requiredValue;
using JSONDecoding::text;
using JSONDecoding::textList;

Date date(const json& value, std::string_view key) {
    const auto parsed = parseISO8601(text(value, key));
    // The dereference below relies on invalid not returning.
    if (!parsed) invalid(key);
    return *parsed;
}

} // namespace

void to_json(json& object, const VocabularySubscription& subscription) {
    // Starts from an empty object, so nothing it held before survives. Absent optionals get no
    // key, not a null.
    object = json::object();
    object["id"] = subscription.id;
    object["name"] = subscription.name;
    object["url"] = subscription.url.absoluteString();
    object["addedAt"] = iso8601String(subscription.addedAt);
    if (subscription.lastChecked) object["lastChecked"] = iso8601String(*subscription.lastChecked);
    if (subscription.remoteUpdated) object["remoteUpdated"] = iso8601String(*subscription.remoteUpdated);
    if (subscription.etag) object["etag"] = *subscription.etag;
    object["entryCount"] = subscription.entryCount;
    object["newEntries"] = subscription.newEntries;
    object["recentWords"] = subscription.recentWords;
    if (subscription.lastError) object["lastError"] = *subscription.lastError;
    if (subscription.feedID) object["feedID"] = *subscription.feedID;
    if (subscription.expectedSHA256) object["expectedSHA256"] = *subscription.expectedSHA256;
    if (subscription.interval) object["interval"] = subscription.interval->rawValue();
}

void from_json(const json& object, VocabularySubscription& subscription) {
    if (!object.is_object()) throw std::invalid_argument("subscription: not an object");
    const auto url = Url::parse(text(required(object, "url"), "url"));
    if (!url) invalid("url");
    auto recentWords = requiredValue(object, "recentWords", textList);
    std::optional<Interval> interval;
    if (const auto* raw = present(object, "interval")) {
        interval = Interval::fromRawValue(text(*raw, "interval"));
        // A missing interval is accepted and stays empty, but an unknown name isn't treated as
        // missing.
        if (!interval) invalid("interval");
    }

    // Assigned in one go after the fields have been read, so an exception from any of them leaves
    // the target as it was. The initializers must keep the member order of the struct, as
    // designated initializers require.
    subscription = VocabularySubscription{
        .id = text(required(object, "id"), "id"),
        .name = text(required(object, "name"), "name"),
        .url = *url,
        .addedAt = date(required(object, "addedAt"), "addedAt"),
        .lastChecked = optionalValue(object, "lastChecked", date),
        .remoteUpdated = optionalValue(object, "remoteUpdated", date),
        .etag = optionalValue(object, "etag", text),
        .entryCount = integer(required(object, "entryCount"), "entryCount"),
        .newEntries = integer(required(object, "newEntries"), "newEntries"),
        .recentWords = std::move(recentWords),
        .lastError = optionalValue(object, "lastError", text),
        .feedID = optionalValue(object, "feedID", text),
        .expectedSHA256 = optionalValue(object, "expectedSHA256", text),
        .interval = interval,
    };
}

} // namespace tovi

std::size_t std::hash<tovi::VocabularySubscription>::operator()(const tovi::VocabularySubscription& s) const {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    auto date = [](const tovi::Date& d) { return std::hash<int64_t>()(d.time_since_epoch().count()); };
    // An absent text still adds a fixed number. Without it, the same text in lastError alone or in
    // feedID alone would give the same hash, as the two are combined one after the other.
    auto text = [](const std::optional<std::string>& t) { return t ? std::hash<std::string>()(*t) : 0x51ed27; };
    combine(std::hash<std::string>()(s.id));
    combine(std::hash<std::string>()(s.name));
    combine(std::hash<std::string>()(s.url.absoluteString()));
    combine(date(s.addedAt));
    combine(s.lastChecked ? date(*s.lastChecked) : 0x51ed27);
    combine(s.remoteUpdated ? date(*s.remoteUpdated) : 0x51ed27);
    combine(text(s.etag));
    combine(std::hash<int64_t>()(s.entryCount));
    combine(std::hash<int64_t>()(s.newEntries));
    // Each word is folded into the seed so far, so the order of the list counts too.
    for (const auto& word : s.recentWords) combine(std::hash<std::string>()(word));
    combine(text(s.lastError));
    combine(text(s.feedID));
    combine(text(s.expectedSHA256));
    combine(s.interval ? static_cast<std::size_t>(s.interval->value()) : 0x51ed27);
    return seed;
}
