#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

namespace tovi {

// Gives the widget's text a Theme colour and gives it again on every change of
// appearance, as ThemeLabel does for its own text: for labels of other kinds.
void tintText(QWidget* widget, ThemeLabel::Color color);

} // namespace tovi
