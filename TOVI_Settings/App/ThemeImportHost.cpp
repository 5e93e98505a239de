/*
 * Keeps the settings window in step with three pieces of model state: queued themes appear as a
 * sheet, an import error as an alert, and a notice as a label floating over the content. Each
 * model signal runs one method that reads the current state again instead of trusting an argument,
 * so a repeated call does no harm. The alert and the notice timer ask the model to clear its
 * state. A link given at launch also enters through the model, when the content is first shown.
 */
#include "TOVI_Settings/App/ThemeImportHost.h"

#include "TOVI_Settings/App/LaunchOptions.h"
#include "TOVI_Settings/App/ThemeImportSheet.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace tovi {

ThemeImportHost::ThemeImportHost(SettingsModel& model, QWidget* content)
    : QObject(content), model_(model), content_(content), notice_(new QLabel(content)), noticeTimer_(new QTimer(this)) {
    // Markup characters in a notice are shown as they are, not interpreted.
    notice_->setTextFormat(Qt::PlainText);
    notice_->setFont(Theme::font(TextStyle::callout, QFont::Medium));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide();
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(noticeMilliseconds);
    connect(noticeTimer_, &QTimer::timeout, this, [this] { model_.dismissThemeNotice(); });
    connect(&model_, &SettingsModel::themeImportsChanged, this, &ThemeImportHost::presentSheet);
    connect(&model_, &SettingsModel::themeImportErrorChanged, this, &ThemeImportHost::presentAlert);
    connect(&model_, &SettingsModel::themeNoticeChanged, this, &ThemeImportHost::showNotice);
    content_->installEventFilter(this);
    // State set before these connections existed sent no signal here, so each kind is read once
    // now.
    presentSheet();
    presentAlert();
    showNotice();
}

// isHidden reads the label's own flag, so a notice counts even while the window itself isn't on
// screen.
QString ThemeImportHost::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

bool ThemeImportHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) placeNotice();
    if (watched == content_ && event->type() == QEvent::Show && !launchOptionRead_) {
        // Show comes again whenever the content is shown again; the flag makes the launch link
        // count once.
        launchOptionRead_ = true;
        // Received without bringing the window forward; a value that isn't a URL does nothing.
        if (const auto value = LaunchOptions::argument(QStringLiteral("--import-theme-url"))) {
            const QUrl url(*value, QUrl::StrictMode);
            // A bare word such as "abc" parses as a valid relative URL, so the scheme is checked
            // as well.
            if (url.isValid() && !url.scheme().isEmpty()) model_.receiveThemeLink(value->toStdString());
        }
    }
    return QObject::eventFilter(watched, event);
}

void ThemeImportHost::presentSheet() {
    const auto& queue = model_.themeImports();
    if (queue.empty()) return;
    const ThemePackage::Decoded& head = queue.front();
    // A change behind the head leaves the open sheet and the choices made in it alone.
    if (sheet_ && sheet_->isVisible() && sheet_->payload() == head.package.payload()) return;
    // A new head of the queue gets a sheet of its own, with fresh choices.
    sheet_ = new ThemeImportSheet(model_, head, SettingsModel::initialThemeTarget(head.package), true,
                                  content_->window());
    // deleteLater waits for the event loop, so the code that finished the sheet can still return
    // through it.
    connect(sheet_, &QDialog::finished, sheet_, &QObject::deleteLater);
    sheet_->open();
}

void ThemeImportHost::presentAlert() {
    const auto& error = model_.themeImportError();
    if (!error) {
        if (alert_) alert_->close();
        return;
    }
    // A new error replaces the text of the alert in place; a second alert is not stacked on it.
    if (alert_) {
        alert_->setInformativeText(QString::fromStdString(*error));
        return;
    }
    alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("无法导入主题"), QStringLiteral("无法导入主题"),
                             QMessageBox::NoButton, content_->window());
    alert_->setTextFormat(Qt::PlainText);
    alert_->setInformativeText(QString::fromStdString(*error));
    alert_->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    alert_->setWindowModality(Qt::WindowModal);
    connect(alert_, &QMessageBox::finished, this, [this] {
        model_.dismissThemeImportError();
        if (alert_) alert_->deleteLater();
    });
    alert_->open();
}

void ThemeImportHost::showNotice() {
    const auto& text = model_.themeNotice();
    notice_->setHidden(!text);
    if (!text) {
        noticeTimer_->stop();
        return;
    }
    // Each new text stays its own 4 s.
    notice_->setText(QStringLiteral("✓ ") + QString::fromStdString(*text));
    notice_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 14px; padding: 6px 16px; }")
                               .arg(Theme::card().name(), Theme::text().name()));
    // Placed only after text and style are set, since both decide the label's size.
    placeNotice();
    notice_->raise();
    noticeTimer_->start();
}

void ThemeImportHost::placeNotice() {
    notice_->adjustSize();
    // Centred near the top: a 200 wide notice in 600 wide content starts at x 200.
    notice_->move((content_->width() - notice_->width()) / 2, 12);
}

} // namespace tovi
