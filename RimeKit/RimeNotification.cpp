/*
 * Sorts librime's type and value texts into typed notification values once, at construction, so
 * that receivers needn't parse them. The results own copies of the texts and don't depend on the
 * views passed in.
 */
#include "RimeKit/RimeNotification.h"

#include <utility>

namespace tovi {

namespace {

// Splits at the first separator after any leading ones: "a/b/c" gives a and
// b/c, "/x" gives x and nothing; a value of separators only stays whole.
std::pair<std::string, std::string> splitPair(std::string_view value, char separator) {
    const auto start = value.find_first_not_of(separator);
    if (start == std::string_view::npos) return {std::string(value), {}};
    const auto rest = value.substr(start);
    const auto at = rest.find(separator);
    if (at == std::string_view::npos) return {std::string(rest), {}};
    return {std::string(rest.substr(0, at)), std::string(rest.substr(at + 1))};
}

RimeNotification::Value classify(std::string_view type, std::string_view value) {
    // A deploy value other than these three leaves the chain and ends as Other, with both texts
    // kept.
    if (type == "deploy") {
        if (value == "start") return RimeNotification::DeployStarted{};
        if (value == "success") return RimeNotification::DeploySucceeded{};
        if (value == "failure") return RimeNotification::DeployFailed{};
    } else if (type == "schema") {
        auto [id, name] = splitPair(value, '/');
        return RimeNotification::SchemaChanged{std::move(id), std::move(name)};
    } else if (type == "option") {
        // A leading '!' means switched off: "!ascii_mode" gives ascii_mode and false, "ascii_mode"
        // gives true.
        if (value.starts_with('!')) return RimeNotification::OptionChanged{std::string(value.substr(1)), false};
        return RimeNotification::OptionChanged{std::string(value), true};
    } else if (type == "property") {
        // Only the first '=' after the name splits, so "a=b=c" gives a and "b=c".
        auto [name, propertyValue] = splitPair(value, '=');
        return RimeNotification::PropertyChanged{std::move(name), std::move(propertyValue)};
    }
    return RimeNotification::Other{std::string(type), std::string(value)};
}

} // namespace

RimeNotification::RimeNotification(std::string_view type, std::string_view value)
    : value(classify(type, value)) {}

} // namespace tovi
