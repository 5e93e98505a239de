/*
 * Builds the notice from the workspace's folder: reader asks whether the user data directory
 * belongs to a frontend, and make turns the answer into a widget, or into a null pointer when
 * there is no such frontend. The one action, opening Fcitx 5's theme page, goes over the session
 * bus without blocking the window; a failed call ends up as the model's last error.
 */
#include "TOVI_Settings/App/Shared/FrontendNotice.h"

#include "TOVI_Settings/App/Shared/FrontendTexts.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPushButton>

namespace tovi {

namespace {

// Fcitx 5 opens an addon's page of its configuration tool; its themes belong
// to the classic user interface. The answer is not waited for.
void openFcitxTheme(SettingsModel& model, QObject* owner) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                                       QStringLiteral("org.fcitx.Fcitx.Controller1"), QStringLiteral("ConfigureAddon"));
    call << QStringLiteral("classicui");
    // The bus could start Fcitx 5 for the call; the button only asks one that runs.
    call.setAutoStartService(false);
    // Owned by the notice: if that is destroyed before the answer comes, the watcher and its
    // connection go too, and a failure is no longer reported. The model is captured by reference,
    // so it must outlive the notice.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [&model, watcher] {
        watcher->deleteLater();
        if (watcher->isError()) model.setLastError("没能打开 Fcitx 5 的主题设置：Fcitx 5 没有运行，或没有回应。");
    });
}

} // namespace

std::optional<RimeFrontend> FrontendNotice::reader(const SettingsModel& model) {
    return RimeFrontend::owning(model.paths().userDataDir);
}

std::optional<RimeFrontend> FrontendNotice::typingWith(const SettingsModel& model) {
    if (auto owner = reader(model)) return owner;
    return RimeFrontend::installed();
}

QString FrontendNotice::text(const RimeFrontend& frontend, const QString& what) {
    return QStringLiteral("使用 %1 时%2不起作用，仍会保存、同步和备份。").arg(FrontendTexts::frameworkName(frontend), what);
}

Notice* FrontendNotice::make(SettingsModel& model, const QString& what, bool theme) {
    const std::optional<RimeFrontend> frontend = reader(model);
    // Callers have to expect null, as in a folder of the user's own.
    if (!frontend) return nullptr;
    auto* notice = new Notice(text(*frontend, what));
    notice->setObjectName(QStringLiteral("frontendNotice"));
    if (theme && frontend->kind == RimeFrontend::Kind::fcitx5) {
        QPushButton* open = notice->button(QStringLiteral("打开 Fcitx 5 主题设置"));
        QObject::connect(open, &QPushButton::clicked, notice, [&model, notice] { openFcitxTheme(model, notice); });
    }
    return notice;
}

} // namespace tovi
