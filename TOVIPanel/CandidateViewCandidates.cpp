/*
 * Turns the state's candidates into placed items in a row, a column or a two-column grid. Each
 * candidate is first built as a styled line from the theme's format, then wrapped or shortened
 * where the arrangement asks for it and measured. Measuring ends early once nothing further can
 * show; a second loop then places what was measured, and the arrangement evens out its cells. The
 * menu button, the hero card's width and the content size come last because they depend on the
 * final edges. Items are appended, so the list has to be empty on entry.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/QtColor.h"

#include <algorithm>
#include <cmath>

namespace tovi {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

const QString kLabel = QStringLiteral("[label]");
const QString kCandidate = QStringLiteral("[candidate]");
const QString kComment = QStringLiteral("[comment]");

// One candidate measured before placement.
struct Measured {
    TextLine line;
    std::vector<TextLine> moreLines;
    std::optional<TextLine> tagLine;
    std::optional<TextLine> labelLine;
    // Includes the gap of 6 after the label; 0 while the label is part of the line itself.
    double labelWidth = 0;
    std::optional<std::string> symbol;
    QSizeF textSize;
    // Of the whole cell, with the corner padding on both sides, the symbol and the label, unlike
    // the text size.
    double width = 0;
    double height = 0;
};

} // namespace

// Collects characters into a literal until a placeholder starts at the current position. "[label].
// [candidate] [comment]" gives "[label]", ". ", "[candidate]", " " and "[comment]"; with the
// comment dropped, the last two disappear. The literal stays open at a dropped comment, so text
// after it joins the text before it.
std::vector<QString> CandidateView::tokenize(const QString& format, bool dropComment) {
    std::vector<QString> tokens;
    QString literal;
    for (qsizetype position = 0; position < format.size();) {
        const QStringView rest = QStringView(format).mid(position);
        const QString* placeholder = nullptr;
        for (const QString* candidate : {&kLabel, &kCandidate, &kComment})
            if (rest.startsWith(*candidate)) {
                placeholder = candidate;
                break;
            }
        if (!placeholder) {
            literal += format[position++];
            continue;
        }
        if (placeholder == &kComment && dropComment) {
            // A dropped comment takes the space before it along.
            while (!literal.isEmpty() && literal.back().isSpace()) literal.chop(1);
        } else {
            if (!literal.isEmpty()) tokens.push_back(literal);
            literal.clear();
            tokens.push_back(*placeholder);
        }
        position += placeholder->size();
    }
    if (!literal.isEmpty()) tokens.push_back(literal);
    return tokens;
}

TextLine CandidateView::candidateLine(const PanelState::Candidate& candidate, bool highlighted) {
    const PanelTheme& t = theme_;
    const QFont labelFont = font(t.labelFontFace, t.labelFontPoint);
    const QFont mainFont = font(t.fontFace, t.fontPoint);
    const QFont commentFont = font(t.commentFontFace, t.commentFontPoint);
    const QColor labelColor = toQColor(highlighted ? t.hilitedCandidateLabelColor : t.labelColor);
    const QColor textColor = toQColor(highlighted ? t.hilitedCandidateTextColor : t.candidateTextColor);
    const QColor commentColor = toQColor(highlighted ? t.hilitedCommentTextColor : t.commentTextColor);

    QString format = qt(t.candidateFormat);
    // Rewrites the short placeholders into the bracketed ones, so that only one notation has to be
    // split: "%c. %@" becomes "[label]. [candidate] [comment]".
    if (format.contains(u"%c") || format.contains(u"%@"))
        format.replace(QStringLiteral("%c"), kLabel).replace(QStringLiteral("%@"), kCandidate + u' ' + kComment);

    TextLine line;
    // Texts are filled in only after the format is split, so a candidate that itself reads
    // "[label]" is shown as it is.
    for (const QString& token : tokenize(format, candidate.comment.empty())) {
        if (token == kLabel) {
            // An empty label adds nothing, but the literals around it stay in the line.
            if (!candidate.label.empty()) line.append(qt(candidate.label), labelFont, labelColor);
        } else if (token == kCandidate) {
            if (!candidate.text.empty()) line.append(qt(candidate.text), mainFont, textColor);
        } else if (token == kComment) {
            if (!candidate.comment.empty()) line.append(qt(candidate.comment), commentFont, commentColor);
        } else {
            line.append(token, labelFont, labelColor);
        }
    }
    return line;
}

void CandidateView::placeCandidates(const Placement& p) {
    const PanelTheme& t = theme_;
    const PanelState& s = state_;
    const double insetX = layoutInsets_.x();
    const double insetY = layoutInsets_.y();
    const LineMetrics metrics = lineMetrics();
    const bool paragraphs = s.presentation == PanelState::Presentation::paragraphs;
    const QFont mainFont = font(t.fontFace, t.fontPoint);

    // Only what fits on the screen is measured and placed: rows past its bottom
    // and, in a row that doesn't wrap, candidates past its right edge are left out.
    const QSizeF area = visibleArea();
    const double bottomLimit = area.height() - insetY;
    const double rightLimit = area.width() - insetX;
    // A cell's rectangle already contains its corner padding, so that much is taken off the
    // spacing: 10 with a padding of 4 leaves 6. Padding larger than the spacing gives no gap
    // rather than an overlap.
    const double gap = std::max(t.spacing - p.cornerPad, 0.0);
    // Measuring stops once no later candidate can show: a row wraps at the
    // widest limit it may get at most, so a narrower one shows no more.
    const double widestRow = std::max(p.rowLimit, maxRowWidth_ - insetX - p.menuAllowance);
    // The least height a grid cell can get: 6 is added to the text when measuring and 4 when the
    // grid is built. Assuming the smallest cells overestimates the rows that fit, so enough
    // candidates are measured.
    const double smallestCell = std::ceil(metrics.height) + 6 + 4;
    // The last row needs no spacing after it, so one spacing is added to the room before dividing.
    // With 200 points of room, cells of 36 and a spacing of 5, 205 / 41 gives 5 rows. At least one
    // row is granted however little room there is.
    const auto gridRowsFitting = [&](double cellHeight) {
        return std::max(1.0, std::floor((bottomLimit - p.y + t.lineSpacing) / (cellHeight + t.lineSpacing)));
    };
    double nextX = insetX;
    double nextY = p.y;
    // Follows the placement with a position of its own, ahead of the real one. It moves that
    // position on, so it must be called once for each measured candidate, in order.
    const auto lastToMeasure = [&](const Measured& m, size_t count) {
        switch (p.arrangement) {
        case Arrangement::vertical:
            nextY += m.height + t.lineSpacing;
            return nextY >= bottomLimit;
        case Arrangement::grid: return static_cast<double>(count) >= 2 * gridRowsFitting(smallestCell);
        case Arrangement::horizontal:
            if (p.rowLimit <= 0) {
                nextX += m.width + gap;
                return nextX >= rightLimit;
            }
            // The first candidate of a row never wraps, however wide it is, since a new row would
            // give it no more room.
            if (nextX > insetX && nextX + m.width > widestRow) {
                nextY += t.lineSpacing + m.height;
                nextX = insetX;
            }
            nextX += m.width + gap;
            return nextY + m.height > bottomLimit;
        }
        return false;
    };

    std::vector<Measured> measured;
    measured.reserve(std::min<size_t>(s.candidates.size(), 64));
    for (size_t i = 0; i < s.candidates.size(); ++i) {
        const bool highlighted = static_cast<int>(i) == s.highlightedIndex;
        // A copy, because a label or comment drawn apart is cleared from it below; otherwise the
        // line would contain it a second time.
        PanelState::Candidate candidate = s.candidates[i];
        Measured m;
        m.symbol = candidate.symbol;
        const double symbolRoom = candidate.symbol ? 6 + p.symbolSize : 0;

        if (candidate.symbol || paragraphs) {
            m.labelLine = TextLine(qt(candidate.label), font(t.labelFontFace, t.labelFontPoint),
                                   toQColor(highlighted ? t.hilitedCandidateLabelColor : t.labelColor));
            m.labelWidth = std::ceil(m.labelLine->width()) + 6;
            candidate.label.clear();
        }
        double tagWidth = 0;
        if (paragraphs && !candidate.comment.empty()) {
            m.tagLine = TextLine(qt(candidate.comment), font(t.labelFontFace, std::max(std::round(0.62 * t.fontPoint), 10.0)),
                                 toQColor(highlighted ? t.hilitedCandidateTextColor : t.candidateTextColor, 0.72));
            tagWidth = std::ceil(m.tagLine->width()) + 12 + 7;
            candidate.comment.clear();
        }
        m.line = candidateLine(candidate, highlighted);
        // With the label cleared, the format's space after it would lead the line and indent the
        // first line of the paragraph against the others.
        if (paragraphs) m.line.removeLeadingSpaces();
        double textWidth = m.line.width();
        const QColor tokenColor = toQColor(highlighted ? t.hilitedCandidateTextColor : t.candidateTextColor);

        // Wraps a paragraph into lines of `width`, the first shorter by the tag.
        const auto wrap = [&](double width) {
            // The label narrows every line of the paragraph and the tag only the first. A width of
            // 400 with a label of 26 and a tag of 60 leaves 374 for later lines and 314 for the
            // first.
            const double lineWidth = width - m.labelWidth;
            const double firstWidth = lineWidth - tagWidth;
            if (textWidth <= firstWidth) {
                textWidth += tagWidth;
                return;
            }
            const size_t allowed = highlighted ? PanelState::paragraphLines : 2;
            std::vector<TextLine> lines;
            const int length = m.line.length();
            for (int position = 0; position < length && lines.size() < allowed;) {
                const double room = lines.empty() ? firstWidth : lineWidth;
                // At least one character is taken, so that a room too narrow for any still moves
                // forward instead of yielding empty lines.
                const int count = std::max(1, m.line.suggestedBreak(position, room));
                // On the last line allowed, everything left is cut to the room at once instead of
                // being broken, so the reader can see that text is missing. If that gives no line,
                // the plain piece stands in.
                if (lines.size() + 1 == allowed && position + count < length) {
                    const auto shortened = m.line.mid(position).truncated(room, mainFont, tokenColor);
                    lines.push_back(shortened ? *shortened : m.line.mid(position, count));
                    break;
                }
                lines.push_back(m.line.mid(position, count));
                position += count;
            }
            if (lines.empty()) return;
            // From here on the text width is that of the widest line, with the tag counted into
            // the first.
            textWidth = lines.front().width() + tagWidth;
            for (size_t k = 1; k < lines.size(); ++k) textWidth = std::max(textWidth, lines[k].width());
            m.line = lines.front();
            m.moreLines.assign(lines.begin() + 1, lines.end());
        };

        // An available width of 0 or less means no limit; paragraphs then still wrap at their own
        // fixed width.
        if (p.availableWidth > 0) {
            if (paragraphs) {
                wrap(std::min(PanelState::paragraphWidth, p.availableWidth));
            } else if (p.arrangement != Arrangement::grid) {
                const double room = p.availableWidth - m.labelWidth - symbolRoom;
                if (textWidth > room) {
                    if (auto shortened = m.line.truncated(std::max(room, 40.0), mainFont, tokenColor)) {
                        m.line = std::move(*shortened);
                        textWidth = m.line.width();
                    }
                }
            }
        } else if (paragraphs) {
            wrap(PanelState::paragraphWidth);
        }

        const double h = metrics.height;
        // Each further line adds its height and a gap of 2. A line height of 20 with two further
        // lines gives 20 + 2 * 22 = 64, and a cell 70 high.
        m.textSize = QSizeF(std::ceil(textWidth), h + (h + 2) * static_cast<double>(m.moreLines.size()));
        m.width = 2 * p.cornerPad + symbolRoom + m.labelWidth + std::ceil(textWidth);
        m.height = std::ceil(m.textSize.height()) + 6;
        measured.push_back(std::move(m));
        // The candidate that reaches the limit is still kept; the placement below decides whether
        // it shows. It is read back from the list because it has been moved there.
        if (lastToMeasure(measured.back(), measured.size())) break;
    }

    double rowLimit = p.rowLimit;
    // Applies when no measured candidate is wider than a third of the content width: with a
    // content width of 420 and a row width of 700, all of them must be at most 140 wide. The
    // measuring above already reckoned with this wider limit, so no candidate is lacking.
    if (p.arrangement == Arrangement::horizontal && rowLimit > 0 && maxRowWidth_ > maxContentWidth_ &&
        std::all_of(measured.begin(), measured.end(), [&](const Measured& m) { return m.width <= maxContentWidth_ / 3; }))
        rowLimit = maxRowWidth_ - insetX - p.menuAllowance;  // a row of short candidates may grow wider

    double x = insetX;
    double y = p.y;
    double right = p.right;
    bool wrapped = false;
    double rowHeight = 0;
    items_.reserve(measured.size());
    for (Measured& m : measured) {
        QRectF rect;
        bool wraps = false;
        switch (p.arrangement) {
        case Arrangement::vertical:
        // Grid cells all start at the same spot for now; their real positions need the widest and
        // tallest cell.
        case Arrangement::grid: rect = QRectF(insetX, y, m.width, m.height); break;
        case Arrangement::horizontal:
            // The limit is compared with a right edge, as x already contains the left inset.
            wraps = rowLimit > 0 && x > insetX && x + m.width > rowLimit;
            rect = wraps ? QRectF(insetX, y + t.lineSpacing + m.height, m.width, m.height) : QRectF(x, y, m.width, m.height);
            break;
        }
        const bool offScreen = rect.bottom() > bottomLimit ||
                               (p.arrangement == Arrangement::horizontal && rowLimit <= 0 && rect.right() > rightLimit);
        // The first candidate is placed even if it doesn't fit, so a list with candidates never
        // lays out empty. Leaving before the position moves on keeps the dropped candidate out of
        // the bottom edge computed later.
        if (offScreen && !items_.empty()) break;
        switch (p.arrangement) {
        case Arrangement::vertical: y = rect.bottom() + t.lineSpacing; break;
        case Arrangement::grid: break;
        case Arrangement::horizontal:
            wrapped = wrapped || wraps;
            y = rect.top();
            x = rect.right() + gap;
            rowHeight = std::max(rowHeight, m.height);
            break;
        }
        right = std::max(right, rect.right());
        items_.push_back(Item{std::move(m.line), rect, m.textSize, metrics.ascent, std::move(m.symbol),
                              std::move(m.labelLine), m.labelWidth, std::nullopt, std::move(m.moreLines),
                              std::move(m.tagLine)});
    }

    double bottom = y;
    switch (p.arrangement) {
    case Arrangement::vertical: {
        double columnWidth = 0;
        for (const Item& item : items_) columnWidth = std::max(columnWidth, item.rect.width());
        // With equal widths, a click to the right of a short candidate still selects it.
        for (Item& item : items_) item.rect.setWidth(columnWidth);
        right = std::max(right, insetX + columnWidth);
        // Takes off the line spacing added after the last candidate.
        if (!items_.empty()) bottom = y - t.lineSpacing;
        break;
    }
    case Arrangement::horizontal:
        for (Item& item : items_) item.rect.setHeight(rowHeight);
        if (!items_.empty()) {
            RowMetrics row{0, 0};
            for (const Item& item : items_) {
                row.ascent = std::max(row.ascent, item.ascent);
                row.textHeight = std::max(row.textHeight, item.textSize.height());
            }
            rowMetrics_ = row;
            // After wrapping, y is the top of the last row, so this is the bottom of them all.
            bottom = y + rowHeight;
        }
        break;
    case Arrangement::grid: {
        const double cellGap = std::max(0.5 * t.spacing, 4.0);
        double widest = 0;
        double tallest = 0;
        for (const Item& item : items_) {
            widest = std::max(widest, item.rect.width());
            tallest = std::max(tallest, item.rect.height());
        }
        // Two cells and their gap are at least as wide as the hero card above. A card of 300 and a
        // gap of 6 ask for cells of 147; candidates no wider than that then end flush with it.
        const double cellWidth = std::max({widest, 132.0, std::ceil((p.heroWidth - cellGap) / 2)});
        const double cellHeight = tallest + 4;
        // Counted again with the real cell height, which may be larger than the one assumed while
        // measuring; cells that no longer fit are dropped.
        const auto fitting = static_cast<size_t>(2 * gridRowsFitting(cellHeight));
        if (items_.size() > fitting) items_.resize(fitting);
        for (size_t j = 0; j < items_.size(); ++j)
            items_[j].rect = QRectF(insetX + (cellWidth + cellGap) * static_cast<double>(j % 2),
                                    y + (t.lineSpacing + cellHeight) * static_cast<double>(j / 2), cellWidth, cellHeight);
        if (!items_.empty()) {
            // Integer division rounds an odd count up to a full row: five cells take three rows,
            // with two spacings between them.
            const double rows = static_cast<double>((items_.size() + 1) / 2);
            bottom = y + (rows - 1) * t.lineSpacing + rows * cellHeight;
        }
        right = std::max(right, insetX + 2 * cellWidth + cellGap);
        break;
    }
    }

    if (s.showsMenuButton && !items_.empty()) {
        // In a column the button gets a line of its own below the candidates, at the right, and
        // the content grows by it. A grid is given no button here.
        if (p.arrangement == Arrangement::vertical) {
            const double side = p.symbolSize + 4;
            menuButtonRect_ = QRectF(right - side, bottom + 3, side, side);
            bottom += 3 + side;
        } else if (p.arrangement == Arrangement::horizontal) {
            const QRectF first = items_.front().rect;
            // The button stands beside the first row. Once the row has wrapped, the last candidate
            // belongs to a lower row, so the widest edge is used instead.
            const double x0 = wrapped ? right : items_.back().rect.right();
            const double side = std::min(p.symbolSize + 8, first.height());
            menuButtonRect_ = QRectF(x0 + 2, first.top() + (first.height() - side) / 2, side, side);
            // Never narrower than a wider title line or hero card above the row.
            right = std::max(right, menuButtonRect_.right());
        }
    }

    // Only now is the right edge final, with the menu button counted in, so the card spans the
    // full content.
    if (heroLayout_) heroLayout_->rect.setWidth(right - insetX);
    if (items_.empty() && !heroLayout_ && preeditLine_) bottom -= t.lineSpacing + 2;
    contentSize_ = QSizeF(std::ceil(right + insetX), std::ceil(bottom + insetY));
    // Stretches the column to the right inset, including what rounding added. With an inset of 8
    // and a right edge of 203.4 the content is 212 wide and a candidate becomes 196 instead of
    // 195.4, so the margins on both sides match.
    if (filledHighlight_ && p.arrangement == Arrangement::vertical)
        for (Item& item : items_) item.rect.setWidth(contentSize_.width() - insetX - item.rect.left());
}

} // namespace tovi
