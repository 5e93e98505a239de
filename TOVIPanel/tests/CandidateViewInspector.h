/*
 * Gives tests a way into the view's private layout results. Most accessors run the pending layout
 * first and then hand out the view's own field, so a test can set a state and read the geometry at
 * once. References point into the view, and their contents change with its next layout. A few
 * accessors skip the layout, and one overwrites geometry instead of reading it.
 */
#pragma once

#include "TOVIPanel/CandidateView.h"

namespace tovi {

// Reads the view's laid-out geometry, which only its drawing and hit tests use.
struct CandidateViewInspector {
    explicit CandidateViewInspector(CandidateView& view) : view(view) {}

    CandidateView& view;

    void layout() { view.layoutIfNeeded(); }
    // Read without a layout, which would clear the very flag being asked about.
    bool needsLayoutPass() const { return view.needsLayoutPass_; }
    // The comma operator runs the layout first and yields the field after it.
    bool filledHighlight() { return layout(), view.filledHighlight_; }
    QPointF insets() { return layout(), view.layoutInsets_; }
    const std::vector<CandidateView::Item>& items() { return layout(), view.items_; }
    const std::optional<TextLine>& preeditLine() { return layout(), view.preeditLine_; }
    QRectF preeditRect() { return layout(), view.preeditRect_; }
    QRectF busyIconRect() { return layout(), view.busyIconRect_; }
    // A null rectangle stands for a state without a badge.
    QRectF badgeRect() { return layout(), view.badgeLayout_ ? view.badgeLayout_->rect : QRectF(); }
    std::vector<QRectF> tabRects() {
        layout();
        std::vector<QRectF> rects;
        for (const auto& tab : view.tabItems_) rects.push_back(tab.rect);
        return rects;
    }
    std::vector<QString> tabLabels() {
        layout();
        std::vector<QString> labels;
        for (const auto& tab : view.tabItems_) labels.push_back(tab.line.text());
        return labels;
    }
    const std::vector<CandidateView::TabItem>& tabItems() { return layout(), view.tabItems_; }
    std::optional<std::pair<QRectF, QRectF>> scrollThumb() {
        layout();
        if (!view.scrollThumb_) return std::nullopt;
        // The track comes first, the thumb second.
        return std::pair{view.scrollThumb_->track, view.scrollThumb_->thumb};
    }
    std::optional<TextLine> hintLine() { return layout(), view.hintLine_ ? std::optional(view.hintLine_->line) : std::nullopt; }
    // This and the next two need a state with a hero, since the optional is read unchecked.
    double heroTitleWidth() { return layout(), view.heroLayout_->title.width(); }
    double heroDetailWidth() { return layout(), view.heroLayout_->detail.width(); }
    double heroKeyWidth() { return layout(), view.heroLayout_->key.width(); }
    double wheelAccumulator() const { return view.wheelAccumulator_; }
    double lineHeight() { return view.lineMetrics().height; }
    int cachedFonts() const { return static_cast<int>(view.fonts_.size()); }

    // Plants the geometry by hand and runs no layout, so the path depends on just these arguments
    // and the theme. The view keeps the planted values afterwards.
    QPainterPath highlightPath(QSizeF contentSize, QPointF insets, bool filled, const QRectF& rect) {
        view.contentSize_ = contentSize;
        view.layoutInsets_ = insets;
        view.filledHighlight_ = filled;
        return view.highlightPath(rect);
    }
};

} // namespace tovi
