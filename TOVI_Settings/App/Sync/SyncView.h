#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <filesystem>
#include <optional>

class QPushButton;

namespace tovi {

class ActionRow;
class BackupSection;
class SettingsModel;

// The "sync" pane: the folder the word-frequency snapshots are exchanged in,
// this machine's identifier, a sync now, and the backup section. Every change
// goes through the model; the installation file is read on every refresh.
class SyncView : public CardForm {
public:
    explicit SyncView(SettingsModel& model, QWidget* parent = nullptr);

    // The sync folder of an installation record, else the default's name.
    static QString locationText(const ConfigValue& installation);
    // The text of a scalar under the key; nothing for a list, a map or no entry.
    static std::optional<QString> textValue(const ConfigValue& installation, std::string_view key);
    // The iCloud Drive folder of the home folder. "使用 iCloud Drive" is offered
    // only where it exists: elsewhere a folder of that name syncs nothing.
    static std::filesystem::path iCloudDrive();

    QWidget* folderSection() const { return folderSection_; }
    QPushButton* syncButton() const { return sync_; }
    BackupSection* backupSection() const { return backup_; }

private:
    void refresh();
    void chooseFolder();
    void useICloudDrive();

    SettingsModel& model_;
    QWidget* folderSection_;
    ActionRow* syncRow_;
    QPushButton* sync_;
    BackupSection* backup_;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
};

} // namespace tovi
