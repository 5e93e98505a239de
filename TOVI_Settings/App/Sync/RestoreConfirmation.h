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

    // (title, value) of each detail row.
    static std::vector<std::pair<QString, QString>> rows(const BackupManager::Manifest& manifest);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* restoreButton() const { return restore_; }

private:
    QPushButton* cancel_;
    QPushButton* restore_;
};

} // namespace tovi
