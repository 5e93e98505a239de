#pragma once

#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Vocabulary/VocabularySubscription.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// The recommended-vocabulary catalogue: feeds a user can subscribe to with one
// click. Published on the maker's web site, shipped in the shared data folder,
// and cached in the workspace after each download.
struct VocabularyCatalog {
    struct Feed {
        std::string id;  // stored as a subscription's feedID
        std::string name;
        std::string description;
        std::optional<std::string> category;
        std::optional<int64_t> entries;
        Url url;
        std::optional<std::string> version;
        std::optional<std::string> updated;
        std::optional<std::string> sha256;  // becomes the subscription's expectedSHA256
        std::optional<int64_t> size;

        // A subscription with a feedID belongs to the feed of that id; one
        // without belongs to the feed whose address it has (as written).
        bool matches(const VocabularySubscription& subscription) const;

        bool operator==(const Feed&) const = default;
    };

    // Sends one request and returns the whole reply; HTTPClient::data by default.
    using Session = std::function<HTTPDataResult(const HTTPRequest&)>;

    // A reply this long or longer is refused.
    static constexpr size_t maxBytes = 1024 * 1024;

    int64_t version = 0;
    std::string name;
    std::optional<Url> homepage;
    std::optional<std::string> updated;
    std::vector<Feed> feeds;

    // The cached copy, else the shipped one; nothing when neither decodes.
    static std::optional<VocabularyCatalog> load(const TOVIPaths& paths);
    // Downloads the published catalogue and caches the reply byte for byte.
    // Throws SubscriptionError::http for a status other than 200 or a reply of
    // maxBytes or more, and passes transport, decoding and file errors on; the
    // cached copy changes only when everything succeeded.
    static VocabularyCatalog refresh(const TOVIPaths& paths, const Session& session = HTTPClient::data);
    // The maker's site + "/api/vocabulary.json"; nothing while no site is set.
    static std::optional<Url> remoteURL();

    static std::filesystem::path cachedURL(const TOVIPaths& paths);
    static std::optional<std::filesystem::path> shippedURL(const TOVIPaths& paths);

    // The feeds, in catalogue order, that no subscription covers: none matches
    // it and none has its address.
    std::vector<Feed> availableFeeds(const std::vector<VocabularySubscription>& subscriptions) const;

    bool operator==(const VocabularyCatalog&) const = default;
};

// JSON objects keyed by the field names; absent optionals are left out. Reading
// throws on a missing required key, a wrongly typed value or an address that
// is not absolute; unknown keys are ignored.
void to_json(nlohmann::json& json, const VocabularyCatalog::Feed& feed);
void from_json(const nlohmann::json& json, VocabularyCatalog::Feed& feed);
void to_json(nlohmann::json& json, const VocabularyCatalog& catalog);
void from_json(const nlohmann::json& json, VocabularyCatalog& catalog);

} // namespace tovi
