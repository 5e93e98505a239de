/*
 * Fetches the vocabulary catalogue, keeps subscriptions to vocabularies, and installs or removes
 * dictionary packages. Slow work runs on worker threads with copies of the paths and registry, and
 * a continuation then brings the outcome into the model. A catalogue refresh and the adding or
 * checking of subscriptions keep each other out through subscriptionActivity_ and
 * catalogRefreshing_, while package jobs queue on packageWorker_. Adding or removing a
 * subscription starts a deploy at once; a package change only marks changes as pending.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/Attempt.h"
#include "TOVI_Settings/Model/Futures.h"

#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Unicode.h"

#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <set>

namespace tovi {

namespace {

constexpr const char* catalogFailure = "无法获取在线目录，显示的是缓存或内置版本";
constexpr size_t shownCheckFailures = 3;

// The search starts from the front after each removal, so a fragment formed by the joined ends
// goes too: taking "ab" from "aabb" leaves "ab" and then nothing. The fragment must not be empty,
// since an empty one is found forever.
std::string removingAll(std::string text, std::string_view fragment) {
    for (size_t at; (at = text.find(fragment)) != std::string::npos;) text.erase(at, fragment.size());
    return text;
}

// "已检查 n 个词库，m 个内容更新", then how many wait for the next check.
std::string checkNotice(const SubscriptionManager::RefreshResult& result) {
    std::string notice = "已检查 " + std::to_string(result.checkedIDs.size()) + " 个词库，" +
                         std::to_string(result.changedIDs.size()) + " 个内容更新";
    if (result.deferredCount < 1) return notice + "。";
    return notice + "；另有 " + std::to_string(result.deferredCount) + " 个将在下次检查。";
}

// The first failures by subscription id, each as id + "：" + text, joined by "；".
std::string checkFailures(const std::map<std::string, std::string>& errors) {
    std::string text;
    size_t shown = 0;
    for (const auto& [id, failure] : errors) {  // a map keeps its ids sorted
        // The count is compared before it rises: with five failures the values 0, 1 and 2 add an
        // entry, and 3 ends the loop.
        if (shown++ == shownCheckFailures) break;
        if (!text.empty()) text += "；";
        text += id + "：" + failure;
    }
    return text;
}

} // namespace

// Changes a copy of the map and assigns it whole, so that the change is announced. No text removes
// the entry, and the presence of an entry is what install takes to mean that the package is busy.
void SettingsModel::setPackageActivity(const std::string& packageID, std::optional<std::string> text) {
    auto activity = packageActivity_;
    if (text) activity[packageID] = std::move(*text);
    else activity.erase(packageID);
    assign(packageActivity_, std::move(activity), &SettingsModel::packageActivityChanged);
}

void SettingsModel::setSubscriptionActivity(std::optional<std::string> activity) {
    assign(subscriptionActivity_, std::move(activity), &SettingsModel::subscriptionActivityChanged);
}

void SettingsModel::setSubscriptionNotice(std::optional<std::string> notice) {
    assign(subscriptionNotice_, std::move(notice), &SettingsModel::subscriptionNoticeChanged);
}

void SettingsModel::setVocabularyCatalog(std::optional<VocabularyCatalog> catalog) {
    assign(vocabularyCatalog_, std::move(catalog), &SettingsModel::vocabularyCatalogChanged);
}

void SettingsModel::setCatalogRefreshing(bool refreshing) {
    assign(catalogRefreshing_, refreshing, &SettingsModel::catalogRefreshingChanged);
}

void SettingsModel::setCatalogError(std::optional<std::string> error) {
    assign(catalogError_, std::move(error), &SettingsModel::catalogErrorChanged);
}

// Takes the last word of the VERSION file and strips the archive's prefix and suffix. Without a
// shared folder or a readable file there is no version.
std::optional<std::string> SettingsModel::baseDictionaryVersion() const {
    if (!paths_.sharedDataDir) return std::nullopt;
    const auto text = readFileIfPresent(*paths_.sharedDataDir / "tovi/VERSION");
    if (!text) return std::nullopt;
    std::string last;
    // For "a rime-ice-X-full.zip" the first pass takes "a" and the second the rest, which is then
    // cut down to "X". Doubled spaces give empty pieces, which are skipped. Only spaces separate
    // words, so a final line break stays in the last one until the trim below.
    for (size_t start = 0; start <= text->size();) {
        const size_t end = std::min(text->find(' ', start), text->size());
        if (end > start) last = text->substr(start, end - start);
        start = end + 1;
    }
    last = removingAll(removingAll(std::move(last), "rime-ice-"), "-full.zip");
    return std::string(trimmingWhitespace(last));
}

// Shows the catalogue that can be had locally first, then fetches the online one. An unforced call
// fetches only if no earlier fetch was begun or brought in by a subscription check; force skips
// that test but not the one for running work.
QFuture<void> SettingsModel::loadVocabularyCatalog(bool force) {
    if (!vocabularyCatalog_) setVocabularyCatalog(VocabularyCatalog::load(paths_));
    if (catalogRefreshing_ || subscriptionActivity_) return QtFuture::makeReadyFuture();
    if (!force && catalogRefreshed_) return QtFuture::makeReadyFuture();
    // Without a site there is nothing to fetch, and no failure to report.
    if (!VocabularyCatalog::remoteURL()) return QtFuture::makeReadyFuture();
    // Set when the fetch starts, not when it succeeds, so a failed fetch isn't repeated each time
    // an unforced call comes in.
    catalogRefreshed_ = true;
    setCatalogRefreshing(true);

    struct Refreshed {
        VocabularyCatalog catalog;
        bool moved;  // subscriptions now follow other addresses of their feeds
    };
    const QFuture<Attempt<Refreshed>> refreshed = QtConcurrent::run([paths = paths_] {
        return attempt([&] {
            VocabularyCatalog catalog = VocabularyCatalog::refresh(paths);
            bool moved = false;
            // Has its own handler so that trouble with the subscriptions can't turn a catalogue
            // that was fetched well into a failed refresh.
            try {
                moved = !SubscriptionManager(paths).follow(catalog).empty();
            } catch (const std::exception&) {
                // The subscriptions keep their addresses until the next refresh.
            }
            return Refreshed{std::move(catalog), moved};
        });
    });
    auto done = startedPromise();
    whenFinished(refreshed, this, [this, refreshed, done] {
        const auto outcome = refreshed.result();
        if (outcome.value) {
            setVocabularyCatalog(outcome.value->catalog);
            setCatalogError(std::nullopt);
            // Only subscriptions that changed address alter stored data; the catalogue itself has
            // its own signal.
            if (outcome.value->moved) setRevision(revision_ + 1);
        } else {
            setCatalogError(catalogFailure);
        }
        // Needed after success and failure alike: left set, the flag would turn away later
        // refreshes and subscription work.
        setCatalogRefreshing(false);
        done->finish();
    });
    return done->future();
}

bool SettingsModel::canAddSubscription() const {
    const auto count = static_cast<int>(SubscriptionManager(paths_).subscriptions().size());
    // The limit itself is not exceeded: with the count equal to maxSubscriptions the answer is
    // already no.
    return count < SubscriptionManager::maxSubscriptions && !subscriptionActivity_ && !catalogRefreshing_;
}

QFuture<bool> SettingsModel::addSubscription(std::string url, std::optional<std::string> name,
                                             std::optional<VocabularyCatalog::Feed> feed) {
    // readyToWrite stands last because it may wait for the takeover backup and set an error,
    // neither of which is wanted when running work turns the call away anyway.
    if (subscriptionActivity_ || catalogRefreshing_ || !readyToWrite()) return QtFuture::makeReadyFuture(false);
    setSubscriptionActivity("正在下载…");
    setSubscriptionNotice(std::nullopt);
    std::set<std::string> existing;
    // Noted before the download, since afterwards a new subscription could no longer be told from
    // one that was there already.
    for (const auto& subscription : SubscriptionManager(paths_).subscriptions()) existing.insert(subscription.id);

    const QFuture<Attempt<VocabularySubscription>> added =
        QtConcurrent::run([paths = paths_, url = std::move(url), name = std::move(name), feed = std::move(feed)] {
            return attempt([&] { return SubscriptionManager(paths).add(url, name, feed); });
        });
    auto done = startedPromise<bool>();
    // The common end for both kinds of failure: an exception from the worker, and a subscription
    // that came back with an error recorded in it. Clearing the activity lets the next
    // subscription job start.
    const auto fail = [this, done](const std::string& description) {
        setLastError("订阅失败：" + description);
        setSubscriptionActivity(std::nullopt);
        setRevision(revision_ + 1);
        done->addResult(false);
        done->finish();
    };
    whenFinished(added, this, [this, added, existing, done, fail] {
        const auto outcome = added.result();
        if (!outcome.value) return fail(outcome.error);
        const VocabularySubscription& subscription = *outcome.value;
        // A returned subscription doesn't yet mean success: one that carries an error is reported
        // as a failure.
        if (subscription.lastError) {
            // Only a subscription this call made is taken back; an earlier one stays.
            if (!existing.contains(subscription.id)) {
                try {
                    SubscriptionManager(paths_).remove(subscription.id);
                } catch (const std::exception&) {
                }
            }
            return fail(*subscription.lastError);
        }
        clearErrorAfterWrite();
        // The activity stays set during the deploy, so a further add or check is refused until it
        // ends. The future then yields true, as the subscription itself was added.
        whenFinished(deploy(false), this, [this, done] {
            setSubscriptionActivity(std::nullopt);
            setRevision(revision_ + 1);
            done->addResult(true);
            done->finish();
        });
    });
    return done->future();
}

QFuture<void> SettingsModel::refreshSubscriptions() {
    if (subscriptionActivity_ || catalogRefreshing_ || !readyToWrite()) return QtFuture::makeReadyFuture();
    setSubscriptionActivity("正在检查更新…");

    // The time is taken before the worker starts, so the worker needs nothing from the model.
    const QFuture<SubscriptionManager::RefreshResult> checked = QtConcurrent::run(
        [paths = paths_, now = clock()] { return SubscriptionManager(paths).refresh(SubscriptionManager::RefreshMode::manual, now); });
    auto done = startedPromise();
    whenFinished(checked, this, [this, checked, done] {
        const auto result = checked.result();
        if (result.catalog) {
            setVocabularyCatalog(result.catalog);
            // The check has brought the catalogue along, so a later unforced loadVocabularyCatalog
            // has no need to fetch it again.
            catalogRefreshed_ = true;
        }
        // Without a site the check has no catalogue to fetch: that is no failure.
        const bool catalogFailed = result.catalogError && VocabularyCatalog::remoteURL();
        setCatalogError(catalogFailed ? std::optional<std::string>(catalogFailure) : std::nullopt);
        // A check without errors clears the last error; otherwise a failure from an earlier check
        // would stay on display.
        setLastError(result.errors.empty() ? std::nullopt
                                           : std::optional<std::string>("词库检查失败：" + checkFailures(result.errors)));
        setSubscriptionNotice(checkNotice(result));
        // The first step of the revision shows the result of the check right away; finish makes a
        // second one after the deploy.
        setRevision(revision_ + 1);
        const auto finish = [this, done] {
            setSubscriptionActivity(std::nullopt);
            setRevision(revision_ + 1);
            done->finish();
        };
        // Unchanged vocabularies need no rebuild, so without changes the activity ends here and no
        // deploy is started.
        if (result.changed()) whenFinished(deploy(false), this, finish);
        else finish();
    });
    return done->future();
}

void SettingsModel::setSubscriptionInterval(const std::string& id, VocabularySubscription::UpdateInterval interval) {
    // The revision moves on refusal too, so whatever follows it reads the stored interval again,
    // not one that was never written.
    if (!readyToWrite()) return setRevision(revision_ + 1);
    try {
        SubscriptionManager(paths_).setInterval(id, interval);
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
}

QFuture<void> SettingsModel::removeSubscription(const std::string& id) {
    if (!readyToWrite()) {
        setRevision(revision_ + 1);
        return QtFuture::makeReadyFuture();
    }
    try {
        SubscriptionManager(paths_).remove(id);
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
    // The tables are rebuilt whatever the removal gave.
    return deploy(false);
}

QFuture<void> SettingsModel::install(const DictionaryPackage& package) {
    // Copied because the callbacks below run after this call has returned, when the package
    // reference may no longer hold.
    const std::string id = package.id;
    // A second install of a package while one runs would race it over the same files.
    if (packageActivity_.contains(id) || !readyToWrite()) return QtFuture::makeReadyFuture();
    setPackageActivity(id, "准备下载…");

    // Texts travel as queued calls, so they apply in the order reported; one
    // that arrives after its install ended finds no entry and is dropped.
    QPointer<SettingsModel> model(this);
    const auto progress = [model, id](const std::string& text) {
        if (!model) return;
        QMetaObject::invokeMethod(
            model.data(),
            [model, id, text] {
                if (model && model->packageActivity_.contains(id)) model->setPackageActivity(id, text);
            },
            Qt::QueuedConnection);
    };
    // Uses the same worker as the removals, which is what lets installReplacing rely on their
    // order. The bool carries no information: an Attempt needs some value to show success.
    const QFuture<Attempt<bool>> installed =
        QtConcurrent::run(&packageWorker_, [paths = paths_, registry = registry_, id, progress] {
            return attempt([&] {
                PackageManager(paths, registry).install(id, progress);
                return true;
            });
        });
    auto done = startedPromise();
    whenFinished(installed, this, [this, installed, id, title = package.title, done] {
        const auto outcome = installed.result();
        // Removed whatever the outcome, which frees the package for another install and makes late
        // progress texts find no entry.
        setPackageActivity(id, std::nullopt);
        if (outcome.value) setHasPendingChanges(true);
        else setLastError(title + "：" + outcome.error);
        setRevision(revision_ + 1);
        done->finish();
    });
    return done->future();
}

// Removes the installed packages that conflict with this one, then installs it. Conflicts that
// aren't installed are passed over, and a package that lists none is simply installed. The
// returned future is that of the install; the removals report through the model.
QFuture<void> SettingsModel::installReplacing(const DictionaryPackage& package) {
    if (!readyToWrite()) return QtFuture::makeReadyFuture();
    const PackageManager packages(paths_, registry_);
    // Queued on the package worker before the install, so they run first.
    for (const std::string& conflict : package.conflicts.value_or(std::vector<std::string>{}))
        if (packages.installed(conflict)) removePackage(conflict);
    return install(package);
}

QFuture<void> SettingsModel::uninstall(const DictionaryPackage& package) {
    if (!readyToWrite()) return QtFuture::makeReadyFuture();
    // No grammar setting may go on naming a model that is about to vanish.
    const auto& file = package.source.filename;
    if (package.kind == DictionaryPackage::Kind::model && file && file->ends_with(".gram")) {
        try {
            // The settings name a model without its ending: ".gram" has 5 characters, so "x.gram"
            // is looked up as "x".
            store_.disableLanguageModelReferences(file->substr(0, file->size() - 5));
        } catch (const std::exception& error) {
            setLastError(userFacingDescription(error));
            setRevision(revision_ + 1);
            // If the settings can't be changed the package stays installed, so that they go on
            // naming a model that exists.
            return QtFuture::makeReadyFuture();
        }
    }
    return removePackage(package.id);
}

// Shared by uninstall and installReplacing. It doesn't ask readyToWrite itself, so a caller must
// have done so. A success marks changes as pending but starts no deploy.
QFuture<void> SettingsModel::removePackage(const std::string& id) {
    const QFuture<Attempt<bool>> removed =
        QtConcurrent::run(&packageWorker_, [paths = paths_, registry = registry_, id] {
            return attempt([&] {
                PackageManager(paths, registry).uninstall(id);
                return true;
            });
        });
    auto done = startedPromise();
    whenFinished(removed, this, [this, removed, done] {
        const auto outcome = removed.result();
        if (outcome.value) {
            setHasPendingChanges(true);
            clearErrorAfterWrite();
        } else {
            setLastError(outcome.error);
        }
        setRevision(revision_ + 1);
        done->finish();
    });
    return done->future();
}

// Puts the schema first and keeps the others in their order: with a, b, c pending, choosing c
// gives c, a, b. A schema that wasn't pending is added in front, and one that was isn't listed
// twice.
void SettingsModel::makePrimary(const std::string& schemaID) {
    std::vector<std::string> schemas{schemaID};
    for (std::string& id : store_.pendingSchemas())
        if (id != schemaID) schemas.push_back(std::move(id));
    setEnabledSchemas(schemas);
}

} // namespace tovi
