#pragma once

#include "TOVI_Settings/App/Shared/AppState.h"

#include <QObject>

#include <memory>

class QMainWindow;
class QSettings;
class QTranslator;

namespace tovi {

class OnboardingHost;
class RootView;
class SettingsInstance;
class SettingsModel;

// The settings application: its one model, the selected pane, the start-up
// housekeeping and the one window with its menus. Made once, after the
// QApplication; closing the window quits.
class TOVISettingsApp : public QObject {
public:
    // In this order: the model, the initial pane ("--pane", else the overview),
    // the legacy defaults, the forced appearance ("--appearance" exactly "dark"
    // or "light"). The window is made but not shown. A keyring API key moves
    // into the credentials file right after the window's first frame, or
    // before the window is made when it opens on the AI pane, which shows it.
    explicit TOVISettingsApp(QObject* parent = nullptr);
    ~TOVISettingsApp() override;

    // Copies the former bundle identifier's defaults into the application's
    // once: keys already set and keys beginning with "NS" stay out; a missing
    // legacy domain copies nothing and leaves the flag unset.
    static void migrateLegacyDefaults();
    static void migrateLegacyDefaults(QSettings& standard, QSettings& legacy);

    // Qt's own dialogs and buttons (the file choosers, the standard buttons)
    // in Simplified Chinese, from Qt's installed translations; the
    // translator, owned by the application, or none when they are missing.
    static QTranslator* installQtTranslations();

    SettingsModel& model() const { return *model_; }
    AppState& state() const { return *state_; }
    QMainWindow& window() const { return *window_; }
    RootView& rootView() const { return *rootView_; }
    OnboardingHost& onboardingHost() const { return *onboardingHost_; }

    // Selects the About pane and brings the window forward.
    void showAbout();
    // A link opened from the desktop ("--open-url", or handed over by a later
    // start): the window comes forward and the model receives the link.
    void openURL(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void bringForward();
    // Start-up work that the first frame does not wait for.
    void afterFirstFrame();
    // Once per start.
    void migrateKeychain();

    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<QMainWindow> window_;
    SettingsInstance* instance_ = nullptr;
    RootView* rootView_ = nullptr;
    OnboardingHost* onboardingHost_ = nullptr;
    bool keychainMigrated_ = false;
};

} // namespace tovi
