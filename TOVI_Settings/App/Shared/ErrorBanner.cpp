/*
 * Shows the model's last error as a banner that slides and fades at the bottom of its parent. A
 * change of lastError leads to refresh(), which steers one animation value, the presence, from 0
 * (out of sight) to 1 (fully in) or back. Each step of it sets the opacity and calls place() with
 * the last rectangle, and place() wraps the text again before it computes the height. The banner
 * hides only when the way out has finished, so the old text stays readable while it leaves.
 */
#include "TOVI_Settings/App/Shared/ErrorBanner.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>

namespace tovi {
namespace {

// Kept free on the left, the right and below the banner.
constexpr int outerMargin = 16;
// Enough for an error and what to do about it; a longer text is cut, whole in
// the tooltip and for a screen reader.
constexpr int shownLines = 5;

const QColor red(255, 59, 48);

// The first `count` lines of the text wrapped at `width`; the last one elided
// when more text follows.
QString firstLines(const QString& text, const QFont& font, int width, int count) {
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    const QFontMetrics metrics(font);
    // Wraps one paragraph after another until count lines are filled. For "a\nb" and a count of 1,
    // the first paragraph fills the only line, the second still follows, and the result is "a…".
    for (qsizetype p = 0; p < paragraphs.size() && lines.size() < count; ++p) {
        QTextLayout layout(paragraphs[p], font);
        layout.beginLayout();
        int start = 0;
        bool laidOut = false;
        while (lines.size() < count) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            laidOut = true;
            start = line.textStart();
            lines.append(paragraphs[p].mid(start, line.textLength()));
        }
        layout.endLayout();
        // Keeps a blank line for a paragraph that gave no line, and makes sure lines.last() below
        // has something to refer to.
        if (!laidOut) lines.append(QString());
        const bool more = start + lines.last().size() < paragraphs[p].size() || p + 1 < paragraphs.size();
        if (lines.size() == count && more) {
            // Elides the whole rest of the paragraph from the last line's start, so the line is
            // filled up to the width. The added mark also covers the case where the rest fits but
            // another paragraph follows.
            lines.last() = metrics.elidedText(paragraphs[p].mid(start) + QStringLiteral("…"), Qt::ElideRight, width);
            if (!lines.last().endsWith(QStringLiteral("…"))) lines.last() += QStringLiteral("…");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ErrorBanner::ErrorBanner(SettingsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      close_(new QPushButton(QStringLiteral("关闭"), this)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    icon_->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.octagon.fill"), red, 16).pixmap(16, 16));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(Theme::font(TextStyle::body));
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    close_->setFlat(true);
    close_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 1, Qt::AlignVCenter);
    layout->addWidget(close_, 0, Qt::AlignVCenter);

    setGraphicsEffect(opacity_);
    opacity_->setEnabled(false);
    presence_.setDuration(250);
    presence_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&presence_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double presence = value.toDouble();
        opacity_->setOpacity(presence);
        // The effect is needed only while the banner is partly transparent; fully in, it is
        // painted directly.
        opacity_->setEnabled(presence < 1);
        if (within_.isValid()) place(within_);
    });
    connect(&presence_, &QVariantAnimation::finished, this, [this] {
        // The animation also finishes after coming in, when an error is still set and the banner
        // must stay.
        if (!model_.lastError()) hide();
    });

    connect(close_, &QPushButton::clicked, this, [this] { model_.dismissError(); });
    connect(&model_, &SettingsModel::lastErrorChanged, this, &ErrorBanner::refresh);
    hide();
    // Picks up an error that was set before the banner existed; hide() comes first so that it
    // starts from 0.
    refresh();
}

QString ErrorBanner::shownText() const { return text_->text(); }

// Before the first animation there is no current value, which counts as fully out.
double ErrorBanner::presence() const { return presence_.currentValue().isValid() ? presence_.currentValue().toDouble() : 0; }

void ErrorBanner::refresh() {
    // It moves in from the bottom edge while fading in, and leaves the same way.
    const double target = model_.lastError() ? 1 : 0;
    if (isHidden() && target == 0) return;
    // An animation already heading for the target is left to run. Otherwise it starts from where
    // the banner stands: dismissed at 0.4, it goes from 0.4 to 0 without a jump. A second error
    // while fully in gives 1 to 1, so only the text changes.
    if (presence_.endValue() != target || presence_.state() != QAbstractAnimation::Running) {
        const double from = isHidden() ? 0 : presence();
        presence_.stop();
        if (from != target) {
            presence_.setStartValue(from);
            presence_.setEndValue(target);
            presence_.start();
        } else if (target == 0) {
            hide();  // dismissed before it had come in at all
        }
    }
    if (!model_.lastError()) return;
    // Shown before it is placed, since place() does nothing for a hidden banner.
    show();
    updateText();
    if (parentWidget()) place(parentWidget()->rect());
    raise();
}

void ErrorBanner::updateText() {
    if (!model_.lastError()) return;
    // The label can still be very narrow before its first layout; the minimum keeps the text from
    // being wrapped into slivers.
    const int width = std::max(text_->width(), 120);
    const QString error = QString::fromStdString(*model_.lastError());
    text_->setText(firstLines(error, text_->font(), width, shownLines));
    text_->setToolTip(error);
    text_->setAccessibleName(error);
}

void ErrorBanner::place(const QRect& within) {
    within_ = within;
    // Laid out when it comes in: measuring a hidden banner's text would load
    // its font before the window's first frame.
    if (isHidden()) return;
    // In a rectangle 500 wide, and no wider than maximumBannerWidth, the banner gets 468, which
    // leaves 16 on each side.
    const int width = std::min(maximumBannerWidth, within.width()) - 2 * outerMargin;
    // Lay the text out at its final width before measuring the height.
    resize(width, height());
    updateText();
    const int bannerHeight = std::max(sizeHint().height(), minimumSizeHint().height());
    // At presence 0 the offset is the banner's height plus the margin, which puts its top just
    // past the bottom edge; at 1 it is 0 and the banner rests 16 above that edge.
    const int below = qRound((1 - presence()) * (bannerHeight + outerMargin));
    setGeometry(within.left() + (within.width() - width) / 2, within.bottom() + 1 - outerMargin - bannerHeight + below,
                width, bannerHeight);
}

void ErrorBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateText();
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel border falls on whole pixels and is not cut off at
    // the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    QColor material = Theme::card();
    material.setAlphaF(0.96);
    painter.fillPath(path, material);
    QColor border = red;
    border.setAlphaF(0.25);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

void ErrorBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) {
        // The label's colour is set explicitly in its palette, so it has to be set again when the
        // appearance changes.
        QPalette palette = text_->palette();
        palette.setColor(QPalette::WindowText, Theme::text());
        text_->setPalette(palette);
        update();
    }
}

} // namespace tovi
