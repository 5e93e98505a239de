#include "TOVI_Settings/App/Shell/TOVISettingsApp.h"

#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Onboarding/OnboardingHost.h"
#include "TOVI_Settings/App/Shell/DeployButton.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Shell/SettingsInstance.h"
#include "TOVI_Settings/App/Shell/StartupHeap.h"
#include "TOVI_Settings/App/ThemeImport/ThemeImportHost.h"
#include "TOVI_Settings/Kit/ButtonAccessibility.h"
#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVIAI/CredentialStore.h"
#include "TOVICore/Maintenance/OldPlaces.h"
#include "TOVI_Settings/App/AI/AIAssistantView.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QDBusConnection>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>

namespace tovi {

TOVISettingsApp::TOVISettingsApp(QObject* parent) : QObject(parent) {
    // Before the model works out its places: the default workspace may be among the moved.
    const auto moveNotice = OldPlaces::notice(OldPlaces::moveAll());
    model_ = std::make_unique<SettingsModel>();
    if (moveNotice) model_->setLastError(*moveNotice);
    KitStyle::install();
    installButtonAccessibility();
    const auto pane = LaunchOptions::argument(QStringLiteral("--pane"));
    state_ = std::make_unique<AppState>(pane ? Pane::fromRawValue(*pane).value_or(Pane::overview) : Pane(Pane::overview));
    migrateLegacyDefaults();
    if (state_->selection() == Pane::ai) migrateKeychain();
    const auto appearance = LaunchOptions::argument(QStringLiteral("--appearance"));
    if (appearance == QStringLiteral("dark")) Theme::setForcedAppearance(Theme::Appearance::dark);
    else if (appearance == QStringLiteral("light")) Theme::setForcedAppearance(Theme::Appearance::light);
    buildWindow();
    instance_ = new SettingsInstance(this);
    if (instance_->registerOn(QDBusConnection::sessionBus()))
        connect(instance_, &SettingsInstance::urlReceived, this, &TOVISettingsApp::openURL);
}

TOVISettingsApp::~TOVISettingsApp() = default;

bool TOVISettingsApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Paint) {
        window_->removeEventFilter(this);
        // Queued behind the paint, so it runs once the frame has been shown.
        QMetaObject::invokeMethod(this, &TOVISettingsApp::afterFirstFrame, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TOVISettingsApp::afterFirstFrame() {
    releaseStartupHeap();
    migrateKeychain();
    // Now rather than on the way into the first pane that shows phrases.
    model_->readPhrasesOnce();
}

void TOVISettingsApp::migrateKeychain() {
    // Round trips to the desktop keyring, which may first have to start.
    if (keychainMigrated_) return;
    keychainMigrated_ = true;
    if (CredentialStore("openai-compatible", CredentialStore::defaultURL()).migrateFromKeychain() ==
        CredentialStore::KeychainMigration::refused)
        AIAssistantView::reportKeychainRefusal(std::string(CredentialStore::unusableKeychainKeyDescription));
}

QTranslator* TOVISettingsApp::installQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QStringLiteral("zh_CN")), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void TOVISettingsApp::migrateLegacyDefaults() {
    QSettings standard(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings"));
    QSettings legacy(QStringLiteral("dev.vardin"), QStringLiteral("tovi.settings"));
    migrateLegacyDefaults(standard, legacy);
}

void TOVISettingsApp::migrateLegacyDefaults(QSettings& standard, QSettings& legacy) {
    const QString flag = QStringLiteral("migratedFromLegacyBundleID");
    if (standard.value(flag).toBool()) return;
    // A domain that was never written has no file; look again at the next start.
    if (!QFileInfo::exists(legacy.fileName())) return;
    for (const QString& key : legacy.allKeys()) {
        if (standard.contains(key) || key.startsWith(QStringLiteral("NS"))) continue;
        standard.setValue(key, legacy.value(key));
    }
    standard.setValue(flag, true);
    standard.sync();
}

void TOVISettingsApp::showAbout() {
    state_->setSelection(Pane::about);
    bringForward();
}

void TOVISettingsApp::openURL(const QString& url) {
    // Forward first: the link's sheet or alert opens at once, and raising the
    // window after it would cover it where no window manager keeps it on top.
    bringForward();
    model_->receiveThemeLink(url.toStdString());
}

void TOVISettingsApp::bringForward() {
    if (window_->isMinimized()) window_->showNormal();
    else window_->show();
    window_->raise();
    window_->activateWindow();
}

void TOVISettingsApp::buildWindow() {
    window_ = std::make_unique<QMainWindow>();
    window_->setObjectName(QStringLiteral("main"));
    window_->installEventFilter(this);
    rootView_ = new RootView(*model_, *state_);
    // The first-run assistant stands in for the content until finished once;
    // the host sets the window's minimum for the page it shows.
    onboardingHost_ = new OnboardingHost(*model_, *state_, LaunchOptions::processArguments(), rootView_);
    window_->setCentralWidget(onboardingHost_);
    // Theme links reach the window whichever page it shows.
    new ThemeImportHost(*model_, onboardingHost_, LaunchOptions::argument(QStringLiteral("--import-theme-url")));
    window_->setWindowTitle(RootView::windowTitle(state_->selection()));
    window_->resize(1080, 720);

    QMenu* application = window_->menuBar()->addMenu(QStringLiteral("TOVI Settings"));
    application->addAction(QStringLiteral("关于托维输入法"), this, &TOVISettingsApp::showAbout);
    QMenu* deploy = window_->menuBar()->addMenu(QStringLiteral("部署"));
    QAction* redeploy = deploy->addAction(QStringLiteral("重新部署"), this, [this] { model_->deploy(false); });
    redeploy->setShortcut(DeployButton::shortcut());
    redeploy->setObjectName(QStringLiteral("redeploy"));
}

} // namespace tovi
