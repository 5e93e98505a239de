#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

namespace tovi {

// A short status word in a capsule: caption2 semibold text in the foreground
// colour on the fill colour at 15 % opacity. Follows the appearance.
class Badge : public QLabel {
public:
    explicit Badge(const QString& text, ThemeLabel::Color foreground = &Theme::accentText,
                   ThemeLabel::Color fill = &Theme::accent, QWidget* parent = nullptr);

    void setColors(ThemeLabel::Color foreground, ThemeLabel::Color fill);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyForeground();

    ThemeLabel::Color foreground_;
    ThemeLabel::Color fill_;
};

} // namespace tovi
