/*
 * Runs the deploy cycle of the settings application and keeps the state its window observes. Each
 * reported change raises a counter and restarts a single-shot timer, whose timeout queues an
 * automatic run. deploy() links runs into a chain, performDeploy() sets up state, progress and
 * stage text before handing over to the deployer, and finishDeploy() compares the counter with its
 * value at the start to decide whether something is still pending. All of this shares unlocked
 * members and so relies on staying on the model's thread.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/Futures.h"
#include "TOVI_Settings/Model/Locations.h"

#include "TOVICore/Maintenance/WorkspaceAdoption.h"

#include <QPointer>
#include <QPromise>
#include <QSettings>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* lastDurationKey = "deploy.lastDuration";
constexpr const char* lastAutoDurationKey = "deploy.lastAutoDuration";
constexpr auto progressTick = std::chrono::milliseconds(50);
// A remembered duration is never taken as shorter than this; exactly this
// (no or a very short history) stands for an expected 2.5 s.
constexpr double shortestExpectedDuration = 0.3;
constexpr double defaultExpectedDuration = 2.5;

// Seconds the last run of a kind took, kept in the application's user defaults.
double rememberedDuration(const char* key) {
    const QSettings defaults(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings"));
    return defaults.value(QString::fromUtf8(key)).toDouble();
}

void rememberDuration(const char* key, double seconds) {
    QSettings defaults(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings"));
    defaults.setValue(QString::fromUtf8(key), seconds);
}

TOVIPaths workspacePaths() {
    TOVIPaths paths = TOVIPaths::standard();
    paths.sharedDataDir = Locations::sharedSupport();
    return paths;
}

// Measured on the steady clock, so setting the system time during a run doesn't distort the
// progress or the remembered duration.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

PhraseTable SettingsModel::firstPhraseTableInUse(const SettingsStore& store) {
    const auto tables = store.phraseTables();
    const auto inUse = std::find_if(tables.begin(), tables.end(),
                                    [](const PhraseTable& table) { return !table.schemas.empty(); });
    return inUse != tables.end() ? *inUse : PhraseTable{"custom_phrase", {}};
}

// Compares just the fields the kind uses. assign() relies on this to decide whether to signal, so
// a new field that the window shows must be added here too.
bool SettingsModel::DeployState::operator==(const DeployState& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::succeeded)
        return date == other.date && loadsAtNextStart == other.loadsAtNextStart && synced == other.synced;
    if (kind == Kind::failed) return message == other.message;
    return true;
}

SettingsModel::DeployState SettingsModel::DeployState::finished(const DeployService::Outcome& outcome, Date date) {
    if (outcome.kind == DeployService::Outcome::Kind::failure) return failed(outcome.message);
    return succeeded(date, outcome.loadsAtNextStart);
}

bool SettingsModel::AppScanPhase::operator==(const AppScanPhase& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::scanning) return fraction == other.fraction && name == other.name && path == other.path;
    if (kind == Kind::applied) return count == other.count;
    return true;
}

// Members are initialised in the order of their declaration, not of this list: paths_ must stay
// declared before store_ and deployer_, which are built from it.
SettingsModel::SettingsModel(QObject* parent)
    : QObject(parent),
      registry_(DictionaryRegistry::bundled()),
      phrases_(CustomPhrases::defaultHeader(), {}),
      statsStore_(UsageStatsStore::defaultDirectory()),
      currentVersion_(AppVersion::current(Locations::mainBundleURL())),
      isDistributionBuild_(AppVersion::isDistributionBuild(Locations::mainBundleURL())),
      paths_(workspacePaths()),
      store_(paths_, SettingCatalog::bundled()),
      deployer_(paths_) {
    packageWorker_.setMaxThreadCount(1);
    autoDeployTimer_.setSingleShot(true);
    autoDeployTimer_.setTimerType(Qt::PreciseTimer);
    connect(&autoDeployTimer_, &QTimer::timeout, this, [this] { deploy(true); });
    progressTicker_.setTimerType(Qt::PreciseTimer);
    connect(&progressTicker_, &QTimer::timeout, this, &SettingsModel::tickProgress);

    // Known, in the common case, by the time the first pane is drawn; the
    // window doesn't wait for it.
    refreshFrontendStatus();
    // Before any pane can write into the folder.
    takeover_ = QtConcurrent::run([deployer = deployer_, now = clock()] {
        // The deployer and the time were captured by value and takeOver() is static, so the worker
        // doesn't touch the model while the main thread goes on.
        return attempt([&] { return takeOver(deployer, now); });
    });
    whenFinished(takeover_, this, [this] { settleTakeover(); });
    setHasPendingChanges(!store_.layers().dirtyTargets().empty());
    // Once more, as at every start with pending changes: the schedule replaces
    // the one just made, so exactly one automatic deploy follows.
    if (hasPendingChanges_) scheduleAutoDeploy();
}

SettingsModel::~SettingsModel() = default;

const SettingsStore& SettingsModel::reader() const {
    // The copy is tagged with its revision and replaced on a mismatch, so nothing taken from it by
    // reference may be kept across a revision change.
    if (!reader_ || reader_->first != revision_) reader_.emplace(revision_, store_.readingEachFileOnce());
    return reader_->second;
}

void SettingsModel::setRevision(int revision) { assign(revision_, revision, &SettingsModel::revisionChanged); }

void SettingsModel::setHasPendingChanges(bool pending) {
    assign(hasPendingChanges_, pending, &SettingsModel::hasPendingChangesChanged);
    if (!pending) return;
    // Counted even when the flag was already true and no signal went out; otherwise finishDeploy()
    // would miss an edit made during a run.
    ++changeCount_;
    scheduleAutoDeploy();
}

void SettingsModel::setDeployState(DeployState state) {
    assign(deployState_, std::move(state), &SettingsModel::deployStateChanged);
}

void SettingsModel::setDeployProgress(std::optional<double> progress) {
    assign(deployProgress_, progress, &SettingsModel::deployProgressChanged);
}

void SettingsModel::setDeployStage(std::string stage) {
    assign(deployStage_, std::move(stage), &SettingsModel::deployStageChanged);
}

void SettingsModel::setLastError(std::optional<std::string> error) {
    // A new error starts as an ordinary one, so a batch that wants its account kept must raise
    // this flag after the call.
    errorAwaitsDismissal_ = false;
    assign(lastError_, std::move(error), &SettingsModel::lastErrorChanged);
}

void SettingsModel::clearErrorAfterWrite() {
    if (!errorAwaitsDismissal_) setLastError(std::nullopt);
}

void SettingsModel::setJustImported(bool imported) {
    assign(justImported_, imported, &SettingsModel::justImportedChanged);
}

bool SettingsModel::isInstalled() const { return Locations::inputMethodApp().has_value(); }

void SettingsModel::dismissError() { setLastError(std::nullopt); }

void SettingsModel::scheduleAutoDeploy() {
    autoDeployTimer_.stop();
    if (autoDeployPauses_ != 0) return;
    // Restarting pushes the deadline back: with the 600 ms delay, changes at 0, 400 and 900 ms
    // lead to one timeout at about 1500 ms.
    autoDeployTimer_.start(autoDeployDelay);
}

void SettingsModel::pauseAutoDeploy() {
    ++autoDeployPauses_;
    autoDeployTimer_.stop();
}

void SettingsModel::resumeAutoDeploy() {
    // Held at zero, because a surplus resume would otherwise leave -1 and the next pause would
    // only bring the count to 0, which means not paused.
    autoDeployPauses_ = std::max(autoDeployPauses_ - 1, 0);
    if (autoDeployPauses_ == 0 && hasPendingChanges_) scheduleAutoDeploy();
}

QFuture<void> SettingsModel::deploy(bool automatic) {
    auto link = std::make_shared<QPromise<void>>();
    link->start();
    const QFuture<void> predecessor = deployChain_;
    // The new link becomes the tail before the wait on the old one begins. With A running, B waits
    // for A and C, requested next, waits for B.
    deployChain_ = link->future();
    whenFinished(predecessor, this, [this, automatic, link] {
        whenFinished(performDeploy(automatic), this, [link] { link->finish(); });
    });
    return link->future();
}

QFuture<void> SettingsModel::performDeploy(bool automatic) {
    // Tested when the run's turn comes, not when it was queued, so an automatic run behind one
    // that already deployed everything ends here.
    if (automatic && !hasPendingChanges_) return QtFuture::makeReadyFuture();
    // May wait for the start-up backup. On refusal the pending flag stays set, as nothing was
    // deployed.
    if (!readyToWrite()) {
        setDeployState(DeployState::failed(lastError_.value_or("")));
        return QtFuture::makeReadyFuture();
    }
    const int startCount = changeCount_;
    setJustImported(false);
    setDeployState(DeployState::deploying());
    setDeployStage("正在保存设置…");
    const Clock::time_point start = Clock::now();
    const char* durationKey = automatic ? lastAutoDurationKey : lastDurationKey;
    const double expected = std::max(rememberedDuration(durationKey), shortestExpectedDuration);
    setDeployProgress(0.05);
    progressStart_ = start;
    // A missing duration reads as 0, is raised to 0.3 and so becomes 2.5; a remembered 0.2 ends
    // the same way, while 4.0 stays 4.0.
    progressDuration_ = expected == shortestExpectedDuration ? defaultExpectedDuration : expected;
    progressTicker_.start(progressTick);
    // Taken and cleared before the run starts, so a request for a full deploy raised meanwhile is
    // kept for the next run; finishDeploy() restores this one on failure.
    const bool reload = needsEngineReload_;
    needsEngineReload_ = false;

    // Turns null when the model is destroyed, so a stage reported after that is dropped.
    QPointer<SettingsModel> model(this);
    const QFuture<DeployService::Outcome> outcome =
        deployer_.deploy(automatic && !reload, [model](const std::string& stage, int64_t total) {
            if (model) model->showStage(stage, total);
        });
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    whenFinished(outcome, this, [this, outcome, ended, startCount, start, durationKey, reload] {
        // Comes before the promise is finished, so the next run in the chain and those awaiting
        // this one see the final state.
        finishDeploy(outcome.result(), startCount, start, durationKey, reload);
        ended->finish();
    });
    return ended->future();
}

void SettingsModel::finishDeploy(const DeployService::Outcome& outcome, int startCount, Clock::time_point start,
                                 const char* durationKey, bool reload) {
    progressTicker_.stop();
    rememberDuration(durationKey, secondsSince(start));
    setDeployState(DeployState::finished(outcome, std::chrono::system_clock::now()));
    if (outcome.kind == DeployService::Outcome::Kind::failure) {
        setDeployProgress(std::nullopt);
        if (reload) needsEngineReload_ = true;
    } else {
        setDeployProgress(1.0);
        // Started at count 3 and still at 3, the run covered every change and the flag is cleared;
        // an edit meanwhile makes it 4, and the flag stays for another run.
        if (changeCount_ == startCount) setHasPendingChanges(false);
    }
    setDeployStage("");
    // Also makes reader() read the built configurations afresh.
    setRevision(revision_ + 1);
    QTimer::singleShot(progressClearDelay, Qt::PreciseTimer, this, [this] {
        // The next run may have begun within the delay, and its progress bar must not be hidden.
        if (deployState_.kind != DeployState::Kind::deploying) setDeployProgress(std::nullopt);
    });
    // A failed run schedules nothing here, so the same failure isn't repeated in a loop.
    if (changeCount_ != startCount && deployState_.kind == DeployState::Kind::succeeded) scheduleAutoDeploy();
}

void SettingsModel::showStage(const std::string& stage, int64_t total) {
    if (stage == "frontend") return setDeployStage("正在应用外观…");
    // Without a positive total there is no number to show, and the general text below is used.
    if (stage == "schemas" && total > 0) return setDeployStage("正在编译 " + std::to_string(total) + " 个配置…");
    setDeployStage("正在部署…");
}

void SettingsModel::tickProgress() {
    if (deployState_.kind != DeployState::Kind::deploying) return progressTicker_.stop();
    const double t = secondsSince(progressStart_);
    // Climbs from 0.05 towards 0.90, fast at first: about 0.81 once the expected duration has
    // passed and 0.89 after twice that. A run that takes longer thus never looks complete;
    // finishDeploy() sets 1.0 on success.
    setDeployProgress(0.05 + 0.85 * (1 - std::exp(-2.2 * t / progressDuration_)));
}

} // namespace tovi
