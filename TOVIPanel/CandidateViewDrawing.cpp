/*
 * Paints the panel from rectangles and text lines that the layout pass has worked out, so what
 * remains here is mostly colours and small offsets. paintEvent() sets the clip and hands over to
 * draw(), which brings the layout up to date and then paints from back to front, from the
 * background to the border. Parts that the layout left null or empty are skipped. Several offsets
 * repeat sums made during layout, so a padding changed on one side has to change on the other too.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/PanelLog.h"
#include "TOVIPanel/QtColor.h"
#include "TOVIPanel/SymbolImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tovi {

namespace {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The rectangle of `size` whose centre is the centre of `rect`.
QRectF centred(const QRectF& rect, QSizeF size) {
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

void CandidateView::paintEvent(QPaintEvent*) {
    checkMainThread("CandidateView::paintEvent");
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!textMask_.isEmpty()) painter.setClipPath(textMask_);
    draw(painter);
}

void CandidateView::draw(QPainter& painter) {
    layoutIfNeeded();
    const PanelTheme& t = theme_;
    const double radius = std::min(t.cornerRadius, contentSize_.height() / 2);
    // The half-unit inset puts the middle of the 1-wide border pen half a unit inside the content,
    // so the stroke covers just the outermost unit, from 0 to 1 at the left edge.
    const QPainterPath shape = roundedRect(QRectF(QPointF(0, 0), contentSize_).adjusted(0.5, 0.5, -0.5, -0.5), radius);
    if (drawsBackground_) painter.fillPath(shape, toQColor(t.effectiveBackColor()));

    painter.save();
    // IntersectClip keeps the text mask that paintEvent() may have set; replacing the clip would
    // let the drawing escape it.
    if (drawsBackground_) painter.setClipPath(shape, Qt::IntersectClip);
    if (preeditLine_) {
        if (t.preeditBackColor.alpha > 0 && !state_.status)
            painter.fillPath(roundedRect(preeditRect_.adjusted(-4, -2, 4, 2), 4), toQColor(t.preeditBackColor));
        preeditLine_->drawFromTopLeft(painter, preeditRect_.topLeft());
        if (badgeLayout_) {
            // With a fully transparent highlight colour the badge would have no visible shape, so
            // the text colour fills it instead.
            const ThemeColor fill = t.hilitedCandidateBackColor.alpha > 0 ? t.hilitedCandidateBackColor : t.candidateTextColor;
            painter.fillPath(roundedRect(badgeLayout_->rect, 4), toQColor(fill));
            badgeLayout_->line.drawFromTopLeft(painter, centred(badgeLayout_->rect, badgeLayout_->line.size()).topLeft());
        }
        if (!busyIconRect_.isNull()) {
            ThemeColor color = t.candidateTextColor;
            color.alpha *= 0.72;
            drawSymbol(painter, "sparkles", busyIconRect_, color);
        }
    }
    if (heroLayout_) drawHero(painter, *heroLayout_);
    if (state_.board) drawBoard(painter, *state_.board);
    drawItems(painter);
    if (!menuButtonRect_.isNull())
        drawSymbol(painter, "square.grid.2x2", menuButtonRect_.adjusted(2, 2, -2, -2), t.commentTextColor);
    // Drops the shape clip before the border is stroked. The clip edge runs along the middle of
    // the pen, so the outer half of the line would be cut off otherwise.
    painter.restore();

    if (drawsBackground_ && t.borderColor.alpha > 0) painter.strokePath(shape, QPen(toQColor(t.borderColor), 1));
}

// Places everything around the card's vertical middle. The horizontal paddings are those that
// layoutHero() added up for the card's width: symbol and texts run from the left, the key chip is
// anchored to the right edge, and 18 points remain between them.
void CandidateView::drawHero(QPainter& painter, const HeroLayout& hero) {
    const PanelTheme& t = theme_;
    const double side = std::ceil(1.05 * t.fontPoint);
    const QRectF card = hero.rect;
    const double middle = card.center().y();
    painter.fillPath(roundedRect(card, heroCornerRadius()), toQColor(t.candidateTextColor, 0.06));
    drawSymbol(painter, hero.symbol, QRectF(card.left() + 10, middle - side / 2, side, side), t.candidateTextColor);

    const double titleX = card.left() + 10 + side + 8;
    hero.title.drawFromTopLeft(painter, {titleX, middle - hero.title.height() / 2});
    hero.detail.drawFromTopLeft(painter,
                                {titleX + std::ceil(hero.title.width()) + 10, middle - hero.detail.height() / 2 + 0.5});

    const QSizeF chipSize(std::ceil(hero.key.width()) + 14, std::ceil(hero.key.height()) + 6);
    const QRectF chip(card.right() - 8 - chipSize.width(), middle - chipSize.height() / 2, chipSize.width(),
                      chipSize.height());
    const QPainterPath outline = roundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 5);
    painter.fillPath(outline, toQColor(t.candidateTextColor, 0.07));
    painter.strokePath(outline, QPen(toQColor(t.candidateTextColor, 0.24), 1));
    hero.key.drawFromTopLeft(painter, centred(chip, hero.key.size()).topLeft());
}

void CandidateView::drawBoard(QPainter& painter, const PanelState::Board& board) {
    const PanelTheme& t = theme_;
    for (size_t i = 0; i < tabItems_.size(); ++i) {
        const TabItem& tab = tabItems_[i];
        if (static_cast<int>(i) == board.selectedTab)
            painter.fillPath(roundedRect(tab.rect, tab.rect.height() / 2), toQColor(t.hilitedCandidateBackColor));
        // draw() takes a baseline, not a top edge. With ascent 12 and descent 4 the baseline lies
        // 4 below the centre, and the text reaches 8 both ways.
        tab.line.draw(painter, {tab.rect.center().x() - tab.width / 2,
                                tab.rect.center().y() + (tab.line.ascent() - tab.line.descent()) / 2});
    }
    if (scrollThumb_) {
        painter.fillPath(roundedRect(scrollThumb_->track, 1.5), toQColor(t.commentTextColor, 0.18));
        painter.fillPath(roundedRect(scrollThumb_->thumb, 1.5), toQColor(t.commentTextColor, 0.7));
    }
    if (hintLine_) hintLine_->line.draw(painter, hintLine_->origin);
}

void CandidateView::drawItems(QPainter& painter) {
    const PanelTheme& t = theme_;
    const double side = std::ceil(1.05 * t.fontPoint);
    const double lineHeight = lineMetrics().height;
    const bool centredCells = state_.board && std::max(state_.board->columns, 1) > 1;
    for (size_t k = 0; k < items_.size(); ++k) {
        const Item& item = items_[k];
        const QRectF rect = item.rect;
        const bool highlighted = static_cast<int>(k) == state_.highlightedIndex;
        if (highlighted && t.hilitedCandidateBackColor.alpha > 0)
            painter.fillPath(highlightPath(rect), toQColor(t.hilitedCandidateBackColor));

        double x = centredCells ? rect.center().x() - item.textSize.width() / 2
                   : state_.board ? rect.left() + 10
                                  : rect.left() + std::max(0.9 * t.hilitedCornerRadius, 4.0);
        if (item.cornerHint) {
            const ThemeColor& cap = highlighted ? t.hilitedCandidateLabelColor : t.labelColor;
            painter.fillPath(roundedRect(item.cornerHintCap, 3), toQColor(cap, cap.alpha * 0.14));
            item.cornerHint->draw(painter, item.cornerHintOrigin);
        }

        // Row metrics, when present, replace the item's own, so items with equal rectangles share
        // a baseline. The text block is centred and y steps down to its first baseline: top 10,
        // height 30, text height 20 and ascent 15 give 10 + 5 + 15 = 30.
        const double ascent = rowMetrics_ ? rowMetrics_->ascent : item.ascent;
        const double textHeight = rowMetrics_ ? rowMetrics_->textHeight : item.textSize.height();
        const double y = rect.top() + (rect.height() - textHeight) / 2 + ascent;
        if (item.labelLine) {
            item.labelLine->draw(painter, {x, y});
            x += item.labelWidth;
        }
        if (item.symbol) {
            drawSymbol(painter, *item.symbol, QRectF(x, rect.center().y() - side / 2, side, side),
                       highlighted ? t.hilitedCandidateTextColor : t.candidateTextColor);
            x += side + 6;
        }
        double lineX = x;
        if (item.tagLine) {
            const TextLine& tag = *item.tagLine;
            const QSizeF chipSize(std::ceil(tag.width()) + 12, std::ceil(tag.ascent() + tag.descent()) + 4);
            // y - item.ascent is the top of the first text line. The chip is centred within one
            // line height from there, not in the whole item, which may have more lines.
            const QRectF chip(QPointF(x, (y - item.ascent) + (lineHeight - chipSize.height()) / 2), chipSize);
            painter.fillPath(roundedRect(chip, 5), highlighted ? toQColor(t.hilitedCandidateTextColor, 0.16)
                                                               : toQColor(t.candidateTextColor, 0.08));
            tag.draw(painter, {chip.left() + 6, chip.center().y() + (tag.ascent() - tag.descent()) / 2});
            lineX = x + std::ceil(tag.width()) + 19;
        }
        item.line.draw(painter, {lineX, y});
        // Further lines start at x rather than lineX, so they run under the tag chip, not beside
        // it.
        for (size_t j = 0; j < item.moreLines.size(); ++j)
            item.moreLines[j].draw(painter, {x, y + static_cast<double>(j + 1) * (lineHeight + 2)});
    }
}

QPainterPath CandidateView::highlightPath(const QRectF& rect) const {
    const PanelTheme& t = theme_;
    const double d = std::min(contentSize_.height() / 2, t.cornerRadius);
    const double insetX = layoutInsets_.x();
    const double insetY = layoutInsets_.y();
    if (!filledHighlight_) {
        // Where the panel's corner is large against the inset, the highlight's corner runs
        // concentric with it: d = 12 and e = 3 give 9. With d = 4 the half, 2, is not above 3, so
        // the theme's highlight radius applies, capped at d.
        const double e = std::min(insetX, insetY);
        return roundedRect(rect, d / 2 > e ? std::max(d - e, 2.0) : std::min(d, t.hilitedCornerRadius));
    }
    // A highlight touching an edge of the content runs past it; the clip to the
    // panel shape gives it the panel's own corner there.
    const double bleed = d + 2;
    // Slack for rectangles that end slightly short of an inset. With a content width of 200 and
    // insetX 2, a right edge from 197.25 on counts as touching.
    const double tolerance = 0.75;
    QRectF bled = rect;
    if (bled.left() <= insetX + tolerance) bled.setLeft(-bleed);
    if (bled.right() >= contentSize_.width() - insetX - tolerance) bled.setRight(contentSize_.width() + bleed);
    if (bled.top() <= insetY + tolerance) bled.setTop(-bleed);
    if (bled.bottom() >= contentSize_.height() - insetY - tolerance) bled.setBottom(contentSize_.height() + bleed);
    return roundedRect(bled, std::min({t.configuredHilitedCornerRadius, bled.height() / 2, bled.width() / 2}));
}

std::optional<QImage> CandidateView::symbolImage(const std::string& name, double side, const ThemeColor& color) {
    // Name, side and all four colour parts make up the key, so the plain and the highlighted tint
    // of one symbol are kept apart. A failed load is not stored, so the next request tries again.
    const QString key = QString::fromStdString(name) + u'|' + QString::number(side) + u'|' +
                        QString::number(color.red) + u',' + QString::number(color.green) + u',' +
                        QString::number(color.blue) + u',' + QString::number(color.alpha);
    if (const auto cached = symbolImages_.constFind(key); cached != symbolImages_.constEnd()) return *cached;

    const QString file = QStringLiteral(":/TOVIPanel/symbols/") + QString::fromStdString(name) + QStringLiteral(".svg");
    const double scale = devicePixelRatioF();
    // The size is asked for in device pixels: side 20 at scale 2 gives ceil(32.8) = 33.
    auto image = tintedSymbolImage(file, static_cast<int>(std::ceil(0.82 * side * scale)), toQColor(color));
    if (!image) return std::nullopt;
    // Must precede the insert, so that cached copies carry the ratio too: drawSymbol() centres by
    // the device-independent size, which is derived from it.
    image->setDevicePixelRatio(scale);
    symbolImages_.insert(key, *image);
    return image;
}

void CandidateView::drawSymbol(QPainter& painter, const std::string& name, const QRectF& square, const ThemeColor& color) {
    const auto image = symbolImage(name, square.height(), color);
    if (!image) return;
    painter.drawImage(centred(square, image->deviceIndependentSize()), *image);
}

} // namespace tovi
