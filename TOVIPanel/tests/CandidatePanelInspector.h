/*
 * Opens the inner state of a candidate panel to checks from outside. It holds only a reference, so
 * the panel must outlive it, and each call reads the panel as it is at that moment.
 */
#pragma once

#include "TOVIPanel/CandidatePanel.h"
#include "TOVIPanel/CandidatePanelWidgets.h"

#include <QWidget>

namespace tovi {

// Reads the panel's window, layers and animations.
struct CandidatePanelInspector {
    explicit CandidatePanelInspector(CandidatePanel& panel) : panel(panel) {}

    CandidatePanel& panel;

    QWidget& window() { return *panel.window_; }
    const PanelBackground& background() const { return *panel.background_; }
    QRectF contentFrame() const { return panel.contentFrame_; }
    // The content's top-left corner in global coordinates.
    QPointF contentOrigin() { return QPointF(panel.window_->pos()) + panel.contentFrame_.topLeft(); }
    static QSizeF capacityFor(QSizeF content) { return CandidatePanel::capacityFor(content, {}, false); }
    const GlowRing& busyGlow() const { return panel.busyGlow_; }
    const GlowRing& heroGlow() const { return panel.heroGlow_; }
    bool hasShimmer() const { return panel.shimmer_.has_value(); }
    QAbstractAnimation* shimmerSweep() const { return panel.shimmerSweep_; }
    bool hasHoldCue() const { return panel.holdCue_.has_value(); }
    // Without a cue, opacity and scale read as 0; hasHoldCue() tells that apart from a cue that is
    // fully transparent.
    double holdCueOpacity() const { return panel.holdCue_ ? panel.holdCue_->opacity : 0; }
    double holdCueScale() const { return panel.holdCue_ ? panel.holdCue_->scale : 0; }
    QAbstractAnimation* holdAnimation() const { return panel.holdAnimation_; }
    QAbstractAnimation* appear() const { return panel.appear_; }
    // Counts the entries that hold an animation and skips the null ones. It doesn't ask for their
    // state, so a stopped animation counts as long as it is held.
    size_t contentAnimations() const {
        size_t running = 0;
        for (const auto& animation : panel.contentAnimations_) running += animation ? 1 : 0;
        return running;
    }
};

} // namespace tovi
