#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/Attempt.h"
#include "TOVI_Settings/Model/Futures.h"
#include "TOVI_Settings/Model/Locations.h"

#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Support/Unicode.h"

#include <QtConcurrent>

#include <system_error>

namespace fs = std::filesystem;

namespace tovi {

namespace {

// How much of a failed import's output the deploy status shows.
constexpr size_t importOutputShown = 400;

std::string lastCharacters(const std::string& text) {
    return std::string(suffixOfGraphemes(text, importOutputShown));
}

// The running application's "CFBundleShortVersionString", recorded in backups.
std::optional<std::string> applicationVersion() {
    const auto plist = InfoPlist::read(Locations::mainBundleURL());
    return plist ? plist->string("CFBundleShortVersionString") : std::nullopt;
}

} // namespace

void SettingsModel::setPhrases(CustomPhrases phrases) {
    assign(phrases_, std::move(phrases), &SettingsModel::phrasesChanged);
}

void SettingsModel::setPhrasesDirty(bool dirty) { assign(phrasesDirty_, dirty, &SettingsModel::phrasesDirtyChanged); }

void SettingsModel::setPhraseTable(PhraseTable table) {
    assign(phraseTable_, std::move(table), &SettingsModel::phraseTableChanged);
}

void SettingsModel::setPhraseNotice(std::optional<std::string> notice) {
    assign(phraseNotice_, std::move(notice), &SettingsModel::phraseNoticeChanged);
}

void SettingsModel::setBackupActivity(std::optional<std::string> activity) {
    assign(backupActivity_, std::move(activity), &SettingsModel::backupActivityChanged);
}

void SettingsModel::setBackupNotice(std::optional<std::string> notice) {
    assign(backupNotice_, std::move(notice), &SettingsModel::backupNoticeChanged);
}

BackupManager SettingsModel::backupManager() const { return BackupManager(paths_, statsStore_.directory); }

void SettingsModel::savePhrases() {
    try {
        phrases_.save(store_.phraseTableURL(phraseTable_));
    } catch (const std::exception& error) {
        setLastError(error.what());
        return;
    }
    setPhrasesDirty(false);
    needsEngineReload_ = true;
    setHasPendingChanges(true);
}

void SettingsModel::importPhrases(const fs::path& file) {
    // The merge reloads the table from its file: edits that could not be
    // saved first would be lost, so the import stops there.
    if (phrasesDirty_) savePhrases();
    if (phrasesDirty_) {
        setRevision(revision_ + 1);
        return;
    }
    try {
        const PhraseMergeResult merged = store_.importPhrases(file, phraseTable_);
        setPhrases(CustomPhrases::load(store_.phraseTableURL(phraseTable_)));
        setPhraseNotice("已导入 " + std::to_string(merged.added) + " 条，跳过 " + std::to_string(merged.skipped) +
                        " 条重复或无效");
        if (merged.added > 0) {
            needsEngineReload_ = true;
            setHasPendingChanges(true);
        }
    } catch (const std::exception& error) {
        setLastError(error.what());
    }
    setRevision(revision_ + 1);
}

void SettingsModel::setSyncDir(std::optional<std::string> path) {
    recordWrite([&] { store_.setSyncDir(path); });
}

QFuture<bool> SettingsModel::syncNow() {
    setJustImported(false);
    setDeployState(DeployState::deploying());
    const QFuture<DeployService::Outcome> synced = deployer_.sync();
    auto done = startedPromise<bool>();
    whenFinished(synced, this, [this, synced, done] {
        const DeployService::Outcome outcome = synced.result();
        const bool succeeded = outcome.kind == DeployService::Outcome::Kind::success;
        setDeployState(succeeded ? DeployState::succeeded(clock()) : DeployState::failed(outcome.message));
        setRevision(revision_ + 1);
        done->addResult(succeeded);
        done->finish();
    });
    return done->future();
}

QFuture<void> SettingsModel::createBackup(const fs::path& archive, bool includeStats) {
    setBackupActivity("正在导出词频快照…");
    const QFuture<bool> synced = syncNow();
    auto done = startedPromise();
    whenFinished(synced, this, [this, synced, archive, includeStats, done] {
        const bool frequenciesSynced = synced.result();
        setBackupActivity("正在打包…");
        const QFuture<Attempt<BackupManager::Manifest>> written =
            QtConcurrent::run([manager = backupManager(), archive, includeStats, version = applicationVersion(),
                               now = clock()] {
                return attempt([&] { return manager.create(archive, includeStats, version, now); });
            });
        whenFinished(written, this, [this, written, archive, frequenciesSynced, done] {
            const auto outcome = written.result();
            if (outcome.value) {
                setBackupNotice("已备份 " + std::to_string(outcome.value->files.size()) + " 个文件到 " +
                                archive.filename().string() +
                                (frequenciesSynced ? "" : "，但词频同步失败，备份未包含最新词频"));
            } else {
                setLastError("备份失败：" + outcome.error);
            }
            setBackupActivity(std::nullopt);
            done->finish();
        });
    });
    return done->future();
}

std::optional<BackupManager::Opened> SettingsModel::openBackup(const fs::path& archive) {
    try {
        return backupManager().open(archive);
    } catch (const std::exception& error) {
        setLastError(std::string("无法读取备份：") + error.what());
        return std::nullopt;
    }
}

QFuture<void> SettingsModel::restoreBackup(const BackupManager::Opened& opened) {
    setBackupActivity("正在恢复…");
    fs::path safetyBackup;
    try {
        safetyBackup = backupManager().restore(opened, clock());
    } catch (const std::exception& error) {
        setLastError(std::string("恢复失败：") + error.what());
        setBackupActivity(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    setBackupNotice("已恢复。恢复前的配置已自动备份为「" + safetyBackup.filename().string() + "」");
    postFeaturesChanged();
    setPhraseTable(firstPhraseTableInUse());
    setPhrases(CustomPhrases::load(store_.phraseTableURL(phraseTable_)));
    needsEngineReload_ = true;
    setHasPendingChanges(true);
    setRevision(revision_ + 1);

    auto done = startedPromise();
    whenFinished(deploy(false), this, [this, done] {
        whenFinished(syncNow(), this, [this, done] {
            setBackupActivity(std::nullopt);
            done->finish();
        });
    });
    return done->future();
}

bool SettingsModel::hasImported() const {
    std::error_code error;
    return fs::exists(paths_.toviDir() / "import-report.json", error);
}

QFuture<void> SettingsModel::importSquirrel(const fs::path& folder) {
    setDeployState(DeployState::deploying());
    auto done = startedPromise();
    // Whatever the outcome, the import may have changed the phrases.
    const auto finish = [this, done](const DeployState& state) {
        setDeployState(state);
        setJustImported(true);
        setPhrases(CustomPhrases::load(store_.phraseTableURL(phraseTable_)));
        if (state.kind == DeployState::Kind::succeeded) setHasPendingChanges(false);
        setRevision(revision_ + 1);
        done->finish();
    };
    const auto toolFailed = [](const DeployService::CommandResult& result) {
        return DeployState::failed(lastCharacters(result.output));
    };
    std::vector<std::string> arguments{"import-squirrel", "--from", folder.string()};

    if (!deployer_.usesInputMethod()) {
        const QFuture<DeployService::CommandResult> imported = deployer_.run(arguments);
        whenFinished(imported, this, [this, imported, finish, toolFailed] {
            const auto result = imported.result();
            finish(result.ok ? DeployState::succeeded(clock()) : toolFailed(result));
        });
        return done->future();
    }
    // The running input method deploys the imported workspace itself.
    arguments.push_back("--no-deploy");
    const QFuture<DeployService::CommandResult> imported = deployer_.run(arguments);
    whenFinished(imported, this, [this, imported, finish, toolFailed] {
        const auto result = imported.result();
        if (!result.ok) return finish(toolFailed(result));
        const QFuture<DeployService::Outcome> deployed = deployer_.deployImportedViaInputMethod();
        whenFinished(deployed, this, [this, deployed, finish] {
            const auto outcome = deployed.result();
            finish(outcome.kind == DeployService::Outcome::Kind::success ? DeployState::succeeded(clock())
                                                                         : DeployState::failed(outcome.message));
        });
    });
    return done->future();
}

} // namespace tovi
