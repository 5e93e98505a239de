#pragma once

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Support/Error.h"
#include "TOVICore/Support/FileLock.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Vocabulary/VocabularyCatalog.h"
#include "TOVICore/Vocabulary/VocabularyParser.h"
#include "TOVICore/Vocabulary/VocabularySubscription.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Failures of the vocabulary subscriptions; the description is shown to the user
// and recorded in a subscription's lastError.
class SubscriptionError : public Error {
public:
    enum class Kind {
        http, limitReached, invalidURL, tooLarge, empty, checksum, unreadableList, insecureRedirect, network, notAFile,
    };

    static SubscriptionError http(int status);
    static SubscriptionError limitReached(int limit);
    static SubscriptionError invalidURL();
    // Of the same kind: an address with spaces (a local file's, as a file
    // manager shows it), and how to write it.
    static SubscriptionError spacesInURL(const std::string& encoded);
    static SubscriptionError tooLarge();
    static SubscriptionError empty();
    static SubscriptionError checksum();
    // The list file exists but can't be read back as a list.
    static SubscriptionError unreadableList(const std::filesystem::path& file);
    // What was asked for over https ("词库地址", "词库目录的地址") was redirected to
    // the plain-http address, which was not followed.
    static SubscriptionError insecureRedirect(std::string_view what, const std::string& address);
    // The transfer failed on the way (no connection, a time-out); libcurl's
    // words follow in brackets for whoever looks further.
    static SubscriptionError network(const std::string& detail);
    // A local address that names a folder, a device or a pipe.
    static SubscriptionError notAFile(const std::filesystem::path& path);

    Kind kind() const { return kind_; }
    // The HTTP status of `http`, the limit of `limitReached`.
    std::optional<int> number() const { return number_; }

private:
    SubscriptionError(Kind kind, std::optional<int> number, std::string description);

    Kind kind_;
    std::optional<int> number_;
};

// The followed vocabulary files of one workspace ("tovi/subscriptions.json" and
// one text file each in "tovi/subscriptions/"), and the RIME tables generated
// from them and the shipped technical vocabulary, mounted into the schemas.
// A plain value: all state lives in the workspace's files.
class SubscriptionManager {
public:
    struct Response {
        std::optional<std::string> data;  // absent for 304
        std::optional<std::string> etag;
        std::optional<Date> lastModified;
        int status = 0;  // 200 for a local file; 0 when not an HTTP response
    };
    // Downloads one subscription file, sending the stored entity tag back.
    using Fetch = std::function<Response(const Url& url, const std::optional<std::string>& etag)>;
    // The date the source file last changed, when the host can tell.
    using FetchCommitDate = std::function<std::optional<Date>(const Url& url)>;

    static constexpr int64_t maxBytes = 20 * 1024 * 1024;
    static constexpr int maxSubscriptions = 32;
    static constexpr int maxBatchSize = 32;
    static constexpr std::string_view tableName = "tovi_online";
    static constexpr double automaticInterval = 43200;
    static constexpr int maxRequestsPerRefresh = 65;

    // Without a download function the manager uses liveFetch.
    explicit SubscriptionManager(TOVIPaths paths, Fetch fetch = nullptr);

    TOVIPaths paths;
    Fetch fetch;
    FetchCommitDate fetchCommitDate;

    // A conditional GET (30 s time-out, the tag sent as "If-None-Match") that
    // refuses a body over maxBytes, announced or counted, with
    // SubscriptionError::tooLarge; a "file:" address reads the local file.
    // Any status is returned; transport and file errors pass through.
    static Response liveFetch(const Url& url, const std::optional<std::string>& etag);
    // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"); nothing for other forms.
    static std::optional<Date> httpDate(std::string_view text);
    // For a file on the code-hosting service's raw-content host, the committer
    // date of its newest commit on that reference; nothing for other addresses
    // and unusable replies. Throws transport and JSON errors.
    static std::optional<Date> githubCommitDate(const Url& url);

    struct UpdateResult {
        VocabularySubscription item;
        bool contentChanged = false;  // new text was downloaded and stored
    };

    // `due` checks the subscriptions whose interval has passed; `manual` checks
    // every one, ignoring intervals.
    enum class RefreshMode { due, manual };

    struct RefreshResult {
        std::vector<std::string> checkedIDs;  // in the order they were updated
        std::vector<std::string> changedIDs;  // whose text file changed
        int deferredCount = 0;                // due but left for the next run
        std::optional<VocabularyCatalog> catalog;
        std::optional<std::string> catalogError;
        std::map<std::string, std::string> errors;  // id to failure text

        bool changed() const { return !changedIDs.empty(); }
    };

    // Gives the current catalogue, or nothing when it can't be had.
    using CatalogSource = std::function<std::optional<VocabularyCatalog>()>;
    // Whether a refresh looks the catalogue up (through its source, else by
    // downloading the published one) or leaves it alone.
    enum class CatalogStep { lookUp, skip };

    static constexpr std::string_view catalogFailure = "无法刷新词库目录，继续使用现有词库地址";

    // Checks one subscription: when due (or forced), downloads it conditionally
    // outside the list lock, then records the outcome under the lock unless the
    // entry was edited or checked meanwhile. Download and validation failures
    // end up in lastError; only lock and save failures throw. Nothing when no
    // subscription has the id.
    std::optional<UpdateResult> update(std::string_view id, bool force, Date now) const;

    // Updates at most maxBatchSize subscriptions, the longest unchecked first,
    // after refreshing the catalogue and following it (always in `manual` mode,
    // in `due` mode when a catalogue feed is in the batch) unless the step is
    // skipped. Without a catalogue source the published catalogue is
    // downloaded. Never throws.
    RefreshResult refresh(RefreshMode mode, Date now, const CatalogSource& catalog = nullptr,
                          CatalogStep catalogStep = CatalogStep::lookUp) const;
    // A `due` refresh; true when any text file changed.
    bool updateDue(Date now, const CatalogSource& catalog = nullptr) const;

    // The address a user typed or pasted: trimmed, a code-hosting file page
    // turned into its raw file; nothing unless it is an http, https or file URL.
    static std::optional<Url> normalize(std::string_view text);
    // Subscribes to an address (optionally as a catalogue feed) and downloads it
    // at once; an address already subscribed gives that subscription unchanged.
    // Throws SubscriptionError::invalidURL, limitReached, and lock, save and
    // download-recording failures; a failed download only sets lastError.
    VocabularySubscription add(std::string_view url, const std::optional<std::string>& name = std::nullopt,
                               const std::optional<VocabularyCatalog::Feed>& feed = std::nullopt) const;
    // Drops the subscription and deletes its text file. An unknown id changes
    // nothing and is no error.
    void remove(std::string_view id) const;
    // Stores the interval explicitly; an unknown id is ignored.
    void setInterval(std::string_view id, VocabularySubscription::UpdateInterval interval) const;
    // Links subscriptions to the catalogue feeds that serve their file and moves
    // linked ones to their feed's current address and checksum. Gives the ids
    // whose address or checksum changed.
    std::vector<std::string> follow(const VocabularyCatalog& catalog) const;

    // The list; a missing, unreadable or undecodable file reads as empty.
    std::vector<VocabularySubscription> subscriptions() const;
    // "tovi/subscriptions.json".
    std::filesystem::path listURL() const { return paths.toviDir() / "subscriptions.json"; }
    // Whether a list file exists that can't be read back as a list (a hand edit
    // gone wrong): it reads as empty, and nothing is saved over it.
    bool hasUnreadableList() const;
    // Replaces the list file atomically. Throws SubscriptionError::unreadableList,
    // leaving the file as it is, when hasUnreadableList(); file-system and
    // encoding errors. Call it inside withSubscriptionLock.
    void save(const std::vector<VocabularySubscription>& list) const;
    // "tovi/subscriptions/" + id + ".txt". An id that the list names is used as
    // a file name, so only ids made of lower-case letters and digits (any
    // script), as adding forms them, have a text file; others give nothing.
    std::optional<std::filesystem::path> cacheURL(std::string_view id) const;
    // Holds the subscription texts, the cached catalogue and the table fingerprint.
    std::filesystem::path subscriptionsDir() const { return paths.toviDir() / "subscriptions"; }

    // Brings the generated tables, their mounts and the fingerprint in line with
    // the subscriptions and the technical vocabulary; true when it rebuilt.
    bool ensureTables() const;
    // Writes the three tables and mounts them into (or unmounts them from) the
    // given schemas; gives the number of distinct words.
    int rebuild(const std::vector<std::string>& schemas) const;
    // Words of the technical vocabulary, then of each subscription in list
    // order, duplicates included.
    std::vector<VocabularyEntry> allEntries() const;
    // Which inputs the tables are built from; compared with the stored one.
    std::string tableSignature(const std::vector<std::string>& schemas,
                               const std::vector<VocabularySubscription>& items) const;
    // "tovi_online.txt", "tovi_online_flypy.txt", "tovi_online_ziranma.txt".
    static std::string tableFileName(std::optional<DoublePinyin> layout);

    // Whether a schema can load one of the tables.
    static bool canMount(std::string_view schemaID);
    // The schemas to mount into: the pending schema list, else that of the
    // user's or the shipped "default.yaml".
    std::vector<std::string> mountSchemas() const;
    // Those of them whose generated layer a rebuild writes the mount into:
    // the ones that exist and can load a table.
    std::vector<std::string> schemasTakingTheTables() const;
    // Edits of a schema's generated patch entries: load the table as an extra
    // table translator "tovi_online", or drop that translator again.
    static void mountTable(ConfigValue::Map& entries, std::string_view tableFileName, int quality);
    static void unmountTable(ConfigValue::Map& entries);

private:
    friend struct SubscriptionManagerTestAccess;

    // Every read-modify-write of the list runs inside the cross-process list
    // lock "tovi/.subscriptions.lock", which waits for other holders and throws
    // std::system_error. Nested calls deadlock.
    template <typename Body>
    decltype(auto) withSubscriptionLock(Body&& body) const {
        const FileLock lock(paths.toviDir() / ".subscriptions.lock");
        return body();
    }

    static bool isDue(const VocabularySubscription& item, Date now);

    std::filesystem::path signatureURL() const { return subscriptionsDir() / ".signature"; }
    std::optional<std::filesystem::path> technicalVocabularyURL() const;
    // The technical vocabulary, then each subscription's text, in list order.
    std::vector<std::filesystem::path> vocabularyFiles() const;
    int subscriptionQuality() const;
};

} // namespace tovi
