#pragma once

#include "TOVICore/Maintenance/BackupManager.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QPushButton;

namespace tovi {

// The sheet that lists what an opened backup holds and asks before restoring
// it: "恢复" (Return) accepts, "取消" (Escape) and every other way out reject.
class RestoreConfirmation : public QDialog {
public:
    explicit RestoreConfirmation(const BackupManager::Manifest& manifest, QWidget* parent = nullptr);

    // What an archive holds, each file counted once, by kind.
    struct Counts {
        int settings = 0;     // TOVI's own data and the configuration files of the RIME folder
        int phrases = 0;      // phrase tables
        int frequencies = 0;  // snapshots of learned words
        int stats = 0;        // usage statistics
        int others = 0;       // schemas, dictionaries, scripts and the rest of a whole folder
        bool operator==(const Counts&) const = default;
    };
    static Counts counts(const BackupManager::Manifest& manifest);
    // (title, value) of each detail row.
    static std::vector<std::pair<QString, QString>> rows(const BackupManager::Manifest& manifest);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* restoreButton() const { return restore_; }

private:
    QPushButton* cancel_;
    QPushButton* restore_;
};

} // namespace tovi
