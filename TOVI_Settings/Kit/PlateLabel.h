#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

namespace tovi {

// Short plain text on a faint rounded plate, such as a key or a shortcut: the
// text in one Theme colour, the plate in another at the given opacity (on top
// of the colour's own). Follows the appearance.
class PlateLabel : public ThemeLabel {
public:
    PlateLabel(const QString& text, const QFont& font, Color foreground, Color plate, double plateOpacity,
               double cornerRadius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Color plate_;
    double plateOpacity_;
    double cornerRadius_;
};

} // namespace tovi
