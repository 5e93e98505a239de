/*
 * Checks subscriptions for new text and records the outcome in the list file. A refresh picks and
 * orders a batch, brings the catalogue's addresses in, then updates the batch one by one. Each
 * update downloads without holding the list lock, takes the lock, reads the list again and applies
 * the result only if the entry is still the one it started from. Validation comes before the text
 * file is written, and a failed check is kept as the entry's error text.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Support/ServiceRoots.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// Caps the stored sample of added words, not their count: 35 added words give newEntries 35 and
// the first 20 in recentWords.
constexpr size_t maxRecentWords = 20;

// What the download gave: a response, or the error that ended it.
struct Outcome {
    // update looks at `failure` first and dereferences `response` only when there is none.
    std::optional<SubscriptionManager::Response> response;
    std::exception_ptr failure;
};

// A missing or unreadable file gives nothing instead of an error. Two such results compare equal,
// so a failed first download is not taken for a change.
std::optional<std::string> fileHash(const std::optional<fs::path>& file) {
    if (!file) return std::nullopt;
    try {
        return PackageManager::sha256OfFile(*file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Without a registered checksum everything passes. With one, a missing hash counts as a mismatch.
// Only the registered side is lower-cased, so the computed hash has to be lower-case already.
void checkSum(const VocabularySubscription& item, const std::optional<std::string>& hash) {
    if (item.expectedSHA256 && lowercasedASCII(*item.expectedSHA256) != hash) throw SubscriptionError::checksum();
}

// The words of the stored text; empty when it is missing or not UTF-8.
std::vector<VocabularyEntry> storedWords(const std::optional<fs::path>& file) {
    const auto text = file ? readFileIfPresent(*file) : std::nullopt;
    if (!text || !isValidUTF8(*text)) return {};
    return VocabularyParser::parse(*text);
}

// Recorded in the list, which holds only UTF-8 text: a file name in the
// message may not be.
std::string describe(const std::exception_ptr& failure) {
    // An exception_ptr can't be inspected directly; rethrowing it is how its message is reached.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return repairedUTF8(userFacingDescription(error));
    } catch (...) {
        return "unknown error";
    }
}

// A tag that isn't UTF-8 text can't be stored in the list, and only its exact
// bytes would match again: it is not kept.
std::optional<std::string> storableTag(const std::optional<std::string>& tag) {
    if (tag && isValidUTF8(*tag)) return tag;
    return std::nullopt;
}

// Applies an accepted response to `item`. Throws what is to be recorded as the
// failure, leaving `item` as it was; returns whether the text file changed.
bool applyResponse(VocabularySubscription& item, const SubscriptionManager::Response& response,
                   const std::optional<fs::path>& file) {
    // All changes go to this copy, which replaces `item` at the very end, so a throw on the way
    // leaves the entry's earlier values standing.
    VocabularySubscription next = item;
    const auto oldHash = fileHash(file);
    bool changed = false;
    if (response.status == 304) {
        // A 304 brings no text, so the stored file has to be usable by itself. It is looked at
        // again here because it may have gone or changed since the request was sent.
        if (!oldHash || storedWords(file).empty()) throw SubscriptionError::empty();
        checkSum(item, oldHash);
        // A 304 without a usable tag keeps the earlier one, which still describes the stored text.
        if (const auto tag = storableTag(response.etag)) next.etag = tag;
    } else {
        if (!response.data) throw SubscriptionError::empty();
        const std::string& data = *response.data;
        if (data.size() > static_cast<size_t>(SubscriptionManager::maxBytes)) throw SubscriptionError::tooLarge();
        const auto newHash = PackageManager::sha256OfData(data);
        // Read as strictly as the tables will read the stored text, so the
        // count recorded is the count used.
        const auto words = isValidUTF8(data) ? VocabularyParser::parse(data) : std::vector<VocabularyEntry>();
        if (words.empty()) throw SubscriptionError::empty();
        // Checked before anything is written, so a download with the wrong checksum can't replace
        // the stored text.
        checkSum(item, newHash);

        // For identical bytes the write is skipped, and newEntries and recentWords go on
        // describing the last real change.
        if (oldHash != newHash) {
            std::unordered_set<std::string> known;
            // Has to run before the write below, since it reads the very file that is about to be
            // replaced.
            for (const auto& entry : storedWords(file)) known.insert(entry.text);
            std::vector<std::string> added;
            for (const auto& entry : words)
                if (!known.contains(entry.text)) added.push_back(entry.text);
            // There is no path when cacheURL refused the id; the throw ends up in lastError.
            if (!file) throw fs::filesystem_error("store subscription text", std::make_error_code(std::errc::invalid_argument));
            fs::create_directories(file->parent_path());
            writeFileAtomically(*file, data);
            // A first download has nothing to compare with, so it reports 0 new words instead of
            // the whole file. With "a" and "b" stored and "a", "b", "c" downloaded, newEntries is
            // 1 and recentWords holds "c".
            next.newEntries = known.empty() ? 0 : static_cast<int64_t>(added.size());
            if (known.empty()) added.clear();
            if (added.size() > maxRecentWords) added.resize(maxRecentWords);
            next.recentWords = std::move(added);
            changed = true;
        }
        next.entryCount = static_cast<int64_t>(words.size());
        // Unlike for a 304, a missing tag clears the old one, which belonged to the earlier reply.
        next.etag = storableTag(response.etag);
    }
    item = std::move(next);
    return changed;
}

} // namespace

// Without an interval an entry is never due by itself; with one, a never-checked entry is due at
// once. The limit is inclusive: at an interval of 3600 seconds, a check 3600 seconds ago is due
// and one 3599 seconds ago is not.
bool SubscriptionManager::isDue(const VocabularySubscription& item, Date now) {
    const auto interval = item.updateInterval().seconds();
    if (!interval) return false;
    if (!item.lastChecked) return true;
    return std::chrono::duration<double>(now - *item.lastChecked).count() >= *interval;
}

std::optional<SubscriptionManager::UpdateResult> SubscriptionManager::update(std::string_view id, bool force,
                                                                             Date now) const {
    const auto list = subscriptions();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
    if (found == list.end()) return std::nullopt;
    // Copied so that the entry read under the lock can be compared with what this download was
    // based on.
    const VocabularySubscription snapshot = *found;
    if (!force && !isDue(snapshot, now)) return UpdateResult{snapshot, false};

    const auto file = cacheURL(snapshot.id);
    std::error_code ignored;
    // The tag is sent only while the text file exists. Otherwise a 304 could answer for a text
    // that is no longer there, and the entry would never get it back.
    const bool stored = file && fs::exists(*file, ignored);
    Outcome outcome;
    std::optional<Date> remoteDate;
    try {
        auto response = refusingInsecureRedirects(
            [&] { return fetch(snapshot.url, stored ? snapshot.etag : std::nullopt); },
            [](const std::string& address) { return SubscriptionError::insecureRedirect("词库地址", address); });
        const int status = response.status;
        // 304 lies outside the 2xx range but is a good answer to a conditional request, so it must
        // be let through here.
        if (status != 304 && (status < 200 || status > 299)) throw SubscriptionError::http(status);
        outcome.response = std::move(response);
        const auto rawHost = ServiceRoots::host(ServiceRoots::codeHostingRaw());
        // The first test matters: two absent hosts would compare equal.
        if (snapshot.url.host() && snapshot.url.host() == rawHost) {
            try {
                remoteDate = fetchCommitDate(snapshot.url);
            } catch (const std::exception&) {
                // The commit date only refines remoteUpdated.
            }
        }
    } catch (const Interrupted&) {
        throw;  // the user stopped the check: nothing is recorded
    } catch (...) {
        // Kept instead of thrown, because the failure can be recorded only once the lock is held.
        outcome.failure = std::current_exception();
    }

    return withSubscriptionLock([&]() -> std::optional<UpdateResult> {
        auto current = subscriptions();
        const auto entry =
            std::find_if(current.begin(), current.end(), [&](const auto& item) { return item.id == snapshot.id; });
        if (entry == current.end()) return std::nullopt;
        // The address or checksum was edited during the download, so this result belongs to the
        // old values and is dropped.
        if (entry->url != snapshot.url || entry->expectedSHA256 != snapshot.expectedSHA256) return std::nullopt;
        // Another check finished first; its record stands and is what the caller gets.
        if (entry->lastChecked != snapshot.lastChecked) return UpdateResult{*entry, false};

        VocabularySubscription item = *entry;
        // Set for failures too, so a failing address waits out its interval before the next due
        // check.
        item.lastChecked = now;
        bool changed = false;
        try {
            if (outcome.failure) std::rethrow_exception(outcome.failure);
            changed = applyResponse(item, *outcome.response, file);
            // The commit date takes precedence over the reply's own date. With neither, the
            // earlier remoteUpdated stays.
            if (remoteDate) item.remoteUpdated = remoteDate;
            else if (outcome.response->lastModified) item.remoteUpdated = outcome.response->lastModified;
            item.lastError.reset();
        } catch (...) {
            item.lastError = describe(std::current_exception());
        }
        *entry = item;
        save(current);
        return UpdateResult{std::move(item), changed};
    });
}

SubscriptionManager::RefreshResult SubscriptionManager::refresh(RefreshMode mode, Date now, const CatalogSource& catalog,
                                                                CatalogStep catalogStep) const {
    const auto list = subscriptions();
    // Holds positions in `list`, a copy read once. update looks each entry up again by id, so it
    // sees the addresses that follow changes further down.
    std::vector<size_t> selection;
    for (size_t index = 0; index < list.size(); ++index)
        if (mode == RefreshMode::manual || isDue(list[index], now)) selection.push_back(index);
    // Never-checked entries first, then the longest unchecked; ties by age and
    // list position, so deferred entries lead the next run.
    std::stable_sort(selection.begin(), selection.end(), [&](size_t a, size_t b) {
        const auto& first = list[a];
        const auto& second = list[b];
        if (first.lastChecked != second.lastChecked)
            return !first.lastChecked || (second.lastChecked && *first.lastChecked < *second.lastChecked);
        return first.addedAt < second.addedAt;
    });
    // With 40 entries selected, 32 are checked now and deferredCount is 8.
    const size_t batchSize = std::min<size_t>(selection.size(), maxBatchSize);

    RefreshResult result;
    result.deferredCount = static_cast<int>(selection.size() - batchSize);
    if (batchSize == 0) return result;
    selection.resize(batchSize);

    const bool hasFeed =
        std::any_of(selection.begin(), selection.end(), [&](size_t index) { return list[index].feedID.has_value(); });
    if (catalogStep == CatalogStep::lookUp && (mode == RefreshMode::manual || hasFeed)) {
        std::optional<VocabularyCatalog> fetched;
        if (catalog) {
            fetched = catalog();
        } else {
            try {
                fetched = VocabularyCatalog::refresh(paths);
            } catch (const SubscriptionError& error) {
                // Told as it is: the user can do something about that one.
                if (error.kind() == SubscriptionError::Kind::insecureRedirect) result.catalogError = error.what();
            } catch (const std::exception&) {
            }
        }
        if (!fetched) {
            // The general text must not cover the more precise redirect message set above.
            if (!result.catalogError) result.catalogError = std::string(catalogFailure);
        } else {
            result.catalog = fetched;
            try {
                // Runs before the updates so that they download from the feeds' current addresses.
                // If it fails, the catalogue is still returned and the updates go ahead.
                follow(*fetched);
            } catch (const std::exception& error) {
                result.catalogError = error.what();
            }
        }
    }

    for (const size_t index : selection) {
        const std::string& id = list[index].id;
        const auto file = cacheURL(id);
        // Changes are found by comparing the file before and after, not from contentChanged, so a
        // text that was stored before update threw is still reported.
        const auto before = fileHash(file);
        try {
            const auto updated = update(id, mode == RefreshMode::manual, now);
            if (updated && updated->item.lastError) result.errors[id] = *updated->item.lastError;
        } catch (const Interrupted&) {
            // Leaves before checkedIDs is extended, so the interrupted entry isn't listed as
            // checked; an entry that fails otherwise is listed, with its error.
            break;  // the rest stay due for the next run
        } catch (const std::exception& error) {
            result.errors[id] = error.what();
        }
        result.checkedIDs.push_back(id);
        if (fileHash(file) != before) result.changedIDs.push_back(id);
    }
    return result;
}

bool SubscriptionManager::updateDue(Date now, const CatalogSource& catalog) const {
    return refresh(RefreshMode::due, now, catalog).changed();
}

} // namespace tovi
