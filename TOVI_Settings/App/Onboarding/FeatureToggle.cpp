/*
 * Pairs a painted symbol tile with a switch on a card row and keeps both showing the same state. A
 * click travels from the switch to the tile and then to the caller's callback. setOn writes to
 * both directly and leaves the callback silent, because the callback hangs on clicked, which
 * setChecked does not emit. The switch holds the state that isOn reads; the tile keeps a copy for
 * painting.
 */
#include "TOVI_Settings/App/Onboarding/FeatureToggle.h"

#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovi {

namespace {
constexpr int tileSide = 34;
constexpr int symbolSide = 18;
} // namespace

// The symbol on a rounded tile: accent colours while on, neutral otherwise.
class Tile : public QWidget {
public:
    explicit Tile(QString symbol) : symbol_(std::move(symbol)) { setFixedSize(tileSide, tileSide); }

    void setOn(bool on) {
        on_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = on_ ? Theme::accent() : Theme::text();
        fill.setAlphaF(0.1f);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tile, fill);
        // Centres the symbol: (34 - 18) / 2 leaves 8 on each side.
        const QRect square((width() - symbolSide) / 2, (height() - symbolSide) / 2, symbolSide, symbolSide);
        Symbols::icon(symbol_, on_ ? Theme::accentText() : Theme::secondaryText(), symbolSide).paint(&painter, square);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The colours are looked up while painting, so a repaint is enough to follow the theme.
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    QString symbol_;
    bool on_ = false;
};

FeatureToggle::FeatureToggle(const QString& symbol, const QString& title, const QString& detail,
                             std::function<void(bool)> toggled, QWidget* parent)
    : PlainCard(Border::none, parent), tile_(new Tile(symbol)), switch_(new Switch) {
    setObjectName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(tile_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new ThemeLabel(title, Theme::font(TextStyle::body, QFont::Medium), &Theme::text));
    auto* detailLabel = new ThemeLabel(detail, Theme::font(TextStyle::caption), &Theme::secondaryText);
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    // The stretch gives the texts the spare width, which keeps the switch at the right edge.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    switch_->setAccessibleName(title);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // The bool is the state after the click. The tile changes first, so the callback already finds
    // the row consistent.
    connect(switch_, &QAbstractButton::clicked, this, [this, toggled = std::move(toggled)](bool on) {
        tile_->setOn(on);
        toggled(on);
    });
}

void FeatureToggle::setOn(bool on) {
    switch_->setChecked(on);
    tile_->setOn(on);
}

bool FeatureToggle::isOn() const { return switch_->isChecked(); }

} // namespace tovi
