/*
 * Lays text out in the painter's own font, then draws it in pieces: ordinary stretches as the
 * layout's glyph runs, and key glyphs as paths from a symbol font, centred in the room the layout
 * left for them. Before painting, drawText checks that it can draw all the key glyphs of the text;
 * otherwise it returns false and the caller has to draw. Positions come from the layout alone, so
 * the replacement glyphs do not move their neighbours.
 */
#include "TOVI_Settings/Kit/KeyGlyphs.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tovi {

namespace {

// The font that draws a key glyph at text size; the Noto symbol fonts share
// one design, and ⌃ is in the first, the others in the second.
QString symbolFamily(QChar glyph) {
    return glyph == QChar(0x2303) ? QStringLiteral("Noto Sans Symbols") : QStringLiteral("Noto Sans Symbols2");
}

bool isKeyGlyph(QChar c) {
    return c == QChar(0x2303) || c == QChar(0x21E7) || c == QChar(0x2325) || c == QChar(0x2318);
}

std::optional<QRawFont> symbolFont(QChar glyph, qreal pixelSize, QFont::Weight weight) {
    QFont font(symbolFamily(glyph));
    // Without merging, a glyph the family lacks is not borrowed from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setWeight(weight);
    // QFont takes whole pixels, at least 1; the exact size is set on the raw font below.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    QRawFont raw = QRawFont::fromFont(font);
    // Font matching silently substitutes another family when the one asked for is missing, so the
    // name has to be compared as well.
    if (!raw.isValid() || raw.familyName() != symbolFamily(glyph) || !raw.supportsCharacter(glyph)) return std::nullopt;
    raw.setPixelSize(pixelSize);
    return raw;
}

// One key glyph centred in the room [left, right] on a baseline. The symbol
// fonts' strokes are lighter than text of the same weight: an outline of the
// fill brings them to the weight of the text around them.
void drawKeyGlyph(QPainter* painter, const QRawFont& font, QChar glyph, qreal left, qreal right, qreal baseline,
                  QFont::Weight weight) {
    const auto indexes = font.glyphIndexesForString(QString(glyph));
    if (indexes.isEmpty()) return;
    const qreal advance = font.advancesForGlyphIndexes(indexes).value(0).x();
    QPainterPath path = font.pathForGlyph(indexes[0]);
    // A glyph path starts at its origin on the baseline. With room from 10 to 24 and an advance of
    // 10, it moves to x = 12; a glyph wider than its room sticks out equally on both sides.
    path.translate(left + (right - left - advance) / 2, baseline);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QBrush ink = painter->pen().brush();
    painter->fillPath(path, ink);
    // The stroke is centred on the outline, so half its width adds to the shape: at 20 pixels the
    // pen is 1.2 wide from DemiBold up and 0.6 below, adding 0.6 or 0.3 on each side.
    painter->strokePath(path, QPen(ink, font.pixelSize() * (weight >= QFont::DemiBold ? 0.06 : 0.03)));
    painter->restore();
}

// What lays out the text the way QPainter::drawText does for these flags.
QTextOption layoutOption(int flags) {
    QTextOption option;
    // Word wrap wins if both wrap flags are set. With neither, lines end just at explicit
    // separators.
    if (flags & Qt::TextWordWrap) option.setWrapMode(QTextOption::WordWrap);
    else if (flags & Qt::TextWrapAnywhere) option.setWrapMode(QTextOption::WrapAnywhere);
    else option.setWrapMode(QTextOption::ManualWrap);
    if (flags & Qt::TextJustificationForced) option.setAlignment(Qt::AlignJustify);
    return option;
}

} // namespace

bool KeyGlyphs::contains(const QString& text) {
    return std::any_of(text.begin(), text.end(), isKeyGlyph);
}

bool KeyGlyphs::drawText(QPainter* painter, const QRectF& rect, int flags, const QString& text) {
    // Mnemonics and tabs need handling that this layout does not do, so such text is left to the
    // caller.
    if (!contains(text) || text.contains(QLatin1Char('&')) || text.contains(QLatin1Char('\t'))) return false;
    const QFont font = painter->font();
    const QFontInfo info(font);
    // QFontInfo gives a pixel size even when the font was set in points, where QFont::pixelSize()
    // is -1.
    const qreal pixelSize = info.pixelSize();
    // Done for the whole text before any drawing, so false means an untouched painter and the
    // symbolFont result can be dereferenced below.
    for (const QChar c : text)
        if (isKeyGlyph(c) && !symbolFont(c, pixelSize, font.weight())) return false;

    QString laidOut = text;
    // QTextLayout breaks at the separator, not at a newline. One character replaces one, so
    // indexes stay the same.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font, painter->device());
    layout.setTextOption(layoutOption(flags));
    const bool wraps = flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    const qreal leading = QFontMetricsF(font, painter->device()).leading();
    qreal height = 0, width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Unwrapped lines get a width that text will not reach.
        line.setLineWidth(wraps ? rect.width() : 1e6);
        // Each line starts on a whole unit: with no leading and a height of 15.4, the second line
        // starts at 16.
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();

    qreal yOffset = 0;
    // Top alignment keeps 0. Text taller than the rectangle gets a negative offset and runs over
    // the top edge, or over both edges when centred.
    if (flags & Qt::AlignBottom) yOffset = rect.height() - height;
    else if (flags & Qt::AlignVCenter) yOffset = (rect.height() - height) / 2;
    painter->save();
    // Intersecting keeps a clip the caller has already set.
    if (!(flags & Qt::TextDontClip)) painter->setClipRect(rect, Qt::IntersectClip);
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        qreal xOffset = 0;
        if (flags & Qt::AlignRight) xOffset = rect.width() - line.horizontalAdvance();
        else if (flags & Qt::AlignHCenter) xOffset = (rect.width() - line.horizontalAdvance()) / 2;
        const QPointF origin(rect.x() + xOffset, rect.y() + yOffset);
        const int end = line.textStart() + line.textLength();
        // Splits the line at key glyphs: "A⌘B" is drawn as a run, a key glyph and another run.
        for (int from = line.textStart(); from < end;) {
            if (isKeyGlyph(laidOut[from])) {
                const QChar glyph = laidOut[from];
                drawKeyGlyph(painter, *symbolFont(glyph, pixelSize, font.weight()), glyph,
                             origin.x() + line.cursorToX(from), origin.x() + line.cursorToX(from + 1),
                             origin.y() + line.y() + line.ascent(), font.weight());
                ++from;
                continue;
            }
            int to = from;
            while (to < end && !isKeyGlyph(laidOut[to])) ++to;
            // Glyph runs already contain the line's position and baseline, so origin is added
            // alone; the key glyph above has to add both itself.
            for (const QGlyphRun& run : line.glyphRuns(from, to - from)) painter->drawGlyphRun(origin, run);
            from = to;
        }
    }
    painter->restore();
    return true;
}

} // namespace tovi
