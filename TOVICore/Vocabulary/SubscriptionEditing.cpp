#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/ServiceRoots.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Lower-case letters and digits of the file name without its extension, at
// most 24 of them: the form every stored id has.
std::string idStem(const Url& url) {
    std::string name = url.lastPathComponent();
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::string id;
    int kept = 0;
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t index = 0; index < length && kept < 24;) {
        UChar32 c;
        U8_NEXT(name.data(), index, length, c);
        if (c < 0) continue;
        c = u_tolower(c);
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) == 0 || u_tolower(c) != c) continue;
        char bytes[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(bytes, size, c);
        id.append(bytes, static_cast<size_t>(size));
        ++kept;
    }
    return id.empty() ? "sub" : id;
}

// The file name the address ends in, to show as the subscription's name:
// percent-decoded, or as the address writes it ("a%FF.txt") when the decoded
// bytes aren't UTF-8 text, which the list can't hold.
std::string fileName(const Url& url) {
    std::string decoded = url.lastPathComponent();
    if (isValidUTF8(decoded)) return decoded;
    const auto segments = pathSegments(url.path());
    return segments.empty() ? std::string() : segments.back();
}

bool containsID(const std::vector<VocabularySubscription>& list, std::string_view id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
}

// Whether a subscription without a feed and a feed point to the same file:
// the same address, or on one host the same first two path segments (owner and
// repository on the raw-content host) and the same file name.
bool sameFile(const Url& subscription, const Url& feed) {
    if (subscription == feed) return true;
    if (!subscription.host() || !feed.host() || subscription.host() != feed.host()) return false;
    const auto mine = pathSegments(subscription.percentDecodedPath());
    const auto theirs = pathSegments(feed.percentDecodedPath());
    const size_t prefix = std::min<size_t>(mine.size(), 2);
    if (prefix != std::min<size_t>(theirs.size(), 2) || !std::equal(mine.begin(), mine.begin() + prefix, theirs.begin()))
        return false;
    return (mine.empty() ? "" : mine.back()) == (theirs.empty() ? "" : theirs.back());
}

// The catalogue is not signed: a subscription is only ever moved to a web
// address, never to a local file or another scheme.
bool isWebAddress(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

} // namespace

std::optional<Url> SubscriptionManager::normalize(std::string_view text) {
    if (!isValidUTF8(text)) return std::nullopt;
    std::string address(trimmingWhitespace(text));
    const std::string webPrefix = ServiceRoots::codeHostingWeb() + "/";
    if (address.starts_with(webPrefix) && address.find("/blob/") != std::string::npos)
        address = replacingAll(replacingAll(address, webPrefix, ServiceRoots::codeHostingRaw() + "/"), "/blob/", "/");
    auto url = Url::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https" && url->scheme() != "file")) return std::nullopt;
    return url;
}

VocabularySubscription SubscriptionManager::add(std::string_view urlText, const std::optional<std::string>& name,
                                                const std::optional<VocabularyCatalog::Feed>& feed) const {
    const auto url = normalize(urlText);
    if (!url) {
        // An address as a file manager shows a local file, spaces and all:
        // the user is told how to write it.
        const std::string address(trimmingWhitespace(urlText));
        const std::string encoded = replacingAll(address, " ", "%20");
        if (encoded != address && normalize(encoded)) throw SubscriptionError::spacesInURL(encoded);
        throw SubscriptionError::invalidURL();
    }

    // Whole seconds, as the list stores dates, so the subscription returned
    // equals the one read back later.
    const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    bool appended = false;
    VocabularySubscription subscription = withSubscriptionLock([&] {
        auto list = subscriptions();
        const auto existing = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.url == *url; });
        if (existing != list.end()) return *existing;
        if (list.size() >= static_cast<size_t>(maxSubscriptions)) throw SubscriptionError::limitReached(maxSubscriptions);

        std::string id = idStem(*url);
        while (containsID(list, id)) id += "x";
        VocabularySubscription created{
            .id = id,
            .name = name && !name->empty() ? repairedUTF8(*name) : fileName(*url),
            .url = *url,
            .addedAt = now,
        };
        if (feed) {
            created.feedID = feed->id;
            created.expectedSHA256 = feed->sha256;
        }
        list.push_back(created);
        save(list);
        appended = true;
        return created;
    });
    if (!appended) return subscription;
    try {
        const auto updated = update(subscription.id, true, now);
        return updated ? updated->item : subscription;
    } catch (const Interrupted&) {
        remove(subscription.id);  // stopped before its first download: as if never added
        throw;
    }
}

void SubscriptionManager::remove(std::string_view id) const {
    withSubscriptionLock([&] {
        auto list = subscriptions();
        const auto dropped = std::erase_if(list, [&](const auto& item) { return item.id == id; });
        save(list);
        // Only the text of a subscription that existed is deleted: the id comes
        // from the command line and must not name any other file.
        if (dropped == 0) return;
        if (const auto file = cacheURL(id)) {
            std::error_code ignored;
            fs::remove(*file, ignored);
        }
    });
}

void SubscriptionManager::setInterval(std::string_view id, VocabularySubscription::UpdateInterval interval) const {
    withSubscriptionLock([&] {
        auto list = subscriptions();
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
        if (found == list.end()) return;
        found->interval = interval;
        save(list);
    });
}

std::vector<std::string> SubscriptionManager::follow(const VocabularyCatalog& catalog) const {
    return withSubscriptionLock([&] {
        auto list = subscriptions();
        std::vector<std::string> moved;
        bool changed = false;
        for (auto& item : list) {
            if (!item.feedID) {
                const auto feed = std::find_if(catalog.feeds.begin(), catalog.feeds.end(),
                                               [&](const auto& feed) { return sameFile(item.url, feed.url); });
                if (feed != catalog.feeds.end()) {
                    item.feedID = feed->id;
                    changed = true;
                }
            }
            if (!item.feedID) continue;
            const auto feed = std::find_if(catalog.feeds.begin(), catalog.feeds.end(),
                                           [&](const auto& feed) { return feed.id == *item.feedID; });
            if (feed == catalog.feeds.end() || !isWebAddress(feed->url)) continue;
            if (item.url == feed->url && item.expectedSHA256 == feed->sha256) continue;
            item.url = feed->url;
            item.expectedSHA256 = feed->sha256;
            item.etag.reset();
            moved.push_back(item.id);
            changed = true;
        }
        if (changed) save(list);
        return moved;
    });
}

} // namespace tovi
