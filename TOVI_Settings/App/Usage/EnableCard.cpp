/*
 * Lays out a tinted symbol tile, a title with an explanation and a button in one row. The card
 * changes no setting itself: a click just runs the callback it was given, and whoever supplied it
 * decides what happens next.
 */
#include "TOVI_Settings/App/Usage/EnableCard.h"

#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovi {
namespace {

// The 44-point tile behind the symbol.
class SymbolTile : public QWidget {
public:
    SymbolTile() {
        setFixedSize(44, 44);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolLabel(QStringLiteral("chart.line.uptrend.xyaxis"), &Theme::accentText, 22), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::accent();
        // Only the background is thinned to 12%; the symbol is a child widget, painted over it at
        // full strength.
        fill.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The fill is read from the theme at each paint, so an appearance change needs only a
        // repaint.
        if (Theme::isAppearanceChange(event)) update();
    }
};

} // namespace

EnableCard::EnableCard(std::function<void()> enable, QWidget* parent)
    : QWidget(parent), button_(new ProminentButton(QStringLiteral("开启统计"))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(14);
    row->addWidget(new SymbolTile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new ThemeLabel(QStringLiteral("看看自己的打字习惯"), Theme::font(TextStyle::body, QFont::DemiBold),
                                    &Theme::text));
    auto* detail = new ThemeLabel(
        QStringLiteral("开启后，TOVI 在本机统计每天的字数、常用的应用与时段，以及你的高频词。默认关闭。"),
        Theme::font(TextStyle::caption), &Theme::secondaryText);
    // Wrapping lets the long sentence grow downwards instead of forcing the card wide.
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    // The callback moves into the connection, with the card as its context, so it can't run after
    // the card is gone. It must hold a callable, because a click calls it untested.
    connect(button_, &QPushButton::clicked, this, std::move(enable));
}

} // namespace tovi
