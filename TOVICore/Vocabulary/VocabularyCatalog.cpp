/*
 * Converts the vocabulary catalogue to and from JSON, finds a local copy of it, downloads the
 * published one and tells which feeds are not subscribed yet. Loading stays on disk and treats a
 * bad copy as absent, while refreshing throws on a bad reply. A downloaded catalogue is decoded
 * before it is written to the cache, where later loads look first. The JSON readers fill a
 * complete value before assigning it, so a failed read leaves the target as it was.
 */
#include "TOVICore/Vocabulary/VocabularyCatalog.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/ServiceRoots.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using JSONDecoding::integer;
using JSONDecoding::invalid;
using JSONDecoding::optionalValue;
using JSONDecoding::required;
using JSONDecoding::text;

// Takes a value and its key like `text` and `integer`, so optionalValue can use it as a reader
// too. The dereference relies on `invalid` not returning.
Url address(const json& value, std::string_view key) {
    auto url = Url::parse(text(value, key));
    if (!url) invalid(key);
    return *url;
}

// An absent value leaves its key out instead of writing null.
void setIfPresent(json& object, const char* key, const auto& value) {
    if (value) object[key] = *value;
}

// Missing, malformed and wrongly shaped input all give nothing, which lets load move on to the
// next copy.
std::optional<VocabularyCatalog> decoded(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    try {
        return json::parse(*bytes).get<VocabularyCatalog>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// The keys must stay in step with from_json below, or a written feed won't read back the same.
void to_json(json& object, const VocabularyCatalog::Feed& feed) {
    object = json::object();
    object["id"] = feed.id;
    object["name"] = feed.name;
    object["description"] = feed.description;
    setIfPresent(object, "category", feed.category);
    setIfPresent(object, "entries", feed.entries);
    object["url"] = feed.url.absoluteString();
    setIfPresent(object, "version", feed.version);
    setIfPresent(object, "updated", feed.updated);
    setIfPresent(object, "sha256", feed.sha256);
    setIfPresent(object, "size", feed.size);
}

void from_json(const json& object, VocabularyCatalog::Feed& feed) {
    if (!object.is_object()) throw std::invalid_argument("vocabulary catalogue: a feed is not an object");
    feed = VocabularyCatalog::Feed{
        .id = text(required(object, "id"), "id"),
        .name = text(required(object, "name"), "name"),
        .description = text(required(object, "description"), "description"),
        .category = optionalValue(object, "category", text),
        .entries = optionalValue(object, "entries", integer),
        .url = address(required(object, "url"), "url"),
        .version = optionalValue(object, "version", text),
        .updated = optionalValue(object, "updated", text),
        .sha256 = optionalValue(object, "sha256", text),
        .size = optionalValue(object, "size", integer),
    };
}

void to_json(json& object, const VocabularyCatalog& catalog) {
    object = json::object();
    object["version"] = catalog.version;
    object["name"] = catalog.name;
    if (catalog.homepage) object["homepage"] = catalog.homepage->absoluteString();
    setIfPresent(object, "updated", catalog.updated);
    object["feeds"] = catalog.feeds;
}

// Strict as a whole: one feed that fails to decode rejects the entire catalogue, so no partial
// feed list comes out of it.
void from_json(const json& object, VocabularyCatalog& catalog) {
    if (!object.is_object()) throw std::invalid_argument("vocabulary catalogue: not an object");
    const json& feeds = required(object, "feeds");
    if (!feeds.is_array()) invalid("feeds");
    catalog = VocabularyCatalog{
        .version = integer(required(object, "version"), "version"),
        .name = text(required(object, "name"), "name"),
        .homepage = optionalValue(object, "homepage", address),
        .updated = optionalValue(object, "updated", text),
        .feeds = feeds.get<std::vector<VocabularyCatalog::Feed>>(),
    };
}

// A linked subscription is matched by feed id alone, so it still belongs to its feed after the
// feed's address has moved. The address decides only for unlinked ones.
bool VocabularyCatalog::Feed::matches(const VocabularySubscription& subscription) const {
    return subscription.feedID ? *subscription.feedID == id : subscription.url == url;
}

fs::path VocabularyCatalog::cachedURL(const TOVIPaths& paths) {
    return paths.toviDir() / "subscriptions" / "catalog.json";
}

std::optional<fs::path> VocabularyCatalog::shippedURL(const TOVIPaths& paths) {
    if (!paths.sharedDataDir) return std::nullopt;
    return *paths.sharedDataDir / "tovi" / "vocabulary-catalog.json";
}

// The cached copy wins over the shipped one without comparing their versions. A cached file that
// doesn't decode is passed over, so a damaged cache falls back to the shipped catalogue.
std::optional<VocabularyCatalog> VocabularyCatalog::load(const TOVIPaths& paths) {
    if (auto cached = decoded(readFileIfPresent(cachedURL(paths)))) return cached;
    if (const auto shipped = shippedURL(paths)) return decoded(readFileIfPresent(*shipped));
    return std::nullopt;
}

// Gives nothing when no site is configured, which refresh reports as an error of its own.
std::optional<Url> VocabularyCatalog::remoteURL() {
    const auto site = ServiceRoots::site();
    return site ? Url::parse(*site + "/api/vocabulary.json") : std::nullopt;
}

VocabularyCatalog VocabularyCatalog::refresh(const TOVIPaths& paths, const Session& session) {
    const auto url = remoteURL();
    if (!url) throw Error("这个版本没有配置词库目录的下载地址");
    HTTPRequest request(*url);
    request.timeout = std::chrono::seconds(15);
    request.headers = {{"Accept", "application/json"}};
    // The largest accepted reply is one byte short of maxBytes; anything longer
    // is cut off while it arrives instead of being held in memory.
    request.maxBodyBytes = maxBytes - 1;
    HTTPDataResult result;
    try {
        result = refusingInsecureRedirects([&] { return session(request); }, [](const std::string& address) {
            return SubscriptionError::insecureRedirect("词库目录的地址", address);
        });
    } catch (const HTTPError& error) {
        // Reported like the size check below, which throws the same error for a 200 reply, so
        // callers see one failure whether the body was cut off or arrived whole.
        if (error.kind() == HTTPError::Kind::tooLarge) throw SubscriptionError::http(200);
        throw;
    }
    const int status = result.response.status;
    // The request carries no entity tag, so a 304 is not an expected answer and anything but 200
    // is a failure.
    if (status != 200) throw SubscriptionError::http(status);
    // Holds the limit also when the given session doesn't apply maxBodyBytes itself.
    if (result.body.size() >= maxBytes) throw SubscriptionError::http(status);

    // Decoding comes before writing: a reply that isn't a valid catalogue throws here and the
    // earlier cached copy stays.
    auto catalog = json::parse(result.body).get<VocabularyCatalog>();
    fs::create_directories(cachedURL(paths).parent_path());
    // The received bytes are stored, not a re-encoded catalogue, so fields that from_json ignores
    // are kept in the file.
    writeFileAtomically(cachedURL(paths), result.body);
    return catalog;
}

std::vector<VocabularyCatalog::Feed> VocabularyCatalog::availableFeeds(
    const std::vector<VocabularySubscription>& subscriptions) const {
    std::vector<Feed> available;
    for (const Feed& feed : feeds) {
        // The address is compared as well because `matches` ignores it for linked subscriptions. A
        // subscription linked to feed "a" but holding the address of feed "b" covers both, so
        // neither is offered again.
        const bool covered = std::any_of(subscriptions.begin(), subscriptions.end(), [&](const auto& subscription) {
            return feed.matches(subscription) || subscription.url == feed.url;
        });
        if (!covered) available.push_back(feed);
    }
    return available;
}

} // namespace tovi
