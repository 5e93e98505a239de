/*
 * Keeps the update preferences and the last check's result as one JSON object and decides from
 * them whether a check is due and which release to offer. load and save move the whole state at
 * once, so a caller loads, changes and saves it again. The stored release is judged anew by
 * pending each time, because the channel, the running version or the skipped version may have
 * changed since it was found.
 */
#include "TOVICore/Maintenance/AppUpdateState.h"

#include "TOVICore/Maintenance/AppUpdateChecker.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/JSONEncoding.h"

#include <stdexcept>

namespace tovi {

using nlohmann::json;
using namespace JSONDecoding;

namespace {

Date date(const json& value, std::string_view key) {
    const auto parsed = parseISO8601(text(value, key));
    // One bad date makes load fall back to the defaults for the whole state, preferences included.
    if (!parsed) invalid(key);
    return *parsed;
}

AppRelease release(const json& value, std::string_view) { return AppRelease::fromJSON(value); }

AppUpdateState decoded(const std::string& file) {
    const json object = json::parse(file);
    if (!object.is_object()) throw std::invalid_argument("update state is not a JSON object");
    AppUpdateState state;
    // The fallbacks repeat the struct's own defaults, so an empty object decodes to the same state
    // as a missing file.
    state.autoCheck = optionalValue(object, "autoCheck", boolean).value_or(true);
    state.receiveBeta = optionalValue(object, "receiveBeta", boolean).value_or(false);
    state.lastCheck = optionalValue(object, "lastCheck", date);
    state.available = optionalValue(object, "available", release);
    state.skipped = optionalValue(object, "skipped", text);
    return state;
}

} // namespace

AppUpdateState AppUpdateState::load(const TOVIPaths& paths) {
    const auto text = readFileIfPresent(file(paths));
    if (!text) return {};
    try {
        return decoded(*text);
    } catch (const std::exception&) {
        return {};
    }
}

void AppUpdateState::save(const TOVIPaths& paths) const {
    json object = {{"autoCheck", autoCheck}, {"receiveBeta", receiveBeta}};
    if (lastCheck) object["lastCheck"] = iso8601String(*lastCheck);
    if (available) object["available"] = available->toJSON();
    if (skipped) object["skipped"] = *skipped;
    writeFileAtomically(file(paths), encodeJSON(object));
}

std::optional<Url> AppUpdateState::manifestURL() const { return AppUpdateChecker::manifestURL(receiveBeta); }

bool AppUpdateState::accepts(const AppRelease& release) const {
    // On the stable channel either sign of a prerelease is enough to refuse: a manifest without
    // the flag but with version 1.3.0-beta.1 is still turned down.
    if (receiveBeta) return true;
    if (release.prerelease.value_or(false)) return false;
    return !release.appVersion().isPrerelease();
}

void AppUpdateState::setReceiveBeta(bool value) {
    if (value == receiveBeta) return;
    receiveBeta = value;
    available.reset();
    skipped.reset();
    // Without a last check isDue answers true at once when autoCheck is on, so the new channel is
    // not kept waiting for the old interval.
    lastCheck.reset();
}

std::optional<AppRelease> AppUpdateState::pending(const AppVersion& current) const {
    if (!available || !accepts(*available)) return std::nullopt;
    const AppVersion offered = available->appVersion();
    // A release that has been installed since it was found is no longer newer and drops out here.
    if (!(current < offered)) return std::nullopt;
    // The description includes a build number when there is one, so skipping "1.3.0 (45)" still
    // lets "1.3.0 (46)" be offered.
    if (skipped && *skipped == offered.description()) return std::nullopt;
    return available;
}

bool AppUpdateState::isDue(Date now, double interval) const {
    if (!autoCheck) return false;
    if (!lastCheck) return true;
    // The interval is in seconds, and reaching it exactly counts as due.
    return std::chrono::duration<double>(now - *lastCheck).count() >= interval;
}

} // namespace tovi
