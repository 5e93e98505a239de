#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace tovi {

// One line of styled text: runs of text, each in its own font and colours, laid
// out once (without wrapping) on first use and then only positioned. Each run is
// shaped on its own, in its own font, one after the other on a shared baseline.
// Copies share the laid-out line.
class TextLine {
public:
    TextLine() = default;
    TextLine(const QString& text, const QFont& font, const QColor& color);

    // Adds a run at the end; line breaks show as a space.
    void append(const QString& text, const QFont& font, const QColor& color);
    // Gives a range (UTF-16 units) other colours, with a background.
    void recolor(int start, int length, const QColor& color, const QColor& background);
    // Drops the spaces (" ") the text begins with.
    void removeLeadingSpaces();

    const QString& text() const { return text_; }
    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.isEmpty(); }

    // The typographic width, trailing spaces included.
    double width() const;
    double ascent() const;
    double descent() const;
    double height() const { return ascent() + descent(); }
    QSizeF size() const { return {width(), height()}; }

    // Draws with the baseline starting at `origin`.
    void draw(QPainter& painter, QPointF origin) const;
    // Draws with the line's top-left corner at `topLeft`.
    void drawFromTopLeft(QPainter& painter, QPointF topLeft) const;

    // The part from `start`, `count` units long (to the end when negative), styles kept.
    TextLine mid(int start, int count = -1) const;
    // The line cut at its end to fit `width`, ending in "…" in `font` and
    // `color`; nothing when not even the "…" fits.
    std::optional<TextLine> truncated(double width, const QFont& font, const QColor& color) const;
    // The line cut at its start to fit `width`, beginning with "…" in `font`
    // and `color`; nothing when not even the "…" fits.
    std::optional<TextLine> truncatedAtStart(double width, const QFont& font, const QColor& color) const;
    // How many units from `start` fit a line of `width`, breaking between words
    // or, in a word too long for the line, anywhere; at least what fits.
    int suggestedBreak(int start, double width) const;

    // The font of the run at a position (the first run's for an empty text).
    QFont fontAt(int position) const;

private:
    struct Run {
        int start;
        int length;
        QFont font;
        QColor color;
        QColor background;  // invalid: none
    };

    // The runs shaped: a one-line layout each, its offset from the line's start.
    // The layouts are shared with other lines holding the same text in the same font.
    struct Laid {
        std::vector<std::shared_ptr<const QTextLayout>> runs;
        std::vector<double> offsets;
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };

    QString text_;
    QList<Run> runs_;
    mutable std::shared_ptr<const Laid> laid_;

    const Laid& laid() const;
    QList<QTextLayout::FormatRange> formats() const;
    // The position (UTF-16 units) of the last character that ends at or before x.
    int fittingLength(double x) const;
    // The position of the first character that starts at or after x.
    int firstStartingAfter(double x) const;
    void changed() { laid_.reset(); }
};

} // namespace tovi
