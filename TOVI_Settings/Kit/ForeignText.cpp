/*
 * Cleans text code point by code point and can wrap the result in a directional isolate.
 */
#include "TOVI_Settings/Kit/ForeignText.h"

#include "TOVICore/Support/Unicode.h"

#include <QList>

namespace tovi {

QString withoutControls(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    // Whole code points keep surrogate pairs together. Line breaks and tabs are tested first
    // because they are control characters too and would otherwise vanish; "\r\n" becomes two
    // spaces.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (c == u'\n' || c == u'\r' || c == u'\t' || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            kept += u' ';
        else if (category != QChar::Other_Control && !isBidiControl(c)) kept += QString::fromUcs4(&c, 1);
    }
    return kept;
}

QString isolatedForeignText(const QString& text) {
    return QChar(0x2068) + withoutControls(text) + QChar(0x2069);
}

} // namespace tovi
