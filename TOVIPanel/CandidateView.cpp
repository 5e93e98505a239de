/*
 * Keeps the candidate view's inputs, decides when a new layout is due and turns clicks and wheel
 * turns into callbacks. A setter stores its value and either marks the geometry stale or, where
 * only the drawing changes, asks for a repaint. The size and frame read-outs run a pending pass
 * before they answer, while the mouse handler tests the rectangles the last pass left behind.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/PanelLog.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace tovi {

namespace {

// Core Graphics' containment: a point on the right or bottom edge is outside.
bool contains(const QRectF& rect, QPointF point) {
    // QRectF::contains counts its edges as inside, so a point where two cells touch would belong
    // to both.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

} // namespace

CandidateView::CandidateView(QWidget* parent) : QWidget(parent) { checkMainThread("CandidateView"); }

void CandidateView::invalidate() {
    // Neither call below runs the pass at once, so several setters in a row can share one layout.
    needsLayoutPass_ = true;
    updateGeometry();
    update();
}

void CandidateView::layoutIfNeeded() {
    if (needsLayoutPass_) performLayout();
}

void CandidateView::setTextMask(const QPainterPath& mask) {
    if (mask == textMask_) return;
    textMask_ = mask;
    update();
}

void CandidateView::setTheme(const PanelTheme& theme) {
    theme_ = theme;
    fonts_.clear();
    symbolImages_.clear();
    // The ink boxes are keyed by the key's text alone, so after a font change they would still
    // answer with the old font's sizes.
    keyInkBoxes_.clear();
    cachedLineMetrics_.reset();
    invalidate();
}

void CandidateView::setState(const PanelState& state) {
    if (state == state_) return;
    state_ = state;
    invalidate();
}

void CandidateView::setForcePreedit(bool forcePreedit) {
    forcePreedit_ = forcePreedit;
    invalidate();
}

void CandidateView::setDrawsBackground(bool drawsBackground) {
    drawsBackground_ = drawsBackground;
    update();
}

void CandidateView::setMaxContentWidth(double width) {
    if (width == maxContentWidth_) return;  // NaN never equals, so it always counts as a change
    maxContentWidth_ = width;
    invalidate();
}

void CandidateView::setMaxRowWidth(double width) {
    if (width == maxRowWidth_) return;
    maxRowWidth_ = width;
    invalidate();
}

void CandidateView::setMaxContentHeight(double height) {
    if (height == maxContentHeight_) return;
    maxContentHeight_ = height;
    invalidate();
}

bool CandidateView::showsAnything(const PanelState& state) const {
    // Works from the given state, the theme and the forced-preedit flag, not from the layout, so
    // it can judge a state that was never set.
    const bool preedit = !state.preedit.empty() && (forcePreedit_ || !theme_.inlinePreedit);
    return preedit || state.status || (state.title && !state.title->empty()) || !state.candidates.empty() ||
           state.hero || state.board;
}

QSizeF CandidateView::fittingContentSize() {
    layoutIfNeeded();
    return contentSize_;
}

QRectF CandidateView::heroFrame() {
    layoutIfNeeded();
    return heroLayout_ ? heroLayout_->rect : QRectF();
}

// Three more than the candidates' highlight, up to 10: a theme radius of 5 gives 8, one of 9 gives
// 10.
double CandidateView::heroCornerRadius() const { return std::min(theme_.hilitedCornerRadius + 3, 10.0); }

QRectF CandidateView::menuButtonFrame() {
    layoutIfNeeded();
    return menuButtonRect_;
}

QSize CandidateView::sizeHint() const {
    // Qt reads the hint before any layout pass of ours would run, so it runs one here.
    const QSizeF size = const_cast<CandidateView*>(this)->fittingContentSize();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void CandidateView::mouseReleaseEvent(QMouseEvent* event) {
    checkMainThread("CandidateView::mouseReleaseEvent");
    event->accept();
    const QPointF point = event->position();
    // The button also answers 3 points beyond its edges. It is tested first because beside an
    // unwrapped row it starts 2 points after the last candidate, so the margin reaches 1 point
    // into that candidate.
    if (!menuButtonRect_.isNull() && contains(menuButtonRect_.adjusted(-3, -3, 3, 3), point)) {
        if (onMenu) onMenu();
        return;
    }
    if (heroLayout_ && contains(heroLayout_->rect, point)) {
        if (onHero) onHero();
        return;
    }
    for (size_t i = 0; i < tabItems_.size(); ++i) {
        if (!contains(tabItems_[i].rect, point)) continue;
        if (onTab) onTab(static_cast<int>(i));
        return;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!contains(items_[i].rect, point)) continue;
        if (onSelect) onSelect(static_cast<int>(i));
        return;
    }
}

void CandidateView::wheelEvent(QWheelEvent* event) {
    checkMainThread("CandidateView::wheelEvent");
    event->accept();
    // A precise device reports pixels; a classic wheel reports notches of 120, one line each.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (state_.board) {
        wheelAccumulator_ += precise ? delta.y() : delta.y() * 12;
        // Small turns add up until they make a row of 24. Pixel turns of 10, 10 and 10 reach 30:
        // the third scrolls one row and leaves 6 for the next event. Truncating towards zero
        // treats both directions alike, so -30 gives one row the other way and leaves -6.
        const double rows = std::trunc(wheelAccumulator_ / 24);
        if (rows == 0) return;
        wheelAccumulator_ -= rows * 24;
        if (onScrollRows) onScrollRows(static_cast<int>(-rows));
        return;
    }
    const double turn = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    if (std::abs(turn) <= 3) return;
    if (onPage) onPage(turn > 0);
}

} // namespace tovi
