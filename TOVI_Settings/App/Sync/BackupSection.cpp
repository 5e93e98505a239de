/*
 * Builds the form section for backing up to a file and restoring from one, and runs both through
 * the settings model. refresh makes the rows anew from the model's activity and notice, so what
 * must outlast a rebuild is kept in members. A restore takes two steps: chooseBackup opens an
 * archive and present holds it in pending_ while the confirmation sheet is up, then the sheet's
 * answer leads to restorePending or cancelPending. Whichever runs empties pending_.
 */
#include "TOVI_Settings/App/Sync/BackupSection.h"

#include "TOVI_Settings/App/Sync/RestoreConfirmation.h"
#include "TOVI_Settings/Kit/ActionRow.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/LabelButton.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/BaseDirectories.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace tovi {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

// The form is the parent, so the section object goes with it and form_ stays valid for as long as
// the section is in use.
BackupSection::BackupSection(SettingsModel& model, CardForm& form) : QObject(&form), model_(model), form_(form) {
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(new QLabel(QStringLiteral("备份与恢复")));
    headerLayout->addStretch();
    safetyFolder_ = new LabelButton(QStringLiteral("自动备份"), QStringLiteral("folder"));
    safetyFolder_->setFlat(true);
    safetyFolder_->setFont(Theme::font(TextStyle::caption));
    safetyFolder_->setToolTip(QStringLiteral("恢复前和首次写入输入法目录前自动保存的备份，在 ") +
                              text(BaseDirectories::abbreviatingHome(manager().safetyDirectory)));
    headerLayout->addWidget(safetyFolder_);
    connect(safetyFolder_, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(text(manager().safetyDirectory.string())));
    });
    auto* footer = new QLabel(QStringLiteral("备份只写到你选择的位置，不上传任何地方。不包含 API Key、可重新生成的编译文件和随 App 附带的词库。"));
    footer->setWordWrap(true);
    section_ = form.addSection(header, {}, footer);
    section_->setObjectName(QStringLiteral("backup"));

    // One handler serves all three signals, since refresh reads the model's state as a whole and
    // needn't know what changed.
    for (auto changed : {&SettingsModel::backupActivityChanged, &SettingsModel::backupNoticeChanged,
                         &SettingsModel::revisionChanged})
        connect(&model_, changed, this, [this] { refreshSoon_.request(); });
    refresh();
}

BackupSection::~BackupSection() {
    // Reached with a value when the section goes while the sheet is still unanswered; the opened
    // backup is closed here instead.
    if (pending_) BackupManager::close(*pending_);
}

BackupManager BackupSection::manager() const {
    // Made for each call, so it follows the model's paths as they are at that moment.
    return BackupManager(model_.paths(), model_.statsStore().directory);
}

void BackupSection::refresh() {
    std::error_code error;
    // With the error_code overload a folder that doesn't exist yet gives false and no exception,
    // and the button stays hidden.
    safetyFolder_->setVisible(fs::is_directory(manager().safetyDirectory, error));
    // An activity in progress disables both buttons, so neither a second backup nor a restore can
    // be started from here meanwhile.
    const bool idle = !model_.backupActivity();

    backup_ = new QPushButton(QStringLiteral("备份…"));
    backup_->setEnabled(idle);
    connect(backup_, &QPushButton::clicked, this, &BackupSection::backup);
    auto* backupRow = new ActionRow(QStringLiteral("备份到文件"),
                                    QStringLiteral("设置与手写配置、常用语与短语、词库订阅、自己的方案与词典、学到的词频。"),
                                    backup_);
    backupRow->setObjectName(QStringLiteral("backupRow"));
    includeStatsBox_ = new QCheckBox(QStringLiteral("同时备份输入统计"));
    includeStatsBox_->setFont(Theme::font(TextStyle::caption));
    // The box is new after each refresh and gets its tick from includeStats_. This comes before
    // the connection, so putting the tick back isn't taken for a change.
    includeStatsBox_->setChecked(includeStats_);
    connect(includeStatsBox_, &QCheckBox::toggled, this, [this](bool checked) { includeStats_ = checked; });
    backupRow->addDetail(includeStatsBox_);

    restore_ = new QPushButton(QStringLiteral("恢复…"));
    restore_->setEnabled(idle);
    connect(restore_, &QPushButton::clicked, this, &BackupSection::chooseBackup);
    auto* restoreRow = new ActionRow(QStringLiteral("从备份恢复"),
                                     QStringLiteral("恢复前会先把当前配置自动备份一份，随时可以退回。"), restore_);
    restoreRow->setObjectName(QStringLiteral("restoreRow"));
    QList<QWidget*> rows{backupRow, restoreRow};

    // The old pointer belongs to the previous rows, and with neither an activity nor a notice no
    // new status row is made.
    status_ = nullptr;
    // An activity takes precedence: a notice is shown only when nothing is running.
    if (const auto& activity = model_.backupActivity()) {
        status_ = new QWidget;
        auto* layout = new QHBoxLayout(status_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new Spinner(12));
        auto* label = new ThemeLabel(text(*activity), Theme::font(TextStyle::caption), &Theme::secondaryText);
        label->setObjectName(QStringLiteral("activity"));
        layout->addWidget(label, 1);
    } else if (const auto& notice = model_.backupNotice()) {
        status_ = new StatusLabel(QStringLiteral("checkmark.circle.fill"), text(*notice), Theme::font(TextStyle::caption),
                                  &Theme::success);
    }
    if (status_) {
        status_->setObjectName(QStringLiteral("status"));
        rows.append(status_);
    }
    form_.setRows(section_, rows);
}

void BackupSection::backup() {
    const auto file = FilePanels::saveFile(&form_, text(BackupManager::suggestedName(std::chrono::system_clock::now())),
                                           QStringLiteral("*.") + QLatin1String(BackupManager::fileExtension), QString());
    // Without a chosen file nothing starts.
    if (!file) return;
    // The box as it is now: later changes don't reach the backup.
    model_.createBackup(file->toStdString(), includeStats_);
}

void BackupSection::chooseBackup() {
    // Where the automatic archives are: those made before a restore and before TOVI took a folder over.
    std::error_code error;
    // Until a first automatic backup has made the folder, the panel opens in the home directory.
    const fs::path folder = fs::is_directory(manager().safetyDirectory, error) ? manager().safetyDirectory
                                                                                : BaseDirectories::home();
    const auto file = FilePanels::openFile(&form_, text(folder.string()), {QStringLiteral("*.tovibackup *.zip")},
                                           QStringLiteral("检查备份"), QString());
    if (!file) return;
    // When the model can't open the file there is nothing to confirm, and no sheet appears.
    if (auto opened = model_.openBackup(file->toStdString())) present(std::move(*opened));
}

void BackupSection::present(BackupManager::Opened opened) {
    // Moved before the sheet is made, so the manifest has to be read from pending_ and no longer
    // from opened.
    pending_ = std::move(opened);
    sheet_ = new RestoreConfirmation(pending_->manifest, &form_);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &QDialog::accepted, this, &BackupSection::restorePending);
    connect(sheet_, &QDialog::rejected, this, &BackupSection::cancelPending);
    // open() returns at once, and the answer comes later through accepted or rejected. That is why
    // the backup is held in a member and not in a local variable.
    sheet_->open();
}

void BackupSection::restorePending() {
    if (!pending_) return;
    // Taken out of pending_ before the model is called, so that neither cancelPending nor the
    // destructor can close the backup being restored.
    const BackupManager::Opened opened = std::move(*pending_);
    pending_.reset();
    model_.restoreBackup(opened);
}

void BackupSection::cancelPending() {
    if (!pending_) return;
    BackupManager::close(*pending_);
    // Without the reset the destructor would close the same backup a second time.
    pending_.reset();
}

} // namespace tovi
