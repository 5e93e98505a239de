/*
 * Builds a pane's header as one row: a painted symbol tile on the left and a column with the title
 * above the subtitle on the right. The tile looks up its colours while painting, so a change of
 * appearance needs only a repaint. The two labels hold the text themselves, and the accessors read
 * it back from them.
 */
#include "TOVI_Settings/Kit/PaneHeader.h"

#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

namespace {

constexpr int tileSide = 38;
constexpr int symbolSide = 20;

// The symbol, white on the tile colour in a rounded square.
class SymbolTile : public QWidget {
public:
    explicit SymbolTile(QString symbol) : symbol_(std::move(symbol)) { setFixedSize(tileSide, tileSide); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, Theme::iconTile());
        // Centres the symbol: (38 − 20) / 2 leaves 9 on each side.
        const QRect square((width() - symbolSide) / 2, (height() - symbolSide) / 2, symbolSide, symbolSide);
        Symbols::icon(symbol_, Theme::onAccent(), symbolSide).paint(&painter, square);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    QString symbol_;
};

} // namespace

PaneHeader::PaneHeader(const QString& title, const QString& subtitle, const QString& symbol, QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(14);
    row->addWidget(new SymbolTile(symbol), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = new ThemeLabel(title, Theme::font(TextStyle::title, QFont::Bold), &Theme::text);
    subtitle_ = new ThemeLabel(subtitle, Theme::font(TextStyle::callout), &Theme::secondaryText);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch of 1 gives the texts the width that the tile and the gap of 14 leave, and the
    // subtitle wraps within that width.
    row->addLayout(texts, 1);
    setPlain(this);
}

QString PaneHeader::title() const { return title_->text(); }
QString PaneHeader::subtitle() const { return subtitle_->text(); }

} // namespace tovi
