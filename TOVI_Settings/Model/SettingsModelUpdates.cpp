/*
 * Keeps the model's picture of application updates: the stored record, whether a check is running,
 * how far an installation has got and the notice shown. Checks and downloads run on pool threads
 * with copies of the model's values, wrapped in attempt so that an outcome carries either a value
 * or an error text. whenFinished then handles that outcome with the model as context, and the
 * setters change the fields and name the signal to announce. A returned future finishes after the
 * fields have settled; a request with nothing to do gets one that is already finished.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/Attempt.h"
#include "TOVI_Settings/Model/Futures.h"

#include "TOVICore/Maintenance/AppUpdateChecker.h"

#include <QPointer>
#include <QProcess>
#include <QtConcurrent>

namespace fs = std::filesystem;

namespace tovi {

namespace {

constexpr double checkInterval = 86400;  // one day, in seconds

} // namespace

void SettingsModel::setUpdateState(AppUpdateState state) {
    assign(updateState_, std::move(state), &SettingsModel::updateStateChanged);
}

// The flag is also the guard against overlapping checks, as checkForUpdates returns early while it
// is set.
void SettingsModel::setUpdateChecking(bool checking) {
    assign(updateChecking_, checking, &SettingsModel::updateCheckingChanged);
}

// No value means that no installation is running, while 0.0 means one has started and has not
// reported yet. installUpdate relies on the difference, so the value has to be cleared whenever an
// installation ends.
void SettingsModel::setUpdateProgress(std::optional<double> progress) {
    assign(updateProgress_, progress, &SettingsModel::updateProgressChanged);
}

void SettingsModel::setUpdateNotice(std::optional<std::string> notice) {
    assign(updateNotice_, std::move(notice), &SettingsModel::updateNoticeChanged);
}

// The record is read from disk first, because whether a check is due is judged on it. That also
// replaces a choice held only in memory after a failed save. The check started here passes false
// and so leaves the notice alone.
QFuture<void> SettingsModel::refreshUpdates() {
    setUpdateState(AppUpdateState::load(paths_));
    if (!isDistributionBuild_ || !updateState_.isDue(clock(), checkInterval)) return QtFuture::makeReadyFuture();
    return checkForUpdates(false);
}

QFuture<void> SettingsModel::checkForUpdates(bool userInitiated) {
    // The caller gets a finished future here, not the one of the check already running.
    if (updateChecking_) return QtFuture::makeReadyFuture();
    setUpdateChecking(true);
    if (userInitiated) setUpdateNotice(std::nullopt);

    // The capture list copies the paths, version and time on the calling thread, so the worker
    // doesn't touch the model's fields.
    const QFuture<Attempt<std::optional<AppRelease>>> checked =
        QtConcurrent::run([paths = paths_, current = currentVersion_, now = clock()] {
            return attempt([&] { return AppUpdateChecker().check(paths, current, now); });
        });
    auto done = startedPromise();
    whenFinished(checked, this, [this, checked, userInitiated, done] {
        const auto outcome = checked.result();
        // There are two optionals here. The outer one is empty if the check failed; the inner one
        // is empty if it succeeded and found no release. This test therefore means success, and
        // *release asks whether there is something newer.
        if (const auto& release = outcome.value) {
            setUpdateState(AppUpdateState::load(paths_));
            if (userInitiated) {
                if (isDistributionBuild_) {
                    // A release that was found needs no notice in a distribution build, since the
                    // reloaded state carries it. A development build can't install, so it names
                    // the version instead.
                    if (!*release) setUpdateNotice("已是最新版本");
                } else {
                    setUpdateNotice(*release ? "开发版：最新正式版为 " + (*release)->appVersion().description()
                                             : "开发版：没有更新的正式版");
                }
            }
        } else if (userInitiated) {
            setUpdateNotice("检查失败：" + outcome.error);
        }
        // Both branches end here, so a failed check doesn't block the next one. The flag is
        // cleared before the promise finishes, so whoever waits on the future finds the check
        // over.
        setUpdateChecking(false);
        done->finish();
    });
    return done->future();
}

void SettingsModel::skipUpdate() {
    // Copied before the record is reloaded, so the version skipped is the one the model was
    // offering, even if the file has changed since.
    const auto release = updateState_.available;
    if (!release) return;
    AppUpdateState state = AppUpdateState::load(paths_);
    state.skipped = release->appVersion().description();
    setUpdateState(std::move(state));
    try {
        updateState_.save(paths_);
    } catch (const std::exception&) {
        // The model keeps the choice until the record is next reloaded.
    }
}

QFuture<void> SettingsModel::installUpdate() {
    if (!isDistributionBuild_) return QtFuture::makeReadyFuture();
    const auto release = updateState_.pending(currentVersion_);
    // The optional is tested, not its number, so an installation still at 0.0 already blocks a
    // second one.
    if (!release || updateProgress_) return QtFuture::makeReadyFuture();
    setUpdateNotice(std::nullopt);
    // Must be set before the download starts, since reports are dropped while there is no
    // progress.
    setUpdateProgress(0.0);

    // A report that arrives after the installation ended finds no progress and is dropped.
    QPointer<SettingsModel> model(this);
    const auto progress = [model](double fraction) {
        if (!model) return;
        // The download reports from a pool thread; the queued call moves the change to the model's
        // own thread.
        QMetaObject::invokeMethod(
            model.data(),
            [model, fraction] {
                if (model && model->updateProgress_) model->setUpdateProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    // Both steps share one attempt, and the path is returned only once verifySignature has come
    // back without throwing. The handler below therefore never sees a path that was merely
    // downloaded.
    const QFuture<Attempt<fs::path>> verified = QtConcurrent::run([release = *release, paths = paths_, progress] {
        return attempt([&] {
            const fs::path installer = AppUpdateChecker().download(release, paths, progress);
            AppUpdateChecker::verifySignature(installer);
            return installer;
        });
    });
    auto done = startedPromise();
    whenFinished(verified, this, [this, verified, done] {
        const auto outcome = verified.result();
        if (const auto& installer = outcome.value) {
            // Only a package whose signature was accepted is ever opened.
            QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(installer->string())});
            setUpdateNotice("已打开安装器，按提示完成更新");
        } else {
            setUpdateNotice("更新失败：" + outcome.error);
        }
        // Cleared after success and failure alike, which lets installUpdate start again. The
        // opened installer is a detached process and nothing here waits for it.
        setUpdateProgress(std::nullopt);
        done->finish();
    });
    return done->future();
}

// Starts from the stored record and changes a single field, so the save doesn't write back older
// values of the others.
void SettingsModel::setAutoUpdate(bool enabled) {
    AppUpdateState state = AppUpdateState::load(paths_);
    state.autoCheck = enabled;
    setUpdateState(std::move(state));
    try {
        updateState_.save(paths_);
    } catch (const std::exception&) {
        // The choice takes effect at the next refresh all the same.
    }
}

// Unlike the other two choices, this one isn't kept when saving fails: the notice says so and the
// stored record is shown again.
void SettingsModel::setReceiveBeta(bool enabled) {
    AppUpdateState state = AppUpdateState::load(paths_);
    state.setReceiveBeta(enabled);
    setUpdateState(std::move(state));
    // Clears an older notice before saving, so that a notice left afterwards belongs to this
    // change.
    setUpdateNotice(std::nullopt);
    try {
        updateState_.save(paths_);
    } catch (const std::exception&) {
        setUpdateNotice("无法保存更新通道");
        setUpdateState(AppUpdateState::load(paths_));
    }
}

} // namespace tovi
