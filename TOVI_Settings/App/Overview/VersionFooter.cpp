/*
 * Shows the running version, the update preferences with a manual check, and the export of
 * diagnostics. Clicks on the update controls go to the settings model, and its signals bring
 * refresh(), which sets the controls from the model's state. The export runs beside this on a
 * worker thread: exportDiagnostics() asks for a destination and starts it, and finishExport()
 * shows the outcome back on the widget's thread. Its state is exporting_, held here and not in the
 * model, which refresh() also reads to set the button.
 */
#include "TOVI_Settings/App/Overview/VersionFooter.h"

#include "TOVI_Settings/App/Overview/UpdateCard.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/WidthSwitch.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Maintenance/Diagnostics.h"
#include "TOVICore/Support/ServiceRoots.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tovi {
namespace {

// The holder starts without a parent and gets one when a layout takes it in; adding the items to
// its own layout makes them its children.
QWidget* row(const QList<QWidget*>& items, int spacing) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
    return holder;
}

// Without auto-default, Enter in a surrounding dialog doesn't press the button by way of the
// dialog's default handling.
QPushButton* smallButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFont(Theme::font(TextStyle::footnote));
    button->setAutoDefault(false);
    return button;
}

} // namespace

QString VersionFooter::versionLine(const AppVersion& current, bool distribution) {
    QString line = QStringLiteral("托维输入法 ") + QString::fromStdString(current.description());
    if (!distribution) line += QStringLiteral(" · 开发版");
    return line;
}

// Both a missing server and an address without a host give an empty string, which as a tooltip
// shows nothing.
QString VersionFooter::autoCheckHelp() {
    const auto root = ServiceRoots::updateServer();
    const auto host = root ? ServiceRoots::host(*root) : std::nullopt;
    if (!host) return {};
    return QStringLiteral("每天请求一次 ") + QString::fromStdString(*host) +
           QStringLiteral(" 上公开的版本清单，不发送任何输入内容");
}

VersionFooter::VersionFooter(SettingsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      version_(new ThemeLabel({}, Theme::font(TextStyle::footnote), &Theme::secondaryText)),
      notice_(new ThemeLabel({}, Theme::font(TextStyle::footnote), &Theme::secondaryText)),
      autoCheck_(new QCheckBox(QStringLiteral("自动检查更新"))),
      receiveBeta_(new QCheckBox(QStringLiteral("接收测试版"))),
      check_(smallButton(QStringLiteral("检查更新"))),
      checking_(new Spinner(12, check_)),
      noUpdates_(new ThemeLabel(QStringLiteral("此版本不检查更新"), Theme::font(TextStyle::footnote),
                                &Theme::secondaryText)),
      export_(smallButton(QStringLiteral("导出诊断信息…"))),
      exportNotice_(new ThemeLabel({}, Theme::font(TextStyle::footnote), &Theme::secondaryText)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(10);

    for (QCheckBox* box : {autoCheck_, receiveBeta_}) box->setFont(Theme::font(TextStyle::footnote));
    autoCheck_->setToolTip(autoCheckHelp());
    receiveBeta_->setToolTip(QStringLiteral("开启后检查测试版与正式版；关闭后只检查正式版"));
    // The spinner stands in for the label while a check runs; the button keeps its width.
    check_->setMinimumWidth(check_->sizeHint().width());
    // The width above has to be measured while the button still bears its label, as refresh()
    // empties the text during a check. The layout then centres the spinner on the button itself.
    auto* spinnerPlace = new QHBoxLayout(check_);
    spinnerPlace->setContentsMargins(0, 0, 0, 0);
    spinnerPlace->addWidget(checking_, 0, Qt::AlignCenter);
    checking_->hide();

    auto* versionGroup = row({version_, notice_}, 12);
    versionGroup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* updateControls = row({autoCheck_, receiveBeta_, check_, noUpdates_}, 12);
    // A build without an update server offers no check that could never run.
    const bool checks = ServiceRoots::updateServer().has_value();
    // The casts give the list one element type. Visibility is settled here once, since refresh()
    // changes just the checked and enabled states of these controls.
    for (QWidget* control : {static_cast<QWidget*>(autoCheck_), static_cast<QWidget*>(receiveBeta_),
                             static_cast<QWidget*>(check_)})
        control->setHidden(!checks);
    noUpdates_->setHidden(checks);
    updateControls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    firstRow_ = new WidthSwitch(versionGroup, updateControls, 12);
    column->addWidget(firstRow_);

    export_->setToolTip(QString::fromUtf8(Diagnostics::disclosure));
    exportNotice_->hide();
    auto* secondRow = row({export_, exportNotice_}, 12);
    // The stretch takes the spare width, so the button and its result line stay together at the
    // leading edge.
    static_cast<QHBoxLayout*>(secondRow->layout())->addStretch();
    column->addWidget(secondRow);

    // clicked is used rather than toggled because refresh() calls setChecked(), which emits
    // toggled; that would send the model's own value back to it as if the user had chosen it.
    connect(autoCheck_, &QCheckBox::clicked, &model_, [this](bool checked) { model_.setAutoUpdate(checked); });
    connect(receiveBeta_, &QCheckBox::clicked, &model_, [this](bool checked) { model_.setReceiveBeta(checked); });
    connect(check_, &QPushButton::clicked, &model_, [this] { model_.checkForUpdates(true); });
    connect(export_, &QPushButton::clicked, this, &VersionFooter::exportDiagnostics);
    for (const auto signal : {&SettingsModel::updateStateChanged, &SettingsModel::updateCheckingChanged,
                              &SettingsModel::updateProgressChanged, &SettingsModel::updateNoticeChanged})
        connect(&model_, signal, this, &VersionFooter::refresh);
    refresh();
}

void VersionFooter::refresh() {
    version_->setText(versionLine(model_.currentVersion(), model_.isDistributionBuild()));
    // The footer asks the same two functions as the card, so a notice isn't shown in both: with a
    // release on offer the place is the card or hidden, and the footer's line stays empty.
    const bool pending = UpdateCard::offered(model_).has_value();
    const auto& notice = model_.updateNotice();
    const bool showsNotice =
        notice && UpdateCard::noticePlace(pending, model_.updateProgress().has_value()) ==
                      UpdateCard::NoticePlace::footer;
    notice_->setText(showsNotice ? QString::fromStdString(*notice) : QString());
    notice_->setVisible(showsNotice);

    const AppUpdateState& state = model_.updateState();
    autoCheck_->setChecked(state.autoCheck);
    receiveBeta_->setChecked(state.receiveBeta);
    const bool checking = model_.updateChecking();
    // Label and spinner swap together, and the disabled button keeps a second manual check from
    // being started while one runs.
    check_->setText(checking ? QString() : QStringLiteral("检查更新"));
    check_->setEnabled(!checking);
    checking_->setVisible(checking);

    // Because this reads exporting_, a model signal arriving in the middle of an export doesn't
    // enable the button again.
    export_->setEnabled(!exporting_);
}

void VersionFooter::exportDiagnostics() {
    const QString proposed = QString::fromStdString(Diagnostics::filename(model_.clock()));
    const auto destination =
        FilePanels::saveFile(this, proposed, QStringLiteral("*.zip"), QString::fromUtf8(Diagnostics::disclosure));
    // A cancelled panel changes nothing, and the result line of an earlier export stays as it was.
    if (!destination) return;

    // The flag is set before refresh() so that the button is disabled while the archive is
    // written; the old result is cleared so that it can't be taken for this run's.
    exporting_ = true;
    exportNotice_->clear();
    exportNotice_->hide();
    refresh();
    // The watcher lives on this thread, so its finished signal and the slot run here, where
    // widgets may be touched. It is connected before setFuture() so that a quick export can't
    // finish unnoticed, and it is removed with deleteLater() because the slot runs inside its own
    // signal.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        finishExport(watcher->result());
        watcher->deleteLater();
    });
    // The task holds its own Diagnostics object and path and doesn't capture this, so it touches
    // no widget and doesn't need the footer to stay alive.
    watcher->setFuture(QtConcurrent::run([diagnostics = Diagnostics(model_.paths()),
                                          file = std::filesystem::path(destination->toStdString())] {
        // Turns a std::exception into false, so that result() above has a plain answer to hand to
        // finishExport().
        try {
            diagnostics.exportTo(file);
            return true;
        } catch (const std::exception&) {
            return false;  // whatever went wrong, the user is pointed at the destination
        }
    }));
}

// Ends what exportDiagnostics() began; exporting_ has to be cleared before refresh(), or the
// button would stay disabled.
void VersionFooter::finishExport(bool succeeded) {
    exporting_ = false;
    exportNotice_->setText(succeeded ? QStringLiteral("诊断信息已导出")
                                     : QStringLiteral("导出失败，请检查保存位置的写入权限"));
    exportNotice_->show();
    refresh();
}

} // namespace tovi
