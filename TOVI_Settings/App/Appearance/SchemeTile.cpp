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
#include <QVBoxLayout>

namespace tovi {
namespace {

constexpr double cornerRadius = 10;

} // namespace

SchemeTile::SchemeTile(QString name, PanelTheme theme, bool selected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      name_(std::move(name)),
      theme_(std::move(theme)),
      preview_(new PanelPreview(SchemeGallery::miniature(theme_), gallerySample())),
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
    centre->addWidget(preview_, 0, 0, Qt::AlignCenter);
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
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
    if (newTheme) preview_->setThemeAndState(SchemeGallery::miniature(theme_), gallerySample());
    nameLabel_->setText(name_);
    setToolTip(name_);
    setAccessibleName(name_);
    setChecked(selected);
    check_->setVisible(selected);
    update();
}

QSize SchemeTile::sizeHint() const { return {200, miniatureHeight + nameRowHeight}; }

void SchemeTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillRect(bounds, Theme::card());
    const int level = theme_.hasDarkBackground() ? 51 : 230;  // white 0.2 or 0.9
    painter.fillRect(QRectF(0, 0, width(), miniatureHeight), QColor(level, level, level));
    painter.setClipping(false);

    // The border lies inside the rounded rectangle.
    const bool selected = isChecked();
    const double line = selected ? 2 : 1;
    painter.setPen(QPen(selected ? Theme::accent() : Theme::cardBorder(), line));
    painter.setBrush(Qt::NoBrush);
    const double inset = line / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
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
