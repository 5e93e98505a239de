#pragma once

#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tovi::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the event loop for the given time.
inline void pump(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds; false when the time ran out.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 60s) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        pump(5ms);
    }
    return true;
}

// The future's value, waiting through the event loop.
template <typename T>
T await(const QFuture<T>& future, std::chrono::milliseconds timeout = 60s) {
    if (!waitUntil([&] { return future.isFinished(); }, timeout)) throw std::runtime_error("future did not finish");
    if constexpr (!std::is_void_v<T>) return future.result();
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The settings application's user defaults, emptied.
inline void clearUserDefaults() { QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).clear(); }

inline std::optional<double> userDefault(const char* key) {
    const QVariant value = QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toDouble();
}

inline void setUserDefault(const char* key, double value) {
    QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).setValue(key, value);
}

// A temporary HOME for the settings application, optionally holding the input
// method bundle in its per-user place (".local/lib/tovi/TOVI.app") whose
// "Contents/Helpers/tovi" logs its arguments (one run a line) and then runs the
// built tool, and whose "Contents/SharedSupport" is the build's shared data.
class SettingsHome {
public:
    SettingsHome()
        : homeEnv_("HOME", home_.path().string()),
          userDirEnv_("TOVI_USER_DIR", std::nullopt),
          sharedDirEnv_("TOVI_SHARED_DIR", std::nullopt),
          statsDirEnv_("TOVI_STATS_DIR", std::nullopt),
          // No RIME frontend installed: the default workspace is TOVI's own, ~/.local/share/tovi/rime.
          dataDirsEnv_("XDG_DATA_DIRS", (home_ / "share").string()),
          dataHomeEnv_("XDG_DATA_HOME", std::nullopt),
          stateHomeEnv_("XDG_STATE_HOME", std::nullopt),
          componentsEnv_("IBUS_COMPONENT_PATH", std::nullopt) {
        clearUserDefaults();
    }

    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path bundle() const { return TOVIInstallations::userURL(home_.path()); }
    std::filesystem::path userDir() const { return home_ / ".local/share/tovi/rime"; }
    std::filesystem::path logDir() const { return home_ / ".local/state/tovi"; }
    std::filesystem::path toolLog() const { return home_ / "tool.log"; }

    void installBundle() {
        writeBundle(bundle(),
                    {{"CFBundleIdentifier", std::string("app.brelt.inputmethod.tovi")},
                     {"CFBundleVersion", std::string("1")},
                     {"TOVIReleaseVersion", std::string("0.1.12")}},
                    PlistFormat::xml);
        std::filesystem::create_directory_symlink(sharedSupport(), bundle() / "Contents/SharedSupport");
        setTool("printf '%s\\n' \"$*\" >> '" + toolLog().string() + "'\nexec '" TOVI_TEST_TOOL "' \"$@\"\n");
    }

    // Replaces "Contents/Helpers/tovi" by a shell script with this body.
    void setTool(const std::string& body) {
        const std::filesystem::path tool = bundle() / "Contents/Helpers/tovi";
        writeFile(tool, "#!/bin/sh\n" + body);
        ::chmod(tool.c_str(), 0755);
    }

    // The arguments of each run of the tool so far.
    std::vector<std::string> toolRuns() const {
        std::vector<std::string> runs;
        std::string text = readFile(toolLog());
        for (size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            runs.push_back(text.substr(0, end));
        return runs;
    }

private:
    TempDir home_;
    ScopedEnv homeEnv_;
    ScopedEnv userDirEnv_;
    ScopedEnv sharedDirEnv_;
    ScopedEnv statsDirEnv_;
    ScopedEnv dataDirsEnv_;
    ScopedEnv dataHomeEnv_;
    ScopedEnv stateHomeEnv_;
    ScopedEnv componentsEnv_;
};

// Posts a notification from the given connection of the session bus.
inline void post(QDBusConnection bus, const QString& name, const QVariantMap& info) {
    QDBusMessage message = QDBusMessage::createSignal("/app/brelt/tovi", "app.brelt.tovi.Notifications", "Posted");
    message << name << info;
    bus.send(message);
}

// A stand-in for the running input method: a connection of its own that owns
// the input method's bus name, records each reload request and answers it as
// the test says.
class StandInInputMethod : public QObject {
    Q_OBJECT

public:
    struct Request {
        QString id;
        QString mode;
        Clock::time_point received;
    };

    explicit StandInInputMethod(const QString& connectionName = QStringLiteral("stand-in"))
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        bus_.registerService(QStringLiteral("app.brelt.inputmethod.tovi"));
        bus_.connect(QString(), "/app/brelt/tovi", "app.brelt.tovi.Notifications", "Posted",
                     {QStringLiteral("app.brelt.tovi.reload")}, "sa{sv}", this, SLOT(reload(QString,QVariantMap)));
        // The model's connection learns of the new owner before any request.
        waitUntil([] {
            const auto reply = QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("app.brelt.inputmethod.tovi"));
            return reply.isValid() && reply.value();
        });
    }
    ~StandInInputMethod() override {
        bus_.unregisterService(QStringLiteral("app.brelt.inputmethod.tovi"));
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    // What to do with a request; nothing by default.
    std::function<void(const Request&)> onRequest;
    std::vector<Request> requests;

    void answer(const QString& name, const QVariantMap& info) { post(bus_, name, info); }
    void succeed(const Request& request) { result(request, {{"ok", true}}); }
    void fail(const Request& request, const QString& message) {
        result(request, {{"ok", false}, {"message", message}});
    }
    void result(const Request& request, QVariantMap info) {
        info.insert("request", request.id);
        answer(QStringLiteral("app.brelt.tovi.deploy.result"), info);
    }
    void progress(const Request& request, QVariantMap info) {
        info.insert("request", request.id);
        answer(QStringLiteral("app.brelt.tovi.deploy.progress"), info);
    }
    // Answers with success after the given time.
    void succeedAfter(std::chrono::milliseconds delay) {
        onRequest = [this, delay](const Request& request) {
            QTimer::singleShot(delay, this, [this, request] { succeed(request); });
        };
    }

private slots:
    void reload(const QString&, const QVariantMap& info) {
        requests.push_back({info.value("request").toString(), info.value("mode").toString(), Clock::now()});
        if (onRequest) onRequest(requests.back());
    }

private:
    QDBusConnection bus_;
};

} // namespace tovi::test
