#include "TOVICore/SubscriptionManager.h"

namespace tovi {

// Subscription files are not downloaded by this build yet: the tables are made
// from texts already in the workspace, and nothing here reaches the network.
SubscriptionManager::Response SubscriptionManager::liveFetch(const Url& url, const std::optional<std::string>&) {
    throw Error("vocabulary downloads are not available in this build: " + url.absoluteString());
}

std::optional<Date> SubscriptionManager::githubCommitDate(const Url&) { return std::nullopt; }

} // namespace tovi
