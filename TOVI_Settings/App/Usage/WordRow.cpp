/*
 * Lays out one row in its constructor: fixed-width labels around a bar that stretches, then two
 * icon buttons wired to the caller's callbacks. Nothing here changes the row afterwards, so a new
 * rank, count or pinned state needs a new row. The bar keeps only its fraction and works out its
 * painted width through the row's public static function, so the painting and any outside caller
 * share one rule.
 */
#include "TOVI_Settings/App/Usage/WordRow.h"

#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace tovi {
namespace {

constexpr double barHeight = 6;

class FrequencyBar : public QWidget {
public:
    explicit FrequencyBar(double fraction) : fraction_(fraction) {
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = Theme::accent();
        fill.setAlphaF(0.75f);
        painter.setBrush(fill);
        // Centred in the fixed height: (16 - 6) / 2 puts the bar at y = 5, and a radius of 3 makes
        // its ends half circles.
        painter.drawRoundedRect(QRectF(0, (height() - barHeight) / 2, WordRow::barWidth(fraction_, width()), barHeight),
                                barHeight / 2, barHeight / 2);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The accent colour is read at each painting, so a repaint is enough to follow a new
        // appearance.
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    double fraction_;
};

ThemeLabel* boxed(ThemeLabel* label, int width, Qt::Alignment alignment) {
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

// For an area of 200, a fraction of 0.5 gives 100, while 0.01 gives 2 and is raised to 4. A
// fraction above 1 is not capped.
double WordRow::barWidth(double fraction, double areaWidth) { return std::max(areaWidth * fraction, 4.0); }

WordRow::WordRow(int rank, const UsageSummary::Word& word, double fraction, bool pinned, std::function<void()> pin,
                 std::function<void()> unpin, std::function<void()> block, QWidget* parent)
    : QWidget(parent),
      pin_(new SymbolButton(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                            pinned ? std::function<QColor()>(&Theme::accentText) : std::function<QColor()>(&Theme::text),
                            14)),
      block_(new SymbolButton(QStringLiteral("eye.slash"), &Theme::secondaryText, 14)),
      bar_(new FrequencyBar(fraction)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(boxed(new ThemeLabel(QString::number(rank), Theme::font(TextStyle::callout), &Theme::secondaryText), 22,
                         Qt::AlignRight));
    // The first three ranks stand out by weight alone.
    const auto weight = rank <= 3 ? QFont::DemiBold : QFont::Normal;
    row->addWidget(boxed(new ThemeLabel(QString::fromStdString(word.text), Theme::font(TextStyle::body, weight), &Theme::text),
                         120, Qt::AlignLeft));
    // The only column with a stretch factor, so it takes the width the fixed columns leave.
    row->addWidget(bar_, 1);
    row->addWidget(boxed(new ThemeLabel(QStringLiteral("%1 次").arg(word.count), Theme::font(TextStyle::caption),
                                        &Theme::secondaryText),
                         60, Qt::AlignRight));
    // Targets a pointer hits and names that say which word they act on.
    const QString quoted = QStringLiteral("「") + QString::fromStdString(word.text) + QStringLiteral("」");
    pin_->setToolTip(pinned ? QStringLiteral("已置顶，点击取消置顶") : QStringLiteral("置顶为候选第一位"));
    pin_->setAccessibleName(pinned ? QStringLiteral("取消置顶") + quoted
                                   : QStringLiteral("置顶") + quoted + QStringLiteral("为候选第一位"));
    pin_->setFixedSize(24, 24);
    row->addWidget(pin_);
    block_->setToolTip(QStringLiteral("不再统计这个词"));
    block_->setAccessibleName(QStringLiteral("不再统计") + quoted);
    block_->setFixedSize(24, 24);
    row->addWidget(block_);
    // Only the callback that fits the pinned state is connected; the other one is dropped. The row
    // is the connection's context, so the callback goes when the row does.
    connect(pin_, &QAbstractButton::clicked, this, pinned ? std::move(unpin) : std::move(pin));
    connect(block_, &QAbstractButton::clicked, this, std::move(block));
}

} // namespace tovi
