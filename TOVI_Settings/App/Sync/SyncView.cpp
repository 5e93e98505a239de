/*
 * Builds the pane once in the constructor and refills its folder card on every refresh. The folder
 * and the identifier come straight from the installation record in the model's store, and no copy
 * is kept here. Click handlers pass their change to the model and leave the rows alone. The
 * model's signals then request a refresh, which puts the new state on screen.
 */
#include "TOVI_Settings/App/Sync/SyncView.h"

#include "TOVI_Settings/App/Sync/BackupSection.h"
#include "TOVI_Settings/Kit/ActionRow.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/TextTint.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>

namespace tovi {

namespace fs = std::filesystem;

SyncView::SyncView(SettingsModel& model, QWidget* parent) : CardForm(parent), model_(model) {
    addSection(QString(),
               {new PaneHeader(QStringLiteral("同步与备份"),
                               QStringLiteral("在多台电脑之间合并用户词频；或把全部配置备份成一个文件，换机、重装时一键恢复。"),
                               QStringLiteral("arrow.triangle.2.circlepath"))});
    folderSection_ = addSection(QStringLiteral("同步目录"), {});
    folderSection_->setObjectName(QStringLiteral("syncFolder"));

    sync_ = new QPushButton(QStringLiteral("同步"));
    sync_->setObjectName(QStringLiteral("sync"));
    syncRow_ = new ActionRow(QStringLiteral("立即同步"),
                             QStringLiteral("导出本机词频快照到同步目录，并合并其他设备的快照。"), sync_);
    addSection(QString(), {syncRow_});
    connect(sync_, &QPushButton::clicked, this, [this] { model_.syncNow(); });

    backup_ = new BackupSection(model_, *this);

    // Both signals only request a refresh. A refresh builds new buttons for the folder card, and a
    // signal could arrive while one of the present buttons is still handling its click.
    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
    connect(&model_, &SettingsModel::deployStateChanged, this, [this] { refreshSoon_.request(); });
    // Fills the folder section, which was added without rows. It uses folderSection_ and sync_, so
    // both must be set by now.
    refresh();
}

// Text that is present but empty comes back as an empty string, so callers treat it as a value and
// not as a missing entry.
std::optional<QString> SyncView::textValue(const ConfigValue& installation, std::string_view key) {
    const ConfigValue* value = installation[key];
    if (!value) return std::nullopt;
    const auto text = value->stringValue();
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

QString SyncView::locationText(const ConfigValue& installation) {
    return textValue(installation, "sync_dir").value_or(QStringLiteral("默认（用户目录/sync）"));
}

// The rows are built anew each time and handed to setRows, so their widgets are locals and not
// members. Only sync_ lives on between refreshes and has its state switched.
void SyncView::refresh() {
    const ConfigValue installation = model_.store().installationInfo();
    // The same lookup feeds the label and the reset button: a sync_dir that holds a list shows the
    // default's name and leaves nothing to reset.
    const bool hasFolder = textValue(installation, "sync_dir").has_value();

    // Cutting in the middle keeps the start of the path and its last folder readable.
    auto* location = new ElidedLabel(locationText(installation), Qt::ElideMiddle);
    location->setObjectName(QStringLiteral("location"));
    location->setToolTip(location->text());
    tintText(location, &Theme::secondaryText);
    QList<QWidget*> rows{new LabeledRow(QStringLiteral("位置"), location)};

    auto* buttons = new QWidget;
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* choose = new QPushButton(QStringLiteral("选择文件夹…"));
    auto* reset = new QPushButton(QStringLiteral("恢复默认"));
    reset->setEnabled(hasFolder);
    connect(choose, &QPushButton::clicked, this, &SyncView::chooseFolder);
    connect(reset, &QPushButton::clicked, this, [this] { model_.setSyncDir(std::nullopt); });
    layout->addWidget(choose);
    if (fs::is_directory(iCloudDrive())) {
        auto* iCloud = new QPushButton(QStringLiteral("使用 iCloud Drive"));
        connect(iCloud, &QPushButton::clicked, this, &SyncView::useICloudDrive);
        layout->addWidget(iCloud);
    }
    layout->addWidget(reset);
    layout->addStretch();
    rows.append(buttons);

    if (const auto identifier = textValue(installation, "installation_id")) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(Theme::font(TextStyle::caption).pixelSize());
        auto* value = new ThemeLabel(*identifier, font, &Theme::text);
        value->setObjectName(QStringLiteral("machineID"));
        // The identifier is read from a record, and plain text keeps Qt from taking tags in it for
        // markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows.append(new LabeledRow(QStringLiteral("本机标识"), value));
    }
    setRows(folderSection_, rows);

    // Off while a deployment runs; the refresh requested by deployStateChanged turns it on again.
    sync_->setEnabled(model_.deployState().kind != SettingsModel::DeployState::Kind::deploying);
}

// A cancelled panel gives no folder, and the stored setting stays as it was.
void SyncView::chooseFolder() {
    if (const auto folder = FilePanels::chooseFolder(this, QString(), QStringLiteral("选择"), QString()))
        model_.setSyncDir(folder->toStdString());
}

fs::path SyncView::iCloudDrive() { return BaseDirectories::home() / "Library/Mobile Documents/com~apple~CloudDocs"; }

// The folder is an ordinary path; iCloud Drive need not be on to store it.
void SyncView::useICloudDrive() {
    const fs::path folder = iCloudDrive() / "TOVI/sync";
    std::error_code ignored;
    // An existing folder is no error. With the error code passed in, a failure doesn't throw into
    // the click handler, and the path is stored all the same.
    fs::create_directories(folder, ignored);
    model_.setSyncDir(folder.string());
}

} // namespace tovi
