/*
 * Posts one reload signal on the session bus and turns the signals that come back into a single
 * future. start() creates the object, subscribes to both notifications, sends the reload and
 * starts the timer. Progress is passed straight to the handler, while a result or the time-out
 * leads to end(), which finishes the promise and schedules the object's deletion. Answers and the
 * time-out arrive through the event loop, so the calling thread has to keep one running.
 */
#include "TOVI_Settings/Model/InputMethodRequest.h"

#include "TOVICore/Support/DistributedNotification.h"
#include "TOVICore/Support/UUID.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaType>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tovi {

namespace {

constexpr const char* reloadName = "app.brelt.tovi.reload";
constexpr const char* progressName = "app.brelt.tovi.deploy.progress";
constexpr const char* resultName = "app.brelt.tovi.deploy.result";
// A string and a map of variants, matching the first two parameters of the slots.
constexpr const char* postedSignature = "sa{sv}";

// A value of any D-Bus integer type; nothing for every other value.
std::optional<int64_t> busInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Clamped first, because a value above the int64_t maximum would turn negative in the
        // cast.
        return static_cast<int64_t>(
            std::min<qulonglong>(value.toULongLong(), std::numeric_limits<int64_t>::max()));
    default:
        return std::nullopt;
    }
}

// The type is checked because toString() would also convert numbers and other values to text.
std::optional<QString> busString(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

} // namespace

InputMethodRequest::InputMethodRequest(DeployService::ProgressHandler progress, std::string logDir)
    : bus_(QDBusConnection::sessionBus()),
      requestID_(QString::fromStdString(randomUUIDString())),
      progress_(std::move(progress)),
      logDir_(std::move(logDir)),
      ownerWatcher_(QString::fromUtf8(DeployService::inputMethodBundleID), bus_,
                    QDBusServiceWatcher::WatchForOwnerChange) {
    // The watcher is in place before the owner is asked, so no change between
    // the two goes unseen.
    connect(&ownerWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { owner_ = newOwner; });
    // Without a bus connection there is no interface. owner_ then stays empty, as it does when
    // nobody owns the name yet; in that second case the watcher fills it in once an owner appears.
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        const QDBusReply<QString> reply = daemon->serviceOwner(QString::fromUtf8(DeployService::inputMethodBundleID));
        if (reply.isValid()) owner_ = reply.value();
    }
    timeout_.setSingleShot(true);
    // A coarse timer, Qt's default, may be off by five percent, which is 9 seconds of the default
    // 180.
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, [this] { end(std::nullopt); });
    promise_.start();
}

QFuture<std::optional<InputMethodRequest::Outcome>> InputMethodRequest::start(
    const std::string& mode, DeployService::ProgressHandler progress, std::chrono::milliseconds timeout,
    std::string logDir) {
    // No parent and no other owner: the object lives until end() calls deleteLater(), so each path
    // has to lead there.
    auto* request = new InputMethodRequest(std::move(progress), std::move(logDir));
    QFuture<std::optional<Outcome>> future = request->promise_.future();
    request->listen(progressName, SLOT(progressPosted(QString,QVariantMap,QDBusMessage)), true);
    request->listen(resultName, SLOT(resultPosted(QString,QVariantMap,QDBusMessage)), true);

    QDBusMessage reload = QDBusMessage::createSignal(kNotificationObjectPath, kNotificationInterface,
                                                     kNotificationMember);
    reload << QString::fromUtf8(reloadName)
           << QVariantMap{{"request", request->requestID_}, {"mode", QString::fromStdString(mode)}};
    request->bus_.send(reload);
    request->timeout_.start(timeout);
    return future;
}

// Connects or disconnects with identical arguments, since disconnect() finds a subscription only
// by the same ones. The empty service name accepts every sender, which is why the slots check it
// themselves; `name` limits delivery to signals whose first argument is that notification.
bool InputMethodRequest::listen(const char* notification, const char* slot, bool connect) {
    const QStringList name{QString::fromUtf8(notification)};
    if (connect)
        return bus_.connect(QString(), kNotificationObjectPath, kNotificationInterface, kNotificationMember, name,
                            postedSignature, this, slot);
    return bus_.disconnect(QString(), kNotificationObjectPath, kNotificationInterface, kNotificationMember, name,
                           postedSignature, this, slot);
}

// A missing or non-string id gives nothing and so never equals requestID_. With no known owner, no
// message is accepted, whatever its sender.
bool InputMethodRequest::answersThisRequest(const QVariantMap& info, const QDBusMessage& message) const {
    return !ended_ && busString(info.value("request")) == requestID_ && !owner_.isEmpty() &&
           message.service() == owner_;
}

void InputMethodRequest::progressPosted(const QString&, const QVariantMap& info, const QDBusMessage& message) {
    if (!answersThisRequest(info, message) || !progress_) return;
    // A missing stage becomes an empty string and a missing total 0. Progress doesn't restart the
    // timer: the time-out covers the whole request.
    progress_(busString(info.value("stage")).value_or(QString()).toStdString(),
              busInteger(info.value("total")).value_or(0));
}

void InputMethodRequest::resultPosted(const QString&, const QVariantMap& info, const QDBusMessage& message) {
    if (!answersThisRequest(info, message)) return;
    const QVariant ok = info.value("ok");
    // Only a real boolean true is a success; a missing "ok" or one of another type counts as a
    // failure.
    if (ok.typeId() == QMetaType::Bool && ok.toBool()) return end(Outcome::success());
    const QString text = busString(info.value("message")).value_or(QStringLiteral("部署失败"));
    end(Outcome::failure(text.toStdString() + "（日志：" + logDir_ + "）"));
}

// The one way out for a result and the time-out alike; whichever comes first decides and later
// calls do nothing. ended_ is set before anything else, so answers still delivered until the
// deletion are ignored.
void InputMethodRequest::end(std::optional<Outcome> outcome) {
    if (ended_) return;
    ended_ = true;
    timeout_.stop();
    listen(progressName, SLOT(progressPosted(QString,QVariantMap,QDBusMessage)), false);
    listen(resultName, SLOT(resultPosted(QString,QVariantMap,QDBusMessage)), false);
    promise_.addResult(std::move(outcome));
    promise_.finish();
    // Deferred because end() runs inside a slot of this object or a signal of its own timer, which
    // must return before they are destroyed.
    deleteLater();
}

} // namespace tovi
