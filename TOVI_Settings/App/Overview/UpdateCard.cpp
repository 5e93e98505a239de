/*
 * Offers a newer release on a card and keeps it in step with the settings model. The model's
 * update signals lead to refresh(), which asks offered() for a release, hides the card when there
 * is none, and otherwise fills the labels, the progress bar and the buttons from the model's
 * current state. The buttons change nothing on the card themselves: they call the model, whose
 * signals bring the result back here. offered() and noticePlace() are static because VersionFooter
 * uses them too, so that card and footer agree on where a notice goes.
 */
#include "TOVI_Settings/App/Overview/UpdateCard.h"

#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/ServiceRoots.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cstdio>

namespace tovi {
namespace {

constexpr int progressSteps = 1000;

// Megabytes of 1,000,000 bytes with one decimal and always a point.
QString megabytes(int64_t bytes) {
    // 12,345,678 bytes give "12.3 MB"; 32 characters hold even the largest int64_t in this format.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1'000'000);
    return QString::fromLatin1(text);
}

} // namespace

// Unknown parts are left out of the list rather than added empty, so join() leaves no doubled
// separator.
QString UpdateCard::detail(const AppVersion& current, const AppRelease& release) {
    QStringList parts{QStringLiteral("当前 ") + QString::fromStdString(current.description())};
    if (release.date) parts.append(QStringLiteral("发布于 ") + QString::fromStdString(*release.date));
    // The test is for the presence of a size, not for its value; a release without an installer,
    // or an installer without a size, drops the part.
    if (const auto installer = release.installer(); installer && installer->size)
        parts.append(megabytes(*installer->size));
    parts.append(QStringLiteral("下载后校验 SHA-256 与开发者签名，再交给系统安装器"));
    return parts.join(QStringLiteral(" · "));
}

// The pending release is tested first, so without one the answer is the footer even if downloading
// is true.
UpdateCard::NoticePlace UpdateCard::noticePlace(bool releasePending, bool downloading) {
    if (!releasePending) return NoticePlace::footer;
    return downloading ? NoticePlace::hidden : NoticePlace::card;
}

std::optional<AppRelease> UpdateCard::offered(const SettingsModel& model) {
    // Without an update server no installer can be fetched (a release stored earlier stays unoffered).
    if (!model.isDistributionBuild() || !ServiceRoots::updateServer()) return std::nullopt;
    // The comparison is made against the running version at each call, and an empty result means
    // that nothing is on offer.
    return model.updateState().pending(model.currentVersion());
}

UpdateCard::UpdateCard(SettingsModel& model, QWidget* parent)
    : Card(parent),
      model_(model),
      headline_(new ThemeLabel({}, Theme::font(TextStyle::headline), &Theme::text)),
      detail_(new ThemeLabel({}, Theme::font(TextStyle::callout), &Theme::secondaryText)),
      notes_(new ClampedLabel(3, Theme::font(TextStyle::callout), &Theme::text)),
      progress_(new QProgressBar),
      notice_(new ThemeLabel({}, Theme::font(TextStyle::footnote), &Theme::secondaryText)),
      skip_(new QPushButton(QStringLiteral("跳过此版本"))),
      install_(new ProminentButton(QStringLiteral("下载并安装"))) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    row->addWidget(new SymbolLabel(QStringLiteral("arrow.down.circle.fill"), &Theme::accentText, 30), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(headline_);
    detail_->setWordWrap(true);
    texts->addWidget(detail_);
    texts->addWidget(notes_);
    progress_->setRange(0, progressSteps);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(260);
    texts->addWidget(progress_);
    notice_->setWordWrap(true);
    texts->addWidget(notice_);
    row->addLayout(texts, 1);

    row->addWidget(skip_, 0, Qt::AlignVCenter);
    row->addWidget(install_, 0, Qt::AlignVCenter);
    addWidget(body);

    // Both buttons are disabled by refresh() while a progress value exists, so neither call can be
    // started from here during a download.
    connect(skip_, &QPushButton::clicked, &model_, [this] { model_.skipUpdate(); });
    connect(install_, &QPushButton::clicked, &model_, [this] { model_.installUpdate(); });
    // The braced list compiles because these signals share one pointer-to-member type; a signal
    // with other parameters needs a connect of its own.
    for (const auto signal : {&SettingsModel::updateStateChanged, &SettingsModel::updateProgressChanged,
                              &SettingsModel::updateNoticeChanged})
        connect(&model_, signal, this, &UpdateCard::refresh);
    refresh();
}

// Reads everything afresh, so it can follow any of the signals in any order. With nothing on offer
// it returns right after hiding the card, and the labels keep their old text unseen.
void UpdateCard::refresh() {
    const auto release = offered(model_);
    setVisible(release.has_value());
    if (!release) return;
    headline_->setText(QStringLiteral("新版本 ") + QString::fromStdString(release->appVersion().description()) +
                       QStringLiteral(" 可以更新"));
    detail_->setText(detail(model_.currentVersion(), *release));
    const QString notes = QString::fromStdString(release->notes.value_or(std::string()));
    notes_->setText(notes);
    notes_->setVisible(!notes.isEmpty());

    const auto progress = model_.updateProgress();
    progress_->setVisible(progress.has_value());
    // A progress value that exists but is 0 still shows the bar, empty; the bar disappears when
    // the model has no value at all.
    if (progress) progress_->setValue(qRound(*progress * progressSteps));
    const auto& notice = model_.updateNotice();
    // A release is known to be pending at this point, hence the fixed true; what remains open is
    // whether a download hides the notice.
    const bool showsNotice = notice && noticePlace(true, progress.has_value()) == NoticePlace::card;
    notice_->setText(showsNotice ? QString::fromStdString(*notice) : QString());
    notice_->setVisible(showsNotice);
    skip_->setEnabled(!progress);
    install_->setEnabled(!progress);
}

// Replaces the painting of Card altogether: the fill comes first, so that the translucent edge
// lies over it.
void UpdateCard::paintEvent(QPaintEvent*) {
    // The one card of the overview with an accent edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(body, Theme::card());
    // A pen one pixel wide is centred on its path, so the path is inset by half a pixel to keep
    // the stroke inside the widget: at a width of 400 it runs from 0.5 to 399.5 and covers 0 to
    // 400. The radius shrinks by the same half to keep both curves concentric.
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    QColor accent = Theme::accent();
    accent.setAlphaF(0.6f);
    painter.setPen(QPen(accent, 1));
    painter.drawPath(edge);
}

} // namespace tovi
