#pragma once

#include "TOVI_Settings/Model/Attempt.h"
#include "TOVI_Settings/Model/DeployService.h"

#include "TOVICore/Features/ActivityReport.h"
#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/Maintenance/AppUpdateState.h"
#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Packages/DictionaryPackage.h"
#include "TOVICore/Packages/DictionaryRegistry.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Vocabulary/VocabularyCatalog.h"
#include "TOVICore/Vocabulary/VocabularySubscription.h"
#include "TOVICore/Workspace/AppRecommendations.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/ThemeImportPlan.h"
#include "TOVICore/Workspace/ThemePackage.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVIPanel/PanelTheme.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovi {

// The settings application's one model, made once at start-up and used on the
// main thread only. It holds the state every pane reads, counts the changes
// that await a deploy and deploys them 0.6 s after the last one, one deploy at a
// time, driving the deploy state, stage text and progress the window shows.
// Every observed property p has p(), a signal pChanged() emitted only when the
// value really changes, and setP() where others may set it.
class SettingsModel : public QObject {
    Q_OBJECT

public:
    struct DeployState {
        enum class Kind { idle, deploying, succeeded, failed };
        Kind kind = Kind::idle;
        Date date{};          // succeeded: when the run finished
        std::string message;  // failed: the text shown to the user
        // succeeded: the input method that loads the change when it next
        // starts, as DeployService::Outcome tells
        std::string loadsAtNextStart;
        bool synced = false;  // succeeded: the run was a sync of the user dictionaries

        static DeployState idle() { return {}; }
        static DeployState deploying() { return {Kind::deploying, {}, {}, {}, false}; }
        static DeployState succeeded(Date date, std::string loadsAtNextStart = {}) {
            return {Kind::succeeded, date, {}, std::move(loadsAtNextStart), false};
        }
        static DeployState failed(std::string message) { return {Kind::failed, {}, std::move(message), {}, false}; }
        // The end of a run with this outcome.
        static DeployState finished(const DeployService::Outcome& outcome, Date date);
        bool operator==(const DeployState& other) const;
    };

    // The phase of the installed-application scan.
    struct AppScanPhase {
        enum class Kind { idle, scanning, review, applied };
        Kind kind = Kind::idle;
        double fraction = 0;              // scanning: share of the bundles examined
        std::string name;                 // scanning: the application examined last
        std::optional<std::string> path;  // scanning: its bundle's path
        int count = 0;                    // applied: the number of suggestions selected

        static AppScanPhase idle() { return {}; }
        static AppScanPhase scanning(double fraction, std::string name, std::optional<std::string> path) {
            return {Kind::scanning, fraction, std::move(name), std::move(path), 0};
        }
        static AppScanPhase review() { return {Kind::review, 0, {}, std::nullopt, 0}; }
        static AppScanPhase applied(int count) { return {Kind::applied, 0, {}, std::nullopt, count}; }
        bool operator==(const AppScanPhase& other) const;
    };

    // Loads the workspace and, when it holds undeployed changes, schedules an
    // automatic deploy.
    explicit SettingsModel(QObject* parent = nullptr);
    ~SettingsModel() override;

    const TOVIPaths& paths() const { return paths_; }
    const SettingsStore& store() const { return store_; }
    // The store for the panes' reads: each built configuration and generated
    // layer is read once until the revision moves (every write attempt and
    // every deploy moves it), however many rows and panes read it.
    const SettingsStore& reader() const;
    const SettingCatalog& catalog() const { return store_.catalog(); }
    const DictionaryRegistry& registry() const { return registry_; }
    const DeployService& deployer() const { return deployer_; }
    DeployService& deployer() { return deployer_; }
    const UsageStatsStore& statsStore() const { return statsStore_; }
    const AppVersion& currentVersion() const { return currentVersion_; }
    bool isDistributionBuild() const { return isDistributionBuild_; }

    // The pause between the last change and its automatic deploy.
    std::chrono::milliseconds autoDeployDelay = std::chrono::milliseconds(600);
    // How long the full progress bar stays after a successful deploy.
    std::chrono::milliseconds progressClearDelay = std::chrono::milliseconds(450);

    // Refresh token of the panes: moves after every write attempt and every deploy.
    int revision() const { return revision_; }
    void setRevision(int revision);
    bool hasPendingChanges() const { return hasPendingChanges_; }
    // Setting true, even when already true, counts a change and restarts the
    // wait for the automatic deploy.
    void setHasPendingChanges(bool pending);
    const DeployState& deployState() const { return deployState_; }
    void setDeployState(DeployState state);
    // From 0 to 1; nothing hides the progress bar.
    std::optional<double> deployProgress() const { return deployProgress_; }
    void setDeployProgress(std::optional<double> progress);
    const std::string& deployStage() const { return deployStage_; }
    void setDeployStage(std::string stage);
    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error);
    bool justImported() const { return justImported_; }
    void setJustImported(bool imported);

    // The phrase table in use and its phrases are read when first asked for
    // (finding the table parses every built schema), or by readPhrasesOnce().
    const CustomPhrases& phrases() const {
        readPhrasesOnce();
        return phrases_;
    }
    bool phrasesDirty() const { return phrasesDirty_; }
    const PhraseTable& phraseTable() const {
        readPhrasesOnce();
        return phraseTable_;
    }
    const std::optional<std::string>& phraseNotice() const {
        readPhrasesOnce();
        return phraseNotice_;
    }
    // Whether the notice tells of a table file that couldn't be read.
    bool phraseNoticeIsWarning() const {
        readPhrasesOnce();
        return phraseNoticeIsWarning_;
    }
    // Reads the phrase table in use (the first a schema uses, else
    // "custom_phrase" without schemas) and its file as loadPhrases() does, but
    // without signals; only the first call reads.
    void readPhrasesOnce() const;
    const std::map<std::string, std::string>& packageActivity() const { return packageActivity_; }
    const std::optional<std::string>& subscriptionActivity() const { return subscriptionActivity_; }
    const std::optional<std::string>& subscriptionNotice() const { return subscriptionNotice_; }
    const AppScanPhase& appScanPhase() const { return appScanPhase_; }
    const std::vector<AppRecommendations::Suggestion>& appSuggestions() const { return appSuggestions_; }
    const std::vector<ThemePackage::Decoded>& themeImports() const { return themeImports_; }
    const std::optional<std::string>& themeImportError() const { return themeImportError_; }
    const std::optional<std::string>& themeNotice() const { return themeNotice_; }
    const std::optional<VocabularyCatalog>& vocabularyCatalog() const { return vocabularyCatalog_; }
    bool catalogRefreshing() const { return catalogRefreshing_; }
    const std::optional<std::string>& catalogError() const { return catalogError_; }
    int statsRevision() const { return statsRevision_; }
    const std::optional<std::string>& backupActivity() const { return backupActivity_; }
    const std::optional<std::string>& backupNotice() const { return backupNotice_; }
    const AppUpdateState& updateState() const { return updateState_; }
    bool updateChecking() const { return updateChecking_; }
    std::optional<double> updateProgress() const { return updateProgress_; }
    const std::optional<std::string>& updateNotice() const { return updateNotice_; }

    // Change events since start-up and nested pauses of automatic deploys; read-only.
    int changeCount() const { return changeCount_; }
    int autoDeployPauses() const { return autoDeployPauses_; }

    // Whether the input method bundle is found; looked up on every call.
    bool isInstalled() const;

    // A desktop frontend's RIME folder that the programs have not written into
    // yet is backed up once, on a worker as the model starts, so that nothing
    // the app writes can come before the backup; backupNotice then says where
    // the archive went. Whether a write into the workspace may go ahead: waits
    // for that backup while it still runs and, when it failed, takes it again
    // here. A failure goes to lastError, and the caller must not write.
    bool readyToWrite();

    // Queues one deploy behind any queued or running one; the future finishes
    // when this run has ended. An automatic run with nothing pending does nothing.
    QFuture<void> deploy(bool automatic);
    // Pauses nest; manual deploys ignore them.
    void pauseAutoDeploy();
    void resumeAutoDeploy();
    void dismissError();

    // Catalogue settings, the colour scheme and the schema list
    // (SettingsModelSettings.cpp). Each write that succeeds is a pending change;
    // a failure goes to lastError; revision moves either way.
    void set(const ConfigValue& value, const SettingCatalog::Setting& setting);
    // Writes each value to its setting, in order, going on past a failure.
    // Unlike set(), a success doesn't clear an error of the same batch: when
    // something wasn't written, lastError counts what was and what wasn't and
    // names each failed setting with its error, until the user dismisses it.
    // Gives the number of values written.
    int setAll(const std::vector<std::pair<ConfigValue, SettingCatalog::Setting>>& changes);
    void reset(const SettingCatalog::Setting& setting);
    void setEnabledSchemas(const std::vector<std::string>& schemaIDs);
    // The schema ids the folder's next build takes, read afresh: the store's
    // pending list; in a frontend's folder not taken over yet (or whose
    // takeover failed), the list of its own that the takeover keeps, when it
    // has one. What the panes that show the enabled schemas count.
    std::vector<std::string> schemasToBuild() const;
    // Writes the theme's colours as the user scheme "tovi_custom" and selects it
    // for the light and the dark appearance.
    void customizeScheme(const PanelTheme& theme);
    // (name, title) of each switch of the main schema as deployed: the next
    // deploy's main schema, else (not built yet, or its deploy failed) the one
    // deployed last; read through reader().
    std::vector<std::pair<std::string, std::string>> availableSwitches() const;
    // The language models ("name.gram") of both data directories, sorted.
    std::vector<std::string> gramModels() const;
    // The desktop's RIME frontend as last detected: which framework, whether
    // it runs and has its RIME engine enabled. Nothing until the first
    // detection, started with the model, has ended.
    const std::optional<FrontendStatus>& frontendStatus() const { return frontendStatus_; }
    // A status set here wins over what a detection running meanwhile finds.
    void setFrontendStatus(std::optional<FrontendStatus> status);
    // Detects it again on a worker thread, as detection asks the frameworks
    // over D-Bus; a call while one runs is answered by one more detection
    // after it.
    void refreshFrontendStatus();
    // The detection, replaceable by tests.
    std::function<FrontendStatus()> detectFrontend = [] { return FrontendStatus::detect(); };
    // Loads the feature flags, changes them and, when that changed anything,
    // saves them and announces it; no deploy follows.
    // A change of the default script or punctuation is also written as the
    // starting state of every pending schema's switch, for the desktop's RIME
    // frontend, and deployed.
    void updateFeatures(std::function<void(TOVIFeatures&)> change);
    void setUsageStats(bool enabled);

    // Application updates (SettingsModelUpdates.cpp).
    // Reloads the update state; a distribution build with automatic checks on
    // checks when a day has passed since the last check.
    QFuture<void> refreshUpdates();
    // A second check while one runs is dropped; only user-initiated checks
    // report in updateNotice.
    QFuture<void> checkForUpdates(bool userInitiated);
    void skipUpdate();
    // Downloads, verifies and opens the installer of the release on offer.
    QFuture<void> installUpdate();
    void setAutoUpdate(bool enabled);
    void setReceiveBeta(bool enabled);
    // Test seams: the flow of a distribution build, which needs a signature
    // this platform never has, and the clock the daily check reads.
    void setDistributionBuildForTesting(bool distribution) { isDistributionBuild_ = distribution; }
    std::function<Date()> clock = [] { return std::chrono::system_clock::now(); };

    // Per-application options and the smart setup (SettingsModelApps.cpp).
    void setAppOption(const SettingsStore::AppOption& option);
    void removeAppOption(const std::string& bundleID);
    // Scans the installed applications into suggestions; returns at once while
    // a scan runs.
    QFuture<void> scanInstalledApps();
    // Writes the selected suggestions and ends the review.
    void applyAppSuggestions();
    void toggleAppSuggestion(const std::string& bundleID);
    void setAppSuggestionMode(const std::string& bundleID, SettingsStore::AppOption::InitialMode mode);
    void setAppScanPhase(AppScanPhase phase);
    void setAppSuggestions(std::vector<AppRecommendations::Suggestion> suggestions);

    // Dictionary packages and vocabulary subscriptions (SettingsModelLibrary.cpp).
    // The shipped base dictionary's version, from "tovi/VERSION" of the shared data.
    std::optional<std::string> baseDictionaryVersion() const;
    // Loads the catalogue of recommended feeds; refreshes it online once per
    // process, or again when forced, when a site is configured.
    QFuture<void> loadVocabularyCatalog(bool force);
    bool canAddSubscription() const;
    // Subscribes, downloads at once and deploys; true on success.
    QFuture<bool> addSubscription(std::string url, std::optional<std::string> name,
                                  std::optional<VocabularyCatalog::Feed> feed);
    // Checks every subscription now; deploys when content changed.
    QFuture<void> refreshSubscriptions();
    void setSubscriptionInterval(const std::string& id, VocabularySubscription::UpdateInterval interval);
    // Removes the subscription and deploys, also after a failed removal.
    QFuture<void> removeSubscription(const std::string& id);
    // Installs one after another on one worker, each with its progress text;
    // a package already being installed is left alone.
    QFuture<void> install(const DictionaryPackage& package);
    // Uninstalls the installed packages it conflicts with, then installs it.
    QFuture<void> installReplacing(const DictionaryPackage& package);
    // On the installs' worker, after the package operations before it.
    QFuture<void> uninstall(const DictionaryPackage& package);
    // Moves the schema to the front of the enabled schemas.
    void makePrimary(const std::string& schemaID);

    // Phrases, sync, backups and the Squirrel import (SettingsModelFiles.cpp).
    // The panes edit the phrases in memory and mark them dirty.
    void setPhrases(CustomPhrases phrases);
    void setPhrasesDirty(bool dirty);
    void setPhraseTable(PhraseTable table);
    void setPhraseNotice(std::optional<std::string> notice);
    // Loads the current table from its file. When the file exists but can't be
    // read as a table, its bytes are kept beside it (as a save would) and the
    // notice, a warning, says so and where; otherwise the notice is cleared.
    void loadPhrases();
    // Takes in what changed in the table's file since it was read (an editor,
    // the tool's import): without unsaved edits the file is read again; with
    // them, they are applied to its new content. Saving does this first, so
    // no outside change is written over.
    void takeInPhraseFileChanges();
    // Writes the phrases to their table; the next deploy is a full one.
    void savePhrases();
    // What a pane says of a file it shows that exists but doesn't decode
    // (snippets.json, features.json): its name, that the pane shows defaults,
    // and where the original is; once the first change has replaced the file,
    // where its bytes were kept. Nothing while the file reads.
    std::optional<std::string> unreadableFileNotice(const std::filesystem::path& file,
                                                    const std::function<bool(const std::string&)>& decodes) const;
    // Merges a phrase file into the current table (saving pending edits first).
    void importPhrases(const std::filesystem::path& file);
    // Stores or, with nothing, clears the user-dictionary sync folder.
    void setSyncDir(std::optional<std::string> path);
    // One user-dictionary sync outside the deploy chain; true on success.
    QFuture<bool> syncNow();
    // Syncs the word frequencies, then writes the archive.
    QFuture<void> createBackup(const std::filesystem::path& archive, bool includeStats);
    // Unpacks and checks an archive for the confirmation sheet; nothing on failure.
    std::optional<BackupManager::Opened> openBackup(const std::filesystem::path& archive);
    // Restores the opened backup, then deploys in full and syncs.
    QFuture<void> restoreBackup(const BackupManager::Opened& opened);
    // Whether a Squirrel import has been recorded in the workspace.
    bool hasImported() const;
    // Has the tool import a Squirrel RIME folder and deploys the result.
    QFuture<void> importSquirrel(const std::filesystem::path& folder);
    void setBackupActivity(std::optional<std::string> activity);

    // Theme links (SettingsModelThemes.cpp).
    // Decodes a theme link and queues its theme unless an equal one waits;
    // a failure goes to themeImportError and leaves the queue alone.
    void receiveThemeLink(std::string_view url);
    // The preview of a package: the frontend as the next deploy builds it with
    // the package's scheme (and, when adopted, its layout), that scheme forced.
    PanelTheme theme(const ThemePackage& package, bool dark, bool adoptLayout) const;
    // Writes the first queued theme into the frontend's generated layer and
    // takes it off the queue, also when the write fails.
    void confirmThemeImport(bool activate, ThemeImportPlan::Target target, bool adoptLayout);
    void cancelThemeImport();
    void dismissThemeImportError();
    void dismissThemeNotice();
    // The mode a package is offered for first: dark when its argb "back_color"
    // has a luminance below 0.18, else light.
    static ThemeImportPlan::Target initialThemeTarget(const ThemePackage& package);

    // Usage statistics (SettingsModelStats.cpp).
    void setStatsRevision(int revision);
    // The report of the statistics folder, made again only after revision or
    // statsRevision moved; after statsRevision alone (a new showing of the
    // pane), only when the activity records or the day changed since.
    const ActivityReport& activityReport();
    // The cache key of a report: revision × 1000003 + statsRevision, wrapping.
    static uint64_t reportKey(int64_t revision, int64_t statsRevision);
    // The word counts of the last `days` days up to today, read afresh.
    UsageSummary usageSummary(int days) const;
    // Deletes what was recorded, keeping the blocked words, and announces it.
    void clearUsageStats();
    // Adds the word to the current phrase table under its code and saves the
    // table; the code, nothing when the word has no pinyin.
    std::optional<std::string> pinUsageWord(const std::string& word);
    // Whether a phrase of the current table has exactly this text.
    bool isPinned(const std::string& word) const;
    // Removes the phrases of the word under its code; false when there were none.
    bool unpinUsageWord(const std::string& word);
    // Stops counting the word and takes it out of the recorded days.
    void blockUsageWord(const std::string& word);
    void setBackupNotice(std::optional<std::string> notice);

signals:
    void revisionChanged();
    void hasPendingChangesChanged();
    void deployStateChanged();
    void deployProgressChanged();
    void deployStageChanged();
    void lastErrorChanged();
    void justImportedChanged();
    void phrasesChanged();
    void phrasesDirtyChanged();
    void phraseTableChanged();
    void phraseNoticeChanged();
    void packageActivityChanged();
    void subscriptionActivityChanged();
    void subscriptionNoticeChanged();
    void appScanPhaseChanged();
    void appSuggestionsChanged();
    void themeImportsChanged();
    void themeImportErrorChanged();
    void themeNoticeChanged();
    void vocabularyCatalogChanged();
    void catalogRefreshingChanged();
    void catalogErrorChanged();
    void statsRevisionChanged();
    void backupActivityChanged();
    void backupNoticeChanged();
    void updateStateChanged();
    void updateCheckingChanged();
    void updateProgressChanged();
    void updateNoticeChanged();
    void frontendStatusChanged();

private:
    // Stores the value; announces it only when it differs from the old one.
    template <typename T>
    void assign(T& field, T value, void (SettingsModel::*changed)()) {
        const bool differs = !(field == value);
        field = std::move(value);
        if (differs) emit(this->*changed)();
    }

    // Restarts the wait for the automatic deploy unless paused.
    void scheduleAutoDeploy();
    // One deploy run; the future finishes when it has ended.
    QFuture<void> performDeploy(bool automatic);
    void finishDeploy(const DeployService::Outcome& outcome, int startCount,
                      std::chrono::steady_clock::time_point start, const char* durationKey, bool reload);
    void showStage(const std::string& stage, int64_t total);
    void tickProgress();
    // The first phrase table a schema uses, else "custom_phrase" without schemas.
    static PhraseTable firstPhraseTableInUse(const SettingsStore& store);

    // The write bookkeeping of the pane operations: an error of the write goes
    // to lastError; a success counts a pending change and clears lastError
    // (clearErrorAfterWrite); revision moves last, either way.
    void recordWrite(const std::function<void()>& write);
    // Clears lastError after a successful write, unless it is a batch's account
    // of what wasn't written, which stays until the user dismisses it.
    void clearErrorAfterWrite();
    // Writes the default script (when `script`) and punctuation (when
    // `punctuation`) as the schemas' starting states and counts a pending change.
    void writeStartingStates(const TOVIFeatures& features, bool script, bool punctuation,
                             const std::vector<std::string>& schemaIDs);
    // Uninstalls on the package worker, with the write bookkeeping when done.
    QFuture<void> removePackage(const std::string& id);
    void setUpdateState(AppUpdateState state);
    void setUpdateChecking(bool checking);
    void setUpdateProgress(std::optional<double> progress);
    void setUpdateNotice(std::optional<std::string> notice);

    void setPackageActivity(const std::string& packageID, std::optional<std::string> text);
    void setSubscriptionActivity(std::optional<std::string> activity);
    void setSubscriptionNotice(std::optional<std::string> notice);
    void setVocabularyCatalog(std::optional<VocabularyCatalog> catalog);
    void setCatalogRefreshing(bool refreshing);
    void setCatalogError(std::optional<std::string> error);
    BackupManager backupManager() const;
    // Archives a frontend's folder before the first write into it, with the
    // snapshots of its learned words: written by the running framework, or,
    // with none running, by the tool, which then takes the folder over as it
    // syncs. The archive, if one was made.
    static std::optional<std::filesystem::path> takeOver(const DeployService& deployer, Date now);
    // Reports the result of the backup taken as the model started, once.
    void settleTakeover();
    // Announces changed feature flags to the running input method.
    void postFeaturesChanged() const;

    DictionaryRegistry registry_;
    int revision_ = 0;
    bool hasPendingChanges_ = false;
    DeployState deployState_;
    std::optional<double> deployProgress_;
    std::string deployStage_;
    int changeCount_ = 0;
    QTimer autoDeployTimer_;
    std::optional<std::string> lastError_;
    // lastError_ is a batch's account, kept until dismissed or replaced.
    bool errorAwaitsDismissal_ = false;
    mutable bool phrasesRead_ = false;
    mutable CustomPhrases phrases_;
    bool phrasesDirty_ = false;
    mutable PhraseTable phraseTable_{"custom_phrase", {}};
    mutable std::optional<std::string> phraseNotice_;
    mutable bool phraseNoticeIsWarning_ = false;
    // The table's file as last read or written (absent: there was none) and
    // the phrases read from it, which the edits in phrases_ started from.
    mutable std::optional<std::string> phraseFileRead_;
    mutable CustomPhrases phrasesAsRead_{{}, {}};
    // The bytes of each file unreadableFileNotice() found undecodable.
    mutable std::map<std::filesystem::path, std::string> unreadableBytes_;
    std::map<std::string, std::string> packageActivity_;
    std::optional<std::string> subscriptionActivity_;
    std::optional<std::string> subscriptionNotice_;
    bool justImported_ = false;
    AppScanPhase appScanPhase_;
    std::vector<AppRecommendations::Suggestion> appSuggestions_;
    std::vector<ThemePackage::Decoded> themeImports_;
    std::optional<std::string> themeImportError_;
    std::optional<std::string> themeNotice_;
    int autoDeployPauses_ = 0;
    QFuture<void> deployChain_;  // the most recently queued run
    bool needsEngineReload_ = false;  // the next run must be a full one
    std::optional<VocabularyCatalog> vocabularyCatalog_;
    bool catalogRefreshed_ = false;
    bool catalogRefreshing_ = false;
    std::optional<std::string> catalogError_;
    UsageStatsStore statsStore_;
    int statsRevision_ = 0;
    std::optional<std::pair<uint64_t, ActivityReport>> cachedReport_;  // the report made for one reportKey
    // What the cached report was read from: the revision, the day and the records' files.
    std::tuple<int, Date, std::vector<UsageStatsStore::FileStamp>> reportSource_;
    mutable std::optional<std::pair<int, SettingsStore>> reader_;  // reader() of one revision
    std::optional<std::string> backupActivity_;
    std::optional<std::string> backupNotice_;
    AppVersion currentVersion_;
    AppUpdateState updateState_;
    bool updateChecking_ = false;
    std::optional<double> updateProgress_;
    std::optional<std::string> updateNotice_;
    std::optional<FrontendStatus> frontendStatus_;
    bool detectingFrontend_ = false;
    bool detectFrontendAgain_ = false;
    int frontendStatusSets_ = 0;  // calls of setFrontendStatus
    bool isDistributionBuild_;
    TOVIPaths paths_;
    SettingsStore store_;
    DeployService deployer_;

    // The backup of a frontend's folder as the model starts: the archive, or
    // nothing when the folder needed none.
    QFuture<Attempt<std::optional<std::filesystem::path>>> takeover_;
    bool takeoverSettled_ = false;
    bool takeoverFailed_ = false;

    QTimer progressTicker_;
    std::chrono::steady_clock::time_point progressStart_;
    double progressDuration_ = 2.5;  // T of the estimate

    // Package operations share the workspace's cache, backup and staging
    // folders, so installs and uninstalls run one at a time on this worker.
    QThreadPool packageWorker_;
};

} // namespace tovi
