/*
 * Holds a line as one text plus runs that cover it in order, and measures, draws and cuts it run
 * by run. Changes touch only the text and runs and drop the laid-out form; the next call that
 * needs sizes rebuilds it through laid(), taking shaped runs from a cache. Measuring, drawing and
 * the search for a cut position walk the runs and their layouts by the same index, so the two
 * lists must match. Cutting finds a position from a width and lets mid() copy that part.
 */
#include "TOVIPanel/TextLine.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <algorithm>

namespace tovi {

namespace {

// Only the first line of each layout is read later. A line separator left in the text, at which
// QTextLayout breaks even without wrapping, would hide whatever follows it.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n': case u'\v': case u'\f': case u'\r': case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

// The text on one line: each run of line breaks ("\r\n", a blank line) becomes one space.
QString oneLineText(const QString& text) {
    if (std::none_of(text.begin(), text.end(), isLineBreak)) return text;
    QString line;
    line.reserve(text.size());
    // With "a\r\n\nb" the "\r" adds the space, the inner loop skips both "\n", and the result is
    // "a b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            line += text[i];
            continue;
        }
        line += u' ';
        while (i + 1 < text.size() && isLineBreak(text[i + 1])) ++i;
    }
    return line;
}

} // namespace

TextLine::TextLine(const QString& text, const QFont& font, const QColor& color) { append(text, font, color); }

void TextLine::append(const QString& text, const QFont& font, const QColor& color) {
    // An empty first run still gives an empty line its font.
    if (text.isEmpty() && !runs_.isEmpty()) return;
    // The run is measured on the cleaned text, which can be shorter than the argument ("\r\n"
    // counts as one unit). Positions for recolor() or mid() must therefore come from text().
    const QString line = oneLineText(text);
    runs_.append({static_cast<int>(text_.size()), static_cast<int>(line.size()), font, color, QColor()});
    text_ += line;
    changed();
}

// Splits each run at the borders of the range. Recolouring 4 units from 3 in a run of 10 leaves
// runs 0 to 3, 3 to 7 and 7 to 10, in order and without gaps. Each piece is then shaped on its
// own, so the width can change where the font would have joined or kerned across a border.
void TextLine::recolor(int start, int length, const QColor& color, const QColor& background) {
    const int end = start + length;
    QList<Run> recolored;
    for (const Run& run : std::as_const(runs_)) {
        const int runEnd = run.start + run.length;
        // The parts of the run before and after the range keep their colours.
        if (run.start < start) recolored.append({run.start, std::min(runEnd, start) - run.start, run.font, run.color, run.background});
        const int from = std::max(run.start, start);
        const int to = std::min(runEnd, end);
        if (from < to) recolored.append({from, to - from, run.font, color, background});
        const int after = std::max(run.start, end);
        if (runEnd > after) recolored.append({after, runEnd - after, run.font, run.color, run.background});
    }
    runs_ = recolored;
    changed();
}

// Goes through mid(), which also moves the run positions back. A text of nothing but spaces
// becomes an empty line that still has its first font.
void TextLine::removeLeadingSpaces() {
    int spaces = 0;
    while (spaces < text_.size() && text_[spaces] == u' ') ++spaces;
    if (spaces > 0) *this = mid(spaces);
}

// Serves the line breaking in suggestedBreak(), where only the fonts matter for the result, so
// backgrounds are left out.
QList<QTextLayout::FormatRange> TextLine::formats() const {
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : runs_) {
        QTextCharFormat format;
        format.setFont(run.font);
        format.setForeground(run.color);
        formats.append({run.start, run.length, format});
    }
    return formats;
}

namespace {

std::shared_ptr<const QTextLayout> oneLine(const QString& text, const QFont& font) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setPosition({0, 0});
    layout->endLayout();
    return layout;
}

struct RunKey {
    QString text;
    QFont font;
    bool operator==(const RunKey&) const = default;
};

// Must cover no more than operator== compares, or equal keys could miss each other in the cache.
size_t qHash(const RunKey& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.text, key.font); }

// Shaping is the costly part of a line, and the same texts come back in the same
// fonts on every layout pass (a page redrawn with another highlight, a symbol
// grid, a label); a colour font's glyphs are even loaded anew each time.
std::shared_ptr<const QTextLayout> sharedLine(const QString& text, const QFont& font) {
    using Cache = QCache<RunKey, std::shared_ptr<const QTextLayout>>;
    // One cache per thread, so no lock is needed. Each entry costs 1 by default, which makes the
    // limit 2000 texts.
    thread_local Cache cache(2000);
    RunKey key{text, font};
    if (const auto* cached = cache.object(key)) return *cached;
    auto layout = oneLine(text, font);
    // The cache owns this heap-allocated pointer and deletes it on eviction. Lines hold their own
    // reference to the layout, so it outlives its entry while in use.
    cache.insert(std::move(key), new std::shared_ptr<const QTextLayout>(layout));
    return layout;
}

} // namespace

// Fills the mutable cache from a const method, with exactly one layout and one offset per run, in
// the order of runs_. Any change to runs_ or text_ on a line that may be laid out must call
// changed(), or the indexes no longer match. That drops only this copy's pointer; other copies
// keep theirs.
const TextLine::Laid& TextLine::laid() const {
    if (!laid_) {
        auto laid = std::make_shared<Laid>();
        // A line without runs still gets a height, that of the default font.
        if (runs_.isEmpty()) {
            const QFontMetricsF metrics{QFont()};
            laid->ascent = metrics.ascent();
            laid->descent = metrics.descent();
        }
        for (const Run& run : runs_) {
            auto layout = sharedLine(text_.mid(run.start, run.length), run.font);
            const QTextLine line = layout->lineAt(0);
            // Taken before the width grows: runs 30 and 12 wide get the offsets 0 and 30, and the
            // line is 42 wide.
            laid->offsets.push_back(laid->width);
            if (line.isValid()) {
                laid->width += line.horizontalAdvance();
                laid->ascent = std::max(laid->ascent, line.ascent());
                laid->descent = std::max(laid->descent, line.descent());
            } else {
                const QFontMetricsF metrics(run.font);
                laid->ascent = std::max(laid->ascent, metrics.ascent());
                laid->descent = std::max(laid->descent, metrics.descent());
            }
            laid->runs.push_back(std::move(layout));
        }
        laid_ = std::move(laid);
    }
    return *laid_;
}

double TextLine::width() const { return laid().width; }

double TextLine::ascent() const { return laid().ascent; }

double TextLine::descent() const { return laid().descent; }

void TextLine::draw(QPainter& painter, QPointF origin) const {
    const Laid& line = laid();
    for (size_t i = 0; i < line.runs.size(); ++i) {
        const Run& run = runs_[static_cast<qsizetype>(i)];
        const QTextLine runLine = line.runs[i]->lineAt(0);
        if (!runLine.isValid() || run.length == 0) continue;
        const double x = origin.x() + line.offsets[i];
        // The background spans the height of the whole line, not of the run, so neighbouring runs
        // in different fonts form an even band.
        if (run.background.isValid())
            painter.fillRect(QRectF(x, origin.y() - line.ascent, runLine.horizontalAdvance(), line.ascent + line.descent),
                             run.background);
        painter.setPen(run.color);
        // A layout is placed by its top edge, so the run's own ascent is subtracted: with the
        // baseline at 100 and an ascent of 12 it starts at 88, and all runs share the baseline.
        line.runs[i]->draw(&painter, {x, origin.y() - runLine.ascent()});
    }
}

void TextLine::drawFromTopLeft(QPainter& painter, QPointF topLeft) const {
    draw(painter, {topLeft.x(), topLeft.y() + ascent()});
}

// Passes over the runs that end at or before x and searches in the first that reaches beyond it.
// With runs 30 and 12 wide, x = 35 is looked up 5 into the second. If x is at or past the end, the
// whole length fits.
int TextLine::fittingLength(double x) const {
    const Laid& line = laid();
    for (size_t i = 0; i < line.runs.size(); ++i) {
        const Run& run = runs_[static_cast<qsizetype>(i)];
        const QTextLine runLine = line.runs[i]->lineAt(0);
        if (!runLine.isValid()) continue;
        const double inRun = x - line.offsets[i];
        if (inRun >= runLine.horizontalAdvance()) continue;
        int keep = runLine.xToCursor(inRun, QTextLine::CursorOnCharacter);
        // The character under x may end past it.
        while (keep > 0 && runLine.cursorToX(keep) > inRun) --keep;
        return run.start + keep;
    }
    return length();
}

// Mirrors fittingLength() but moves forward, by cursor positions, so that a character of several
// units is skipped whole. x is negative when truncatedAtStart() has more room than text, hence the
// clamp to the run's left edge.
int TextLine::firstStartingAfter(double x) const {
    const Laid& line = laid();
    for (size_t i = 0; i < line.runs.size(); ++i) {
        const Run& run = runs_[static_cast<qsizetype>(i)];
        const QTextLine runLine = line.runs[i]->lineAt(0);
        if (!runLine.isValid()) continue;
        const double inRun = x - line.offsets[i];
        if (inRun >= runLine.horizontalAdvance()) continue;
        int start = runLine.xToCursor(std::max(inRun, 0.0), QTextLine::CursorOnCharacter);
        // The character at the cursor may begin before x.
        while (start < run.length && runLine.cursorToX(start) < inRun)
            start = line.runs[i]->nextCursorPosition(start);
        return run.start + start;
    }
    return length();
}

// Copies the overlap of each run with the range and counts positions from the new start. For runs
// of 4 and 5 units, mid(2, 4) gives two runs of 2 units, at 0 and 2.
TextLine TextLine::mid(int start, int count) const {
    const int end = count < 0 ? length() : std::min(length(), start + count);
    TextLine part;
    part.text_ = text_.mid(start, end - start);
    for (const Run& run : runs_) {
        const int from = std::max(run.start, start);
        const int to = std::min(run.start + run.length, end);
        if (from < to) part.runs_.append({from - start, to - from, run.font, run.color, run.background});
    }
    // An empty part keeps a run of length 0, so that it still has the first run's font and height.
    if (part.runs_.isEmpty() && !runs_.isEmpty()) part.runs_.append({0, 0, runs_.front().font, runs_.front().color, QColor()});
    return part;
}

// The "…" is measured first and the text gets the rest: with a width of 100 and a "…" of 10, what
// ends within 90 stays. The "…" is added even to a line that would have fitted, so callers should
// compare widths beforehand.
std::optional<TextLine> TextLine::truncated(double width, const QFont& font, const QColor& color) const {
    const QString token = QStringLiteral("…");
    const double room = width - QFontMetricsF(font).horizontalAdvance(token);
    if (room < 0) return std::nullopt;
    TextLine result = mid(0, fittingLength(room));
    result.append(token, font, color);
    return result;
}

std::optional<TextLine> TextLine::truncatedAtStart(double width, const QFont& font, const QColor& color) const {
    const QString token = QStringLiteral("…");
    const double room = width - QFontMetricsF(font).horizontalAdvance(token);
    if (room < 0) return std::nullopt;
    const TextLine tail = mid(firstStartingAfter(this->width() - room));
    TextLine result(token, font, color);
    // The tail's runs move behind the "…". They can be added directly because the new line hasn't
    // been laid out yet.
    const int offset = result.length();
    for (const Run& run : tail.runs_)
        result.runs_.append({run.start + offset, run.length, run.font, run.color, run.background});
    result.text_ += tail.text_;
    return result;
}

// Lays the rest out as a single text with its formats, unlike laid(), so that a word spread over
// several runs isn't broken at a run border. The count is relative to `start`.
int TextLine::suggestedBreak(int start, double width) const {
    const TextLine rest = mid(start);
    QTextLayout layout(rest.text_, rest.fontAt(0));
    layout.setFormats(rest.formats());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    int count = 0;
    if (line.isValid()) {
        line.setLineWidth(width);
        count = line.textLength();
    }
    layout.endLayout();
    return count;
}

QFont TextLine::fontAt(int position) const {
    for (const Run& run : runs_)
        if (position >= run.start && position < run.start + run.length) return run.font;
    return runs_.isEmpty() ? QFont() : runs_.front().font;
}

} // namespace tovi
