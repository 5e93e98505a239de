#pragma once

#include <QString>

class QPainter;
class QRectF;

namespace tovi {

// The modifier-key glyphs ⌃ ⇧ ⌥ ⌘ as the keyboard shows them: where common
// interface fonts draw them as small raised marks, these draw them from the
// Noto symbol fonts at the text's own size, on its baseline and in the room
// the text layout gave them, so a text's size and line breaks stay those of
// its own font.
class KeyGlyphs {
public:
    static bool contains(const QString& text);

    // Draws text into a rectangle as QPainter::drawText(rect, flags, text)
    // would, in the painter's font and pen, with the key glyphs replaced.
    // False, with nothing drawn, when the text has no key glyph, uses a
    // mnemonic, or no symbol font is installed.
    static bool drawText(QPainter* painter, const QRectF& rect, int flags, const QString& text);
};

} // namespace tovi
