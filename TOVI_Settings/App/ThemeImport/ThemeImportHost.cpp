/*
 * Turns three pieces of model state into something visible: the theme queue into a sheet, the
 * import error into an alert, and the notice text into a capsule over the content. The present and
 * show methods take no arguments and read the model's current state, so the constructor can run
 * each once for whatever was set before the signals were connected. Dismissal goes through the
 * model as well: the closed alert and the expired timer report to it. An event filter on the
 * content keeps the notice centred and delivers the launch link.
 */
#include "TOVI_Settings/App/ThemeImport/ThemeImportHost.h"

#include "TOVI_Settings/App/ThemeImport/ThemeImportSheet.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/Transitions.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVariantAnimation>
#include <QUrl>

#include <utility>

namespace tovi {

// The notice: a check mark and the text on a card-coloured capsule.
class ThemeImportHost::Notice : public QWidget {
public:
    explicit Notice(QWidget* parent) : QWidget(parent), text_(new ThemeLabel(QString(), Theme::font(TextStyle::callout, QFont::Medium), &Theme::text)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 7, 16, 7);
        row->setSpacing(6);
        row->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), &Theme::success, 14), 0, Qt::AlignVCenter);
        row->addWidget(text_, 0, Qt::AlignVCenter);
    }
    QString text() const { return text_->text(); }
    void setText(const QString& text) {
        text_->setText(text);
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px border fully inside the widget. A radius of half the
        // height makes the ends semicircles: a height of 30 leaves 29 and a radius of 14.5.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::cardBorder(), 1));
        painter.setBrush(Theme::card());
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Colours are looked up while painting, so a repaint is enough to follow a new appearance.
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    ThemeLabel* text_;
};

// The content is the parent of both this object and the notice, so both are deleted with it.
ThemeImportHost::ThemeImportHost(SettingsModel& model, QWidget* content, std::optional<QString> launchLink)
    : QObject(content),
      model_(model),
      content_(content),
      notice_(new Notice(content)),
      noticeTimer_(new QTimer(this)),
      launchLink_(std::move(launchLink)) {
    notice_->hide();
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(noticeMilliseconds);
    // The timer doesn't hide the notice itself; showNotice() does so once the model has no text.
    connect(noticeTimer_, &QTimer::timeout, this, [this] { model_.dismissThemeNotice(); });
    connect(&model_, &SettingsModel::themeImportsChanged, this, &ThemeImportHost::presentSheet);
    connect(&model_, &SettingsModel::themeImportErrorChanged, this, &ThemeImportHost::presentAlert);
    connect(&model_, &SettingsModel::themeNoticeChanged, this, &ThemeImportHost::showNotice);
    content_->installEventFilter(this);
    presentSheet();
    presentAlert();
    showNotice();
}

// isHidden() looks at the notice's own flag, so the text is reported even while the window isn't
// on screen.
QString ThemeImportHost::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

bool ThemeImportHost::eventFilter(QObject* watched, QEvent* event) {
    // A hidden notice is placed when it next shows.
    if (watched == content_ && event->type() == QEvent::Resize && !notice_->isHidden()) placeNotice();
    // Show events come again whenever the content is shown again. Taking the link out of
    // launchLink_ before using it makes this a one-time step.
    if (watched == content_ && event->type() == QEvent::Show && launchLink_) {
        const QString value = *std::exchange(launchLink_, std::nullopt);
        // Received without bringing the window forward; a value that isn't a URL does nothing.
        const QUrl url(value, QUrl::StrictMode);
        // A bare word such as "abc" is a valid relative URL, so the scheme is tested too.
        if (url.isValid() && !url.scheme().isEmpty()) model_.receiveThemeLink(value.toStdString());
    }
    return QObject::eventFilter(watched, event);
}

void ThemeImportHost::presentSheet() {
    const auto& queue = model_.themeImports();
    if (queue.empty()) return;
    const ThemePackage::Decoded& head = queue.front();
    // The queue also changes when a theme joins its end; the open sheet then stays, with the
    // user's choices. Visibility is tested because a closed sheet exists until its deferred
    // deletion.
    if (sheet_ && sheet_->isVisible() && sheet_->payload() == head.package.payload()) return;
    // A new head of the queue gets a sheet of its own, with fresh choices.
    sheet_ = new ThemeImportSheet(model_, head, SettingsModel::initialThemeTarget(head.package), true,
                                  content_->window());
    // Each sheet deletes itself, because sheet_ may already point to its successor. This object
    // connected to the queue signal first, so on a new head it opens the next sheet before the old
    // one closes.
    connect(sheet_, &QDialog::finished, sheet_, &QObject::deleteLater);
    sheet_->open();
}

void ThemeImportHost::presentAlert() {
    const auto& error = model_.themeImportError();
    if (!error) {
        if (alert_) alert_->close();
        return;
    }
    if (alert_) {
        alert_->setInformativeText(QString::fromStdString(*error));
        return;
    }
    // The title once, as the alert's heading; the window's frame names the application.
    alert_ = new QMessageBox(QMessageBox::Warning, content_->window()->windowTitle(), QStringLiteral("无法导入主题"),
                             QMessageBox::NoButton, content_->window());
    alert_->setTextFormat(Qt::PlainText);
    alert_->setInformativeText(QString::fromStdString(*error));
    alert_->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    alert_->setWindowModality(Qt::WindowModal);
    // Runs when the user closes the alert and also after the close() above. Deletion is deferred
    // because the alert is still emitting this signal; alert_ then turns null by itself.
    connect(alert_, &QMessageBox::finished, this, [this] {
        model_.dismissThemeImportError();
        if (alert_) alert_->deleteLater();
    });
    alert_->open();
}

namespace {

// The notice slides down from above its place while fading in, and back up
// while fading out.
const QPointF noticeSlide(0, -20);

QVariantAnimation* noticeMotion() {
    auto* animation = new QVariantAnimation;
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

} // namespace

void ThemeImportHost::showNotice() {
    const auto& text = model_.themeNotice();
    const bool wasShown = !notice_->isHidden();
    if (!text) {
        noticeTimer_->stop();
        if (wasShown) Transitions::leave(notice_, noticeSlide, noticeMotion());
        notice_->hide();
        return;
    }
    // Each new text stays its own 4 s.
    notice_->setText(QString::fromStdString(*text));
    // Placed before it is shown, since resizes are ignored while it is hidden and its old position
    // may be off centre.
    placeNotice();
    notice_->show();
    notice_->raise();
    if (!wasShown) Transitions::enter(notice_, noticeSlide, 1, noticeMotion());
    // Starting a running timer restarts it: a text that arrives 3 s after the last one stays until
    // 7 s, and it replaces the old text without a second entrance.
    noticeTimer_->start();
}

// With a content 800 wide and a notice 200 wide, the left edge lands at 300. A notice wider than
// the content gets a negative position and overhangs both sides equally.
void ThemeImportHost::placeNotice() {
    notice_->adjustSize();
    notice_->move((content_->width() - notice_->width()) / 2, 12);
}

} // namespace tovi
