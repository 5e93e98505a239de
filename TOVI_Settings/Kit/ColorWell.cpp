/*
 * Shows a colour as a clickable swatch and lets the user pick another in a dialog. A click leads
 * to openDialog, and the chosen colour goes to the commit callback alone. The swatch itself
 * changes through setColor, which in turn never calls the callback.
 */
#include "TOVI_Settings/Kit/ColorWell.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

ThemeColor themeColor(const QColor& color) {
    // A colour held in another model, such as HSV, is converted first, so the channels read below
    // are red, green and blue.
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) return {0, 0, 0, 1};
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

ColorWell::ColorWell(const QColor& color, std::function<void(const QColor&)> commit, QWidget* parent)
    : QAbstractButton(parent), color_(color), commit_(std::move(commit)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ColorWell::sizeHint() const { return {44, 24}; }

void ColorWell::openDialog() {
    // The pointer clears itself when the closed dialog is deleted, so a later click can open a new
    // one.
    if (dialog_) return;
    dialog_ = new QColorDialog(color_, this);
    dialog_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->open();
    // open() returns at once, so connecting after it still comes before any choice.
    connect(dialog_, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
        if (commit_) commit_(chosen);
    });
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);
    painter.save();
    painter.setClipPath(shape);
    if (color_.alpha() < 255) {
        constexpr int square = 5;
        painter.fillRect(rect(), Qt::white);
        // Rows of squares start at x 0 for y 0, at 5 for y 5 and at 0 again for y 10, which gives
        // the checker pattern.
        for (int y = 0; y < height(); y += square)
            for (int x = (y / square) % 2 * square; x < width(); x += 2 * square)
                painter.fillRect(x, y, square, square, QColor(204, 204, 204));
    }
    painter.fillRect(rect(), color_);
    // Drops the clip, which would otherwise cut away the outer half of the outline.
    painter.restore();
    QColor outline = Theme::secondaryText();
    outline.setAlphaF(0.5f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

void ColorWell::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
