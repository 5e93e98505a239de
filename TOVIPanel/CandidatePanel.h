#pragma once

#include "TOVIPanel/CandidateView.h"
#include "TOVIPanel/GlowRing.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tovi {

class CompositorWatch;
class PanelBackground;
class PanelOverlay;
class PanelWindow;

// The floating candidate window: a frameless, always-on-top tool window that
// takes no focus, placed beside the text caret inside the screen's available
// area. It grows in steps and never shrinks while visible, paints its own
// background and shadow, and animates content changes, the busy and hero glow
// rings and the hold cue. Without a compositor (a plain X11 window manager) the
// window takes the panel's rounded shape and loses its shadow and rings outside
// the panel. The input method calls show() on every keystroke.
// Main thread only; placement needs X11 (xcb) or the offscreen platform.
class CandidatePanel {
public:
    enum class Transition { none, push, pop, fade, morph };

    CandidatePanel();
    ~CandidatePanel();
    CandidatePanel(const CandidatePanel&) = delete;
    CandidatePanel& operator=(const CandidatePanel&) = delete;

    // Shows the state beside the caret (global logical pixels, y down); an empty
    // state, or one the view draws nothing of, hides the panel; an empty caret
    // keeps the last position.
    void show(const PanelState& state, const QRectF& caret, Transition transition);
    void hide();

    CandidateView& view() { return *view_; }
    bool isVisible() const;
    // The content's size; empty while hidden.
    QSizeF frameSize() const { return contentFrame_.size(); }
    QSizeF windowSize() const;

    const PanelTheme& theme() const { return view_->theme(); }
    void setTheme(const PanelTheme& theme);
    bool animationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool enabled) { animationsEnabled_ = enabled; }
    // Replaces the transition of the next non-empty show, once.
    std::optional<Transition> pendingTransition() const { return pendingTransition_; }
    void setPendingTransition(std::optional<Transition> transition) { pendingTransition_ = transition; }

    // A tinted patch behind the menu button that grows in until `seconds` end.
    void showHoldCue(double seconds);
    void hideHoldCue(bool animated);

private:
    friend struct CandidatePanelInspector;
    friend class PanelWindow;
    friend class PanelOverlay;

    struct ScreenFrame {
        QRectF frame;
        QRectF visible;
    };
    // The patch behind the menu button.
    struct HoldCue {
        QRectF rect;
        QColor color;
        double opacity = 1;
        double scale = 1;
    };

    std::unique_ptr<PanelWindow> window_;
    PanelBackground* background_;
    CandidateView* view_;
    PanelOverlay* overlay_;
    std::unique_ptr<CompositorWatch> compositor_;
    QRectF lastCursorRect_;
    QSizeF capacity_;
    std::vector<ScreenFrame> screenFrames_;
    QRectF contentFrame_;
    bool animationsEnabled_ = true;
    GlowRing busyGlow_;
    GlowRing heroGlow_;
    std::optional<Transition> pendingTransition_;
    QPainterPath textMask_;              // in the view's coordinates
    std::optional<QRectF> shimmer_;      // the band's frame while busy
    double shimmerOffset_ = 0;
    QPointer<QAbstractAnimation> shimmerSweep_;
    std::optional<HoldCue> holdCue_;
    QPointer<QAbstractAnimation> holdAnimation_;
    QPointer<QAbstractAnimation> holdFadeOut_;
    QImage crossFade_;                   // the view before a fade transition
    double crossFadeOpacity_ = 0;
    QPointF viewOrigin_;                 // where the view sits when no glide moves it
    QPointF glide_;                      // the glide's current offset
    std::vector<QPointer<QAbstractAnimation>> contentAnimations_;  // morph, glide and cross-fade
    QPointer<QAbstractAnimation> appear_;

    bool motionAllowed() const;
    void readScreens();
    std::vector<ScreenFrame> screens() const;
    static QSizeF capacityFor(QSizeF content, QSizeF current, bool grow);
    // The visible frame of the caret's screen, else of the first screen.
    static QRectF visibleFrame(const std::vector<ScreenFrame>& frames, const QRectF& cursor);
    QRectF position(QSizeF size, const QRectF& cursor) const;
    void place(const QRectF& rect, double radius);
    // Without a compositor: the window cut to the panel's outline, which is painted opaque, without a shadow.
    void shapeWindow();
    void followCompositor();
    void styleBackground();
    void playTransition(Transition transition, QImage before);
    void playAppear();
    void setWindowOpacity(double opacity);
    void moveContent(QPointF glide);
    void stopContentAnimations();
    void showBusy(double radius, bool shimmer);
    void hideBusy();
    void updateHeroGlow();
    void removeHoldCue();
};

} // namespace tovi
