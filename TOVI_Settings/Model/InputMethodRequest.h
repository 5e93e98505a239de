#pragma once

#include "TOVI_Settings/Model/DeployService.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <string>

class QDBusMessage;

namespace tovi {

// One request to the running input method: "app.brelt.tovi.reload" with a new
// request id and a mode, answered by any number of "app.brelt.tovi.deploy.progress"
// and one "app.brelt.tovi.deploy.result" carrying the same id. Both listeners
// are in place before the reload is posted, so no answer can be missed. Answers
// count only when sent by the connection that owns the input method's bus name
// at that moment: the request id travels to every client of the session bus,
// and anyone else could otherwise turn a failed deploy into a success.
class InputMethodRequest : public QObject {
    Q_OBJECT

public:
    using Outcome = DeployService::Outcome;

    // Posts the request on the session bus. The future gets the input method's
    // outcome, or nothing when no result came within the time-out; it finishes
    // on the calling thread. The request deletes itself when it ends.
    static QFuture<std::optional<Outcome>> start(const std::string& mode, DeployService::ProgressHandler progress,
                                                 std::chrono::milliseconds timeout, std::string logDir);

private slots:
    void progressPosted(const QString& name, const QVariantMap& info, const QDBusMessage& message);
    void resultPosted(const QString& name, const QVariantMap& info, const QDBusMessage& message);

private:
    InputMethodRequest(DeployService::ProgressHandler progress, std::string logDir);

    bool listen(const char* notification, const char* slot, bool connect);
    bool answersThisRequest(const QVariantMap& info, const QDBusMessage& message) const;
    void end(std::optional<Outcome> outcome);

    QDBusConnection bus_;
    QString requestID_;
    DeployService::ProgressHandler progress_;
    std::string logDir_;
    QDBusServiceWatcher ownerWatcher_;
    QString owner_;  // unique name of the input method's connection; empty when none
    QTimer timeout_;
    QPromise<std::optional<Outcome>> promise_;
    bool ended_ = false;
};

} // namespace tovi
