#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/App/Sync/RestoreConfirmation.h"
#include "TOVICore/Maintenance/BackupManager.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QCheckBox;
class QPushButton;

namespace tovi {

class CardForm;
class LabelButton;
class SettingsModel;

// The backup and restore section of the sync pane: writes a backup to a file
// the user names, opens one the user picks and restores it after the
// confirmation sheet, shows the running activity or the last notice, and opens
// the folder of the automatic backups. Lives as long as its section; an opened
// backup still waiting for the sheet is discarded with it.
class BackupSection : public QObject {
public:
    BackupSection(SettingsModel& model, CardForm& form);
    ~BackupSection() override;

    QWidget* section() const { return section_; }
    LabelButton* safetyFolderButton() const { return safetyFolder_; }
    QPushButton* backupButton() const { return backup_; }
    QPushButton* restoreButton() const { return restore_; }
    QCheckBox* includeStatsBox() const { return includeStatsBox_; }
    // The status row shown now: the activity or the notice; nullptr without one.
    QWidget* statusRow() const { return status_; }
    RestoreConfirmation* sheet() const { return sheet_; }
    // The opened backup the sheet asks about.
    const std::optional<BackupManager::Opened>& pending() const { return pending_; }
    bool includeStats() const { return includeStats_; }

private:
    void refresh();
    BackupManager manager() const;
    void backup();
    void chooseBackup();
    void present(BackupManager::Opened opened);
    void restorePending();
    void cancelPending();

    SettingsModel& model_;
    CardForm& form_;
    QWidget* section_;
    LabelButton* safetyFolder_;
    QPushButton* backup_ = nullptr;
    QPushButton* restore_ = nullptr;
    QCheckBox* includeStatsBox_ = nullptr;
    QWidget* status_ = nullptr;
    bool includeStats_ = false;
    std::optional<BackupManager::Opened> pending_;
    QPointer<RestoreConfirmation> sheet_;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
};

} // namespace tovi
