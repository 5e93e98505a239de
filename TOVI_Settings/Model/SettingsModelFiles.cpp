/*
 * Keeps the phrase table in step with its file, and runs sync, backup, restore and the import of
 * another configuration. The edited table is held beside the bytes and the table last read, so
 * that a save can merge what others wrote to the file meanwhile. Saving, importing, syncing and
 * restoring first pass readyToWrite, which refuses until the files already in the user folder have
 * been dealt with. Longer jobs chain futures, and their continuations update the model before they
 * finish the promise handed to the caller.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/Attempt.h"
#include "TOVI_Settings/Model/Futures.h"
#include "TOVI_Settings/Model/Locations.h"

#include "TOVICore/Maintenance/WorkspaceAdoption.h"
#include "TOVICore/Packages/PhraseFileError.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Support/Unicode.h"

#include <QtConcurrent>

#include <system_error>

namespace fs = std::filesystem;

namespace tovi {

namespace {

// How much of a failed import's output the deploy status shows.
constexpr size_t importOutputShown = 400;

// Counts graphemes, not bytes, so the cut can't fall inside a multi-byte character.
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
    // The first read must come before the assignment: run later, it would overwrite the phrases
    // set here with those of the file.
    readPhrasesOnce();
    assign(phrases_, std::move(phrases), &SettingsModel::phrasesChanged);
}

void SettingsModel::setPhrasesDirty(bool dirty) { assign(phrasesDirty_, dirty, &SettingsModel::phrasesDirtyChanged); }

void SettingsModel::setPhraseTable(PhraseTable table) {
    // The first read picks a table by itself, so it has to be over before another choice is
    // stored.
    readPhrasesOnce();
    assign(phraseTable_, std::move(table), &SettingsModel::phraseTableChanged);
}

void SettingsModel::setPhraseNotice(std::optional<std::string> notice) {
    readPhrasesOnce();
    // A new notice starts as plain information. A caller that means a warning raises the flag
    // afterwards, as loadPhrases does.
    phraseNoticeIsWarning_ = false;
    assign(phraseNotice_, std::move(notice), &SettingsModel::phraseNoticeChanged);
}

namespace {

// What the phrases pane says of a table file that can't be read, after trying
// to keep its bytes aside.
std::optional<std::string> unreadableTableNotice(const fs::path& file) {
    const auto problem = phraseFileProblem(file);
    if (!problem) return std::nullopt;
    // Only a wrong encoding leads to a copy being kept. For other problems the text just says that
    // the table shown is empty and that saving won't overwrite the file.
    if (problem->kind() != PhraseFileError::Kind::notUTF8)
        return problem->description() + "在此之前这里显示空表，保存不会覆盖这个文件。";
    std::optional<fs::path> kept;
    try {
        kept = keepUndecodableBytes(file, [](const std::string& bytes) { return isValidUTF8(bytes); });
    } catch (const std::exception&) {
    }
    // Without a copy the save, which tries again, won't replace the file either.
    if (!kept) return problem->description();
    return file.filename().string() + " 不是 UTF-8 编码（可能是 GBK），无法读取，这里从空表开始；原内容已保留在 " +
           kept->string();
}

} // namespace

namespace {

// The table a file's bytes hold: empty, with the default header, when there are
// none or they aren't UTF-8.
CustomPhrases phrasesOf(const std::optional<std::string>& bytes) {
    // A missing file and an undecodable one give the same empty table here; the callers keep the
    // raw bytes to tell the two apart.
    if (!bytes || !isValidUTF8(*bytes)) return CustomPhrases(CustomPhrases::defaultHeader(), {});
    return CustomPhrases::parsing(*bytes);
}

} // namespace

// Fills the phrase fields on first use, from a const method. It assigns them directly because the
// setters call back into this method and announce changes, while a first read changes nothing that
// was shown before.
void SettingsModel::readPhrasesOnce() const {
    if (phrasesRead_) return;
    // Set before the work, so that a call arriving here again during the read returns at once
    // instead of starting over.
    phrasesRead_ = true;
    // Through this revision's reads, which the phrases pane shares.
    phraseTable_ = firstPhraseTableInUse(reader());
    const fs::path file = store_.phraseTableURL(phraseTable_);
    // The raw bytes are kept, with no value for a missing file, so that takeInPhraseFileChanges
    // can later compare them with what the file holds.
    phraseFileRead_ = readFileIfPresent(file);
    phrasesAsRead_ = phrasesOf(phraseFileRead_);
    phrases_ = phrasesAsRead_;
    phraseNotice_ = unreadableTableNotice(file);
    phraseNoticeIsWarning_ = phraseNotice_.has_value();
}

// Replaces the table in memory with the file's content without looking at the dirty flag. A caller
// with edits to keep must save or rebase them first.
void SettingsModel::loadPhrases() {
    const fs::path file = store_.phraseTableURL(phraseTable());
    phraseFileRead_ = readFileIfPresent(file);
    phrasesAsRead_ = phrasesOf(phraseFileRead_);
    setPhrases(phrasesAsRead_);
    const auto warning = unreadableTableNotice(file);
    setPhraseNotice(warning);
    if (warning) {
        phraseNoticeIsWarning_ = true;
        // setPhraseNotice has lowered the warning flag and may have announced the text already, so
        // a second signal is needed for listeners to see the raised flag.
        emit phraseNoticeChanged();
    }
}

// Brings changes made to the file by others into memory before a save. Without edits the file is
// simply loaded again; with edits they are rebased onto its new content. The dirty flag stays as
// it was, so edits still wait to be saved.
void SettingsModel::takeInPhraseFileChanges() {
    readPhrasesOnce();
    const fs::path file = store_.phraseTableURL(phraseTable_);
    // Something there that can't be read as a file (the save will say why) tells nothing.
    std::error_code error;
    const bool present = itemExists(file);
    if (present && !fs::is_regular_file(file, error)) return;
    auto bytes = readFileIfPresent(file);
    // Equal bytes mean nothing happened. No bytes from a file that does exist means the read
    // failed, which must not pass for a deletion. A file that is really gone does count as a
    // change, to an empty table.
    if (bytes == phraseFileRead_ || (!bytes && present)) return;
    if (!phrasesDirty_) {
        loadPhrases();
        return;
    }
    // Bytes that are no table are kept aside by the save, not written over.
    if (bytes && !isValidUTF8(*bytes)) return;
    CustomPhrases now = phrasesOf(bytes);
    // Three tables go in: the one last read as the common base, the edited one, and the one now in
    // the file. The base is what lets the user's edits be told from the changes made outside.
    setPhrases(CustomPhrases::rebasing(phrasesAsRead_, phrases_, now));
    // The base table and its bytes move forward together. Left behind, they would make the next
    // call take in the same outside changes again.
    phrasesAsRead_ = std::move(now);
    phraseFileRead_ = std::move(bytes);
}

// Works over two stages. While the file can't be decoded, its bytes are remembered and the notice
// says the defaults are shown. Once it has been replaced, those bytes serve to find the copy that
// was kept, and the notice names it. A file that was never seen unreadable gives no notice.
std::optional<std::string> SettingsModel::unreadableFileNotice(
    const fs::path& file, const std::function<bool(const std::string&)>& decodes) const {
    const std::string name = file.filename().string();
    const auto bytes = readFileIfPresent(file);
    if (bytes && !decodes(*bytes)) {
        unreadableBytes_[file] = *bytes;
        return name + " 无法读取（可能已损坏），这里显示的是默认内容。原文件在 " + BaseDirectories::abbreviatingHome(file) +
               "，第一次修改时它会改名保留在同一文件夹（以 .unreadable 结尾）。";
    }
    const auto seen = unreadableBytes_.find(file);
    if (seen == unreadableBytes_.end()) return std::nullopt;
    const auto kept = keptCopy(file, seen->second);
    if (!kept) return std::nullopt;
    return name + " 曾无法读取，已换成新文件；原来的内容保留在 " + BaseDirectories::abbreviatingHome(*kept) + "。";
}

void SettingsModel::setBackupActivity(std::optional<std::string> activity) {
    assign(backupActivity_, std::move(activity), &SettingsModel::backupActivityChanged);
}

void SettingsModel::setBackupNotice(std::optional<std::string> notice) {
    assign(backupNotice_, std::move(notice), &SettingsModel::backupNoticeChanged);
}

BackupManager SettingsModel::backupManager() const { return BackupManager(paths_, statsStore_.directory); }

namespace {

std::string takeoverFailure(const TOVIPaths& paths, const std::string& reason) {
    return "没能备份 " + paths.userDataDir.string() + " 中原有的文件（" + reason + "），备份之前不会写入这个文件夹";
}

} // namespace

// Backs up files in the user folder that another program left there. The callback runs only if the
// adoption code calls it, and may yield an archive made by the tool. The adoption's own archive is
// preferred; no value means that neither was made.
std::optional<fs::path> SettingsModel::takeOver(const DeployService& deployer, Date now) {
    std::optional<fs::path> madeByTool;
    const auto archive = WorkspaceAdoption::backUpIfForeign(
        deployer.paths(), now, [&](const TOVIPaths&) { madeByTool = deployer.syncTakingOver(); });
    return archive ? archive : madeByTool;
}

void SettingsModel::settleTakeover() {
    // The exchange lets the outcome be taken in once, so repeated calls neither repeat the notice
    // nor reset a failure that a retry has cleared.
    if (std::exchange(takeoverSettled_, true)) return;
    const auto outcome = takeover_.result();
    // The value is nested: an empty outer one means the backup failed, an empty inner one that it
    // made no archive. Only a present archive is worth a notice.
    takeoverFailed_ = !outcome.value;
    if (takeoverFailed_) setLastError(takeoverFailure(paths_, outcome.error));
    else if (const auto& archive = *outcome.value) setBackupNotice(WorkspaceAdoption::notice(paths_, *archive));
}

// The gate before writes to the user folder. It waits for the backup begun earlier and takes in
// its outcome; if that failed, it tries again here, on the calling thread, each time it is called.
// On false the last error is set and the caller must not write.
bool SettingsModel::readyToWrite() {
    // Only a write in the first moments after the start can find the backup still running.
    takeover_.waitForFinished();
    settleTakeover();
    if (!takeoverFailed_) return true;
    try {
        if (const auto archive = takeOver(deployer_, clock()))
            setBackupNotice(WorkspaceAdoption::notice(paths_, *archive));
        takeoverFailed_ = false;
        return true;
    } catch (const std::exception& error) {
        setLastError(takeoverFailure(paths_, userFacingDescription(error)));
        return false;
    }
}

void SettingsModel::savePhrases() {
    if (!readyToWrite()) return;
    // Must precede the save: otherwise the table in memory would replace lines that others have
    // added to the file since it was read.
    takeInPhraseFileChanges();
    try {
        phrases().save(store_.phraseTableURL(phraseTable()));
    } catch (const std::exception& error) {
        // The dirty flag stays set on this way out, which is how importPhrases learns that the
        // save failed.
        setLastError(userFacingDescription(error));
        return;
    }
    // What was just saved becomes the new base, taken from memory rather than read back, so the
    // next comparison doesn't mistake this write for an outside change.
    phraseFileRead_ = phrases_.serialized();
    phrasesAsRead_ = phrases_;
    setPhrasesDirty(false);
    needsEngineReload_ = true;
    setHasPendingChanges(true);
}

void SettingsModel::importPhrases(const fs::path& file) {
    if (!readyToWrite()) {
        // The revision moves on each way out of this method, refusals and failures included.
        setRevision(revision_ + 1);
        return;
    }
    // The merge reloads the table from its file: edits that could not be
    // saved first would be lost, so the import stops there.
    if (phrasesDirty_) savePhrases();
    // savePhrases returns nothing, so a flag still set is the sign that the edits didn't reach the
    // file.
    if (phrasesDirty_) {
        setRevision(revision_ + 1);
        return;
    }
    try {
        const fs::path table = store_.phraseTableURL(phraseTable());
        const auto problem = phraseFileProblem(table);
        // Taken before the merge, which may replace the file; afterwards these bytes are the only
        // means to look up the copy kept of them.
        const auto unreadable = problem ? readFileIfPresent(table) : std::nullopt;
        const PhraseMergeResult merged = store_.importPhrases(file, phraseTable());
        loadPhrases();
        std::string notice = "已导入 " + std::to_string(merged.added) + " 条，跳过 " + std::to_string(merged.skipped) +
                             " 条重复或无效";
        const auto kept = unreadable && merged.added > 0 ? keptCopy(table, *unreadable) : std::nullopt;
        if (kept) notice += "；原来无法读取的 " + table.filename().string() + " 已保留在 " + kept->string();
        // Has to follow loadPhrases, which sets a notice of its own that would otherwise replace
        // the import's result.
        setPhraseNotice(notice);
        // A merge of duplicates alone, say 0 added and 12 skipped, gives the engine nothing new to
        // load.
        if (merged.added > 0) {
            needsEngineReload_ = true;
            setHasPendingChanges(true);
        }
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
}

void SettingsModel::setSyncDir(std::optional<std::string> path) {
    recordWrite([&] { store_.setSyncDir(path); });
}

// The future yields whether the sync succeeded. A refusal by readyToWrite gives false at once and
// leaves the deploy state alone; a failed sync still moves the revision.
QFuture<bool> SettingsModel::syncNow() {
    if (!readyToWrite()) return QtFuture::makeReadyFuture(false);
    setJustImported(false);
    setDeployState(DeployState::deploying());
    const QFuture<DeployService::Outcome> synced = deployer_.sync();
    auto done = startedPromise<bool>();
    whenFinished(synced, this, [this, synced, done] {
        const DeployService::Outcome outcome = synced.result();
        const bool succeeded = outcome.kind == DeployService::Outcome::Kind::success;
        DeployState state = DeployState::finished(outcome, clock());
        state.synced = succeeded;
        setDeployState(state);
        setRevision(revision_ + 1);
        done->addResult(succeeded);
        done->finish();
    });
    return done->future();
}

// Syncs first so that the archive can hold the latest word frequencies. A failed sync doesn't stop
// the backup; it only adds a remark to the notice.
QFuture<void> SettingsModel::createBackup(const fs::path& archive, bool includeStats) {
    setBackupActivity("正在导出词频快照…");
    const QFuture<bool> synced = syncNow();
    auto done = startedPromise();
    whenFinished(synced, this, [this, synced, archive, includeStats, done] {
        const bool frequenciesSynced = synced.result();
        setBackupActivity("正在打包…");
        // The manager, version and time are gathered before the worker starts, and the worker's
        // function captures copies instead of the model. A failure comes back as the error text of
        // the attempt.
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
        setLastError("无法读取备份：" + userFacingDescription(error));
        return std::nullopt;
    }
}

QFuture<void> SettingsModel::restoreBackup(const BackupManager::Opened& opened) {
    if (!readyToWrite()) return QtFuture::makeReadyFuture();
    setBackupActivity("正在恢复…");
    fs::path safetyBackup;
    try {
        // Runs on the calling thread, and the result names the backup of the previous
        // configuration. If it throws, neither the deploy nor the sync below is started.
        safetyBackup = backupManager().restore(opened, clock());
    } catch (const std::exception& error) {
        setLastError("恢复失败：" + userFacingDescription(error));
        setBackupActivity(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    setBackupNotice("已恢复。恢复前的配置已自动备份为「" + safetyBackup.filename().string() + "」");
    postFeaturesChanged();
    // The restored files may put another phrase table in use, so the choice is made anew before
    // loadPhrases reads the file it points to.
    setPhraseTable(firstPhraseTableInUse(store_));
    loadPhrases();
    needsEngineReload_ = true;
    setHasPendingChanges(true);
    setRevision(revision_ + 1);

    auto done = startedPromise();
    // The sync starts only once the deploy has ended, whatever the deploy gave. The activity text
    // stays up until both are over.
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
    // With the error code a failed lookup gives false instead of an exception.
    return fs::exists(paths_.toviDir() / "import-report.json", error);
}

// Takes one of two routes. Without the input method, the tool imports and deploys in a single run.
// With it, the tool only imports, and a second step has the input method deploy. Both end in
// finish, which settles the model's state and the promise.
QFuture<void> SettingsModel::importSquirrel(const fs::path& folder) {
    if (!readyToWrite()) return QtFuture::makeReadyFuture();
    setDeployState(DeployState::deploying());
    auto done = startedPromise();
    // Whatever the outcome, the import may have changed the phrases.
    const auto finish = [this, done](const DeployState& state) {
        setDeployState(state);
        setJustImported(true);
        loadPhrases();
        // A successful import has deployed the workspace, so nothing is left pending. After a
        // failure earlier changes still wait.
        if (state.kind == DeployState::Kind::succeeded) setHasPendingChanges(false);
        setRevision(revision_ + 1);
        done->finish();
    };
    // The tool deploys what it imported and has the input method load it.
    const auto toolFinished = [this](const DeployService::CommandResult& result) {
        return DeployState::finished(DeployService::deployOutcome(result, lastCharacters), clock());
    };
    std::vector<std::string> arguments{"import-squirrel", "--from", folder.string()};

    if (!deployer_.usesInputMethod()) {
        const QFuture<DeployService::CommandResult> imported = deployer_.run(arguments);
        whenFinished(imported, this, [imported, finish, toolFinished] { finish(toolFinished(imported.result())); });
        return done->future();
    }
    // The running input method deploys the imported workspace itself.
    arguments.push_back("--no-deploy");
    const QFuture<DeployService::CommandResult> imported = deployer_.run(arguments);
    whenFinished(imported, this, [this, imported, finish, toolFinished] {
        const auto result = imported.result();
        // A failed import ends here with the tool's output as the reason, and the input method
        // isn't asked to deploy.
        if (!result.ok) return finish(toolFinished(result));
        const QFuture<DeployService::Outcome> deployed = deployer_.deployImportedViaInputMethod();
        whenFinished(deployed, this, [this, deployed, finish] {
            finish(DeployState::finished(deployed.result(), clock()));
        });
    });
    return done->future();
}

} // namespace tovi
