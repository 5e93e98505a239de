#pragma once

#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QString>
#include <cstdint>

namespace tovi::PackageTexts {

// A download size as the platform writes file sizes ("12.3 MB", "1.2 kB").
QString size(int64_t bytes);
// A version in small secondary monospaced text.
ThemeLabel* versionLabel(const QString& version);
// One item of a details line: the smallest caption in the given colour, after a symbol when one is named.
QWidget* detail(const QString& text, const QString& symbol = {}, ThemeLabel::Color color = &Theme::secondaryText);

// A small borderless button of a section header: a symbol and its text in the accent text colour.
BorderlessButton* headerButton(const QString& text, const QString& symbol);

} // namespace tovi::PackageTexts
