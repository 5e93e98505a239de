#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

namespace tovi {

// A wrapping label of at most `lines` lines: a text that needs more ends its
// last line with "…". `text()` stays whole.
class ClampedLabel : public ThemeLabel {
public:
    ClampedLabel(int lines, const QFont& font, Color color, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines the text takes at that width, at most `lines`.
    int lineCount(int width) const;

    int lines_;
};

} // namespace tovi
