#pragma once

#include <QSize>

#include <array>
#include <functional>

class QLabel;

namespace tovi {

// Sizes measured from a label's text, remembered for the whole process by
// everything such a measurement reads: the text and its format, the font and
// the screen's resolution, how the label frames and aligns its text, and its
// size limits. Every pane comes new with its labels, and laying out their
// text is the costliest part of building one. A label showing a picture or a
// mnemonic is measured anew every time.
class LabelMetrics {
public:
    enum class Query { sizeHint, minimumSizeHint, heightForWidth, linesHeight, clampedHeight };

    static QSize remembered(const QLabel& label, Query query, std::array<int, 2> arguments,
                            const std::function<QSize()>& measure);
};

} // namespace tovi
