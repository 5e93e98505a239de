#pragma once

#include "TOVIPanel/ThemeColor.h"

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <functional>

namespace tovi {

// A colour's sRGB channels and opacity; opaque black when it has none.
ThemeColor themeColor(const QColor& color);

// A swatch of a colour with opacity (a checkerboard shows through translucent
// colours). A click opens the colour dialog, window-modal, without waiting;
// choosing a colour there commits it.
class ColorWell : public QAbstractButton {
public:
    ColorWell(const QColor& color, std::function<void(const QColor&)> commit, QWidget* parent = nullptr);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    // The open dialog; nullptr when none is open.
    QColorDialog* dialog() const { return dialog_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void openDialog();

    QColor color_;
    std::function<void(const QColor&)> commit_;
    QPointer<QColorDialog> dialog_;
};

} // namespace tovi
