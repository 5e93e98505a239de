#pragma once

#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVICore/Workspace/SettingsStore.h"

#include <QString>

class QLabel;

namespace tovi {

class KeyedRows;
class SettingsModel;
class SmartSetupCard;

// The apps pane: the smart setup, every configured application with its start
// mode and three switches (written whole through the model; after each write
// the controls show what the store holds again), and the button that adds an
// application bundle by hand.
class AppOptionsView : public CardForm {
public:
    // With `smartSetup` (launched with "--smart-setup") building the pane starts a scan.
    explicit AppOptionsView(SettingsModel& model, bool smartSetup = false, QWidget* parent = nullptr);

    // Asks for an application bundle and configures it: English, all switches off.
    void chooseApp();

    SmartSetupCard* smartSetup() const { return card_; }
    QString listHeader() const;

private:
    void scheduleRefresh();
    void refresh();
    QWidget* makeRow(const QString& key);

    SettingsModel& model_;
    SmartSetupCard* card_;
    QLabel* listHeader_;
    KeyedRows* rows_;
    bool refreshScheduled_ = false;
};

} // namespace tovi
