#include "TOVI_Settings/App/Appearance/SchemeTile.h"

#include "TOVI_Settings/App/Appearance/SchemeGallery.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <deque>
#include <map>
#include <tuple>

namespace tovi {
namespace {

constexpr double cornerRadius = 10;

// The grey behind a miniature: white 0.2 behind a dark panel, else 0.9.
QColor backdrop(const PanelTheme& theme) {
    const int level = theme.hasDarkBackground() ? 51 : 230;
    return QColor(level, level, level);
}

// A miniature as the panel's own view draws it on its backdrop, at its size.
struct Picture {
    PanelTheme theme;
    qreal ratio;
    QSize size;
    QPixmap pixels;
};

// Laying out and drawing a panel view is the costly part of a tile, and
// every new gallery shows the same few schemes again: each miniature is
// drawn once per pixel ratio, the latest ones kept.
const Picture& picture(const PanelTheme& miniature, qreal ratio) {
    static std::deque<Picture> drawn;  // main thread only
    for (const Picture& known : drawn)
        if (known.ratio == ratio && known.theme == miniature) return known;
    PanelPreview preview(miniature, gallerySample());
    QPixmap pixels(preview.size() * ratio);
    pixels.setDevicePixelRatio(ratio);
    pixels.fill(backdrop(miniature));
    preview.render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren);
    if (drawn.size() == 32) drawn.pop_front();
    return drawn.emplace_back(Picture{miniature, ratio, preview.size(), pixels});
}

// A tile without its contents: the card colour in a rounded rectangle, the
// backdrop across its top and the border inside its edge.
void drawFace(QPainter& painter, QSize size, const QColor& card, const QColor& backdrop, const QColor& border,
              bool selected) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillRect(bounds, card);
    painter.fillRect(QRectF(0, 0, size.width(), SchemeTile::miniatureHeight), backdrop);
    painter.setClipping(false);

    // The border lies inside the rounded rectangle.
    const double line = selected ? 2 : 1;
    painter.setPen(QPen(border, line));
    painter.setBrush(Qt::NoBrush);
    const double inset = line / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
}

// The face on the card the tile stands on. Clipped antialiased fills and a
// rounded border cost more than the copy of a picture, and new galleries
// show the same few sizes and looks: each is drawn once.
QPixmap face(QSize size, qreal ratio, const QColor& backdrop, const QColor& border, bool selected) {
    using Key = std::tuple<int, int, qreal, QRgb, QRgb, QRgb, bool>;
    static std::map<Key, QPixmap> drawn;  // main thread only
    const QColor card = Theme::card();
    const Key key{size.width(), size.height(), ratio, card.rgba(), backdrop.rgba(), border.rgba(), selected};
    if (const auto known = drawn.find(key); known != drawn.end()) return known->second;
    QPixmap pixels(size * ratio);
    pixels.setDevicePixelRatio(ratio);
    pixels.fill(card);
    QPainter painter(&pixels);
    drawFace(painter, size, card, backdrop, border, selected);
    painter.end();
    if (drawn.size() == 64) drawn.clear();
    return drawn.emplace(key, pixels).first->second;
}

// Shows a scheme's miniature at the size of its panel.
class Miniature : public QWidget {
public:
    explicit Miniature(const PanelTheme& theme) : miniature_(SchemeGallery::miniature(theme)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(drawn().size);
    }

    void setTheme(const PanelTheme& theme) {
        miniature_ = SchemeGallery::miniature(theme);
        setFixedSize(drawn().size);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, drawn().pixels); }

private:
    const Picture& drawn() const { return picture(miniature_, devicePixelRatioF()); }

    PanelTheme miniature_;
};

} // namespace

SchemeTile::SchemeTile(QString name, PanelTheme theme, bool selected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      name_(std::move(name)),
      theme_(std::move(theme)),
      miniature_(new Miniature(theme_)),
      nameLabel_(new ElidedLabel(Qt::ElideRight)),
      check_(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), &Theme::accentText, 14)) {
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(2, 0, 2, 0);  // clear of the border
    stack->setSpacing(0);
    auto* miniature = new QWidget;
    miniature->setFixedHeight(miniatureHeight);
    auto* centre = new QGridLayout(miniature);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(miniature_, 0, 0, Qt::AlignCenter);
    stack->addWidget(miniature);

    auto* nameRow = new QWidget;
    nameRow->setFixedHeight(nameRowHeight);
    auto* row = new QHBoxLayout(nameRow);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    nameLabel_->setFont(Theme::font(TextStyle::callout));
    row->addWidget(nameLabel_, 1);
    row->addSpacing(4);
    row->addWidget(check_, 0, Qt::AlignVCenter);
    stack->addWidget(nameRow);

    applyTextColor();
    setScheme(name_, theme_, selected);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void SchemeTile::setScheme(const QString& name, const PanelTheme& theme, bool selected) {
    const bool newTheme = !(theme == theme_);
    name_ = name;
    theme_ = theme;
    if (newTheme) static_cast<Miniature*>(miniature_)->setTheme(theme_);
    nameLabel_->setText(name_);
    setToolTip(name_);
    setAccessibleName(name_);
    setChecked(selected);
    check_->setVisible(selected);
    update();
}

QSize SchemeTile::sizeHint() const { return {200, miniatureHeight + nameRowHeight}; }

void SchemeTile::paintEvent(QPaintEvent*) {
    const bool selected = isChecked();
    const QColor border = selected ? Theme::accent() : Theme::cardBorder();
    QPainter(this).drawPixmap(0, 0, face(size(), devicePixelRatioF(), backdrop(theme_), border, selected));
}

void SchemeTile::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) {
        applyTextColor();
        update();
    }
}

void SchemeTile::applyTextColor() {
    QPalette palette = nameLabel_->palette();
    palette.setColor(QPalette::WindowText, Theme::text());
    nameLabel_->setPalette(palette);
}

} // namespace tovi
