#pragma once

#include <QString>

namespace tovi {

// Text from outside the program (a service, a model) as it may stand in a line
// of the program's own. Control characters go, line breaks and tabs as spaces,
// and so do the bidirectional controls: an embedding or override left open
// would reorder whatever follows the text.
QString withoutControls(const QString& text);

// The same, isolated between U+2068 and U+2069: its direction is its own, and
// ends with it.
QString isolatedForeignText(const QString& text);

} // namespace tovi
