#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tovi {

// The kit's symbol images, named like the system symbols the panes ask for
// ("info.circle", "arrow.clockwise" …): monochrome SVGs bundled as resources,
// tinted in one colour. Images are cached by name, colour, size and pixel ratio.
class Symbols {
public:
    // The symbol in a square of `size` pixels; an empty icon (and one warning
    // per name) for a name the kit does not have.
    static QIcon icon(const QString& name, const QColor& color, int size);
    static bool contains(const QString& name);
};

} // namespace tovi
