#include "TOVI_Settings/Kit/ForeignText.h"

#include <QList>

namespace tovi {

namespace {

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString withoutControls(const QString& text) {
    QString kept;
    kept.reserve(text.size());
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
