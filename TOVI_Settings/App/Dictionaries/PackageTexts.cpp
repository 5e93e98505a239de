/*
 * Makes the small labels and buttons that the dictionary rows and section headers share, so that
 * they look alike. The widgets are returned without a parent, so the caller must put each into a
 * layout or give it an owner.
 */
#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"

#include "TOVI_Settings/Kit/SymbolLabel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>

namespace tovi::PackageTexts {

// SI units count in thousands: 1,500,000 bytes give 1.5 MB, with the decimal sign of the user's
// locale.
QString size(int64_t bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

ThemeLabel* versionLabel(const QString& version) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(Theme::font(TextStyle::caption).pixelSize());
    return new ThemeLabel(version, mono, &Theme::secondaryText);
}

QWidget* detail(const QString& text, const QString& symbol, ThemeLabel::Color color) {
    auto* label = new ThemeLabel(text, Theme::font(TextStyle::caption2), color);
    if (symbol.isEmpty()) return label;
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    // The symbol is as tall as the font's ascent, so it matches the text beside it.
    row->addWidget(new SymbolLabel(symbol, color, QFontMetrics(label->font()).ascent()), 0, Qt::AlignVCenter);
    row->addWidget(label, 0, Qt::AlignVCenter);
    item->setAccessibleName(text);
    return item;
}

BorderlessButton* headerButton(const QString& text, const QString& symbol) {
    auto* button = new BorderlessButton(text, &Theme::accentText);
    button->setFont(Theme::font(TextStyle::callout));
    button->setSymbol(symbol);
    return button;
}

} // namespace tovi::PackageTexts
