#include "TOVIPanel/CandidatePanel.h"

#include "TOVIPanel/CandidatePanelWidgets.h"
#include "TOVIPanel/CompositorWatch.h"
#include "TOVIPanel/PanelLog.h"
#include "TOVIPanel/PanelMotion.h"
#include "TOVIPanel/QtColor.h"
#include "TOVIPanel/ReducedMotion.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <cmath>
#include <limits>

namespace tovi {

namespace {

constexpr double kMargin = 18;  // from the window's top-left corner to the content's

// Whether a screen holds a caret's bottom-left corner. The design measures y
// upwards from a screen's bottom edge: a corner on a screen's bottom edge lies
// on that screen, one on its top edge on the screen above.
bool holds(const QRectF& screen, QPointF corner) {
    return corner.x() >= screen.left() && corner.x() < screen.right() && corner.y() > screen.top() &&
           corner.y() <= screen.bottom();
}

// The same with every edge counted in: a caret at the far edge of the outermost screen.
bool touches(const QRectF& screen, QPointF corner) {
    return corner.x() >= screen.left() && corner.x() <= screen.right() && corner.y() >= screen.top() &&
           corner.y() <= screen.bottom();
}

QSizeF maxSize(QSizeF a, QSizeF b) { return {std::max(a.width(), b.width()), std::max(a.height(), b.height())}; }

// Stops an animation (which then deletes itself) and forgets it.
void stop(QPointer<QAbstractAnimation>& animation) {
    if (animation) animation->stop();
    animation = nullptr;
}

QRectF lerp(const QRectF& from, const QRectF& to, double t) {
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

} // namespace

CandidatePanel::CandidatePanel()
    : window_(std::make_unique<PanelWindow>(*this)),
      background_(new PanelBackground(window_.get())),
      view_(new CandidateView(window_.get())),
      overlay_(new PanelOverlay(*this, window_.get())),
      compositor_(std::make_unique<CompositorWatch>([this] { followCompositor(); })),
      busyGlow_(window_.get(), [this] { window_->update(); }),
      heroGlow_(window_.get(), [this] { overlay_->update(); }) {
    view_->setDrawsBackground(false);
    // The window paints its own background; the overlay passes clicks to the view.
    background_->lower();
    overlay_->raise();
}

CandidatePanel::~CandidatePanel() {
    // The window owns the animations, whose updates reach the rings.
    window_.reset();
}

bool CandidatePanel::isVisible() const { return window_->isVisible(); }

QSizeF CandidatePanel::windowSize() const { return window_->size(); }

void CandidatePanel::setTheme(const PanelTheme& theme) { view_->setTheme(theme); }

bool CandidatePanel::motionAllowed() const { return animationsEnabled_ && !systemReducesMotion(); }

std::vector<CandidatePanel::ScreenFrame> CandidatePanel::screens() const {
    checkMainThread("CandidatePanel screens");
    std::vector<ScreenFrame> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return frames;
}

void CandidatePanel::readScreens() { screenFrames_ = screens(); }

QSizeF CandidatePanel::capacityFor(QSizeF content, QSizeF current, bool grow) {
    const QSizeF need(std::ceil((content.width() + 2 * kMargin) / 96) * 96,
                      std::ceil((content.height() + 2 * kMargin) / 48) * 48);
    return grow ? maxSize(current, need) : need;
}

QRectF CandidatePanel::visibleFrame(const std::vector<ScreenFrame>& frames, const QRectF& cursor) {
    // The screen under the caret's bottom-left corner, else the first one.
    for (const auto& on : {holds, touches})
        for (const ScreenFrame& screen : frames)
            if (on(screen.frame, cursor.bottomLeft())) return screen.visible;
    return frames.empty() ? QRectF(0, 0, 1440, 900) : frames.front().visible;
}

QRectF CandidatePanel::position(QSizeF size, const QRectF& cursor) const {
    const QRectF visible = visibleFrame(screenFrames_.empty() ? screens() : screenFrames_, cursor);
    const double gap = theme().baseOffset + 4;
    double top = cursor.bottom() + gap;
    if (top + size.height() > visible.bottom()) top = cursor.top() - gap - size.height();
    // Inside the screen, also for a caret outside every screen; the top edge wins.
    top = std::max(std::min(top, visible.bottom() - size.height()), visible.top());
    double x = cursor.left() - theme().borderWidth - 4;
    x = std::max(x, visible.left());
    x = std::min(visible.right() - size.width(), x);  // the right edge wins
    return QRectF(x, top, size.width(), size.height());
}

void CandidatePanel::show(const PanelState& state, const QRectF& caret, Transition transition) {
    checkMainThread("CandidatePanel::show");
    // Nothing to draw (a preedit shown inline in the text, no candidates yet) is
    // no window either, rather than an empty pill.
    if (state.isEmpty() || !view_->showsAnything(state)) {
        hide();
        return;
    }
    const Transition effective = pendingTransition_.value_or(transition);
    pendingTransition_.reset();
    QElapsedTimer timer;
    timer.start();

    const bool wasVisible = window_->isVisible();
    if (!wasVisible || screenFrames_.empty()) readScreens();
    if (caret != QRectF()) lastCursorRect_ = caret;

    const QRectF screen = visibleFrame(screenFrames_, lastCursorRect_);
    const double limit = theme().maxWidth > 0 ? theme().maxWidth : std::numeric_limits<double>::infinity();
    view_->setMaxContentWidth(std::floor(std::min(0.6 * screen.width(), limit)));
    view_->setMaxRowWidth(std::floor(0.9 * screen.width()));
    view_->setMaxContentHeight(std::floor(screen.height()));

    const bool motion = motionAllowed();
    const bool transitions = effective != Transition::none && wasVisible && motion;
    QImage before;  // every transition cross-fades from the content shown until now
    if (transitions && !contentFrame_.isEmpty()) {
        const double scale = view_->devicePixelRatioF();
        const QSize shown(static_cast<int>(std::ceil(contentFrame_.width())), static_cast<int>(std::ceil(contentFrame_.height())));
        before = QImage(shown * scale, QImage::Format_ARGB32_Premultiplied);
        before.setDevicePixelRatio(scale);
        before.fill(Qt::transparent);
        view_->render(&before, QPoint(), QRegion(QRect(QPoint(0, 0), shown)), QWidget::DrawChildren);
    }
    view_->setState(state);
    const QSizeF size = view_->fittingContentSize();

    if (!wasVisible || size.width() + 2 * kMargin > capacity_.width() || size.height() + 2 * kMargin > capacity_.height())
        capacity_ = capacityFor(size, capacity_, wasVisible);

    const QRectF placed = position(size, lastCursorRect_);
    const QPoint origin(static_cast<int>(std::lround(placed.left() - kMargin)),
                        static_cast<int>(std::lround(placed.top() - kMargin)));
    const QSize capacity(static_cast<int>(capacity_.width()), static_cast<int>(capacity_.height()));
    if (window_->size() != capacity) {
        window_->setGeometry(QRect(origin, capacity));
        background_->setGeometry(QRect(QPoint(0, 0), capacity));
    } else if (window_->pos() != origin) {
        window_->move(origin);
    }

    const QRectF oldFrame = contentFrame_;
    contentFrame_ = QRectF(QPointF(kMargin, kMargin), size);
    // While visible the view never shrinks; the text mask clips it to the content.
    const QSizeF viewSize = wasVisible ? maxSize(QSizeF(view_->size()), size) : size;
    const QSize viewPixels(static_cast<int>(std::ceil(viewSize.width())), static_cast<int>(std::ceil(viewSize.height())));
    stopContentAnimations();
    viewOrigin_ = QPointF(kMargin, kMargin);
    if (view_->size() != viewPixels) view_->resize(viewPixels);
    moveContent({0, 0});
    overlay_->resize(viewPixels);
    view_->update();

    const bool morph = motion && wasVisible && !oldFrame.isNull() && oldFrame.size() != size;
    if (transitions) playTransition(effective, std::move(before));
    removeHoldCue();

    const double radius = std::min(size.height() / 2, theme().cornerRadius);
    styleBackground();
    if (morph) {
        const QRectF from(contentFrame_.topLeft(), oldFrame.size());
        const double fromRadius = std::min(oldFrame.height() / 2, theme().cornerRadius);
        place(from, fromRadius);
        const QRectF to = contentFrame_;
        auto* animation = animateProgress(window_.get(), transitions ? 0.24 : 0.1, transitions ? transitionCurve() : easeOut(),
                                          [this, from, fromRadius, to, radius](double t) {
                                              place(lerp(from, to, t), fromRadius + (radius - fromRadius) * t);
                                          });
        contentAnimations_.push_back(animation);
    } else {
        place(contentFrame_, radius);
    }

    if (state.busy || state.glow) showBusy(radius, state.busy);
    else hideBusy();
    updateHeroGlow();

    if (!wasVisible) {
        // A tool tip window is mapped above the others, on every workspace.
        window_->show();
        if (motion) playAppear();
    }
    qCDebug(panelLog) << "update" << timer.nsecsElapsed() / 1e6 << "ms";
}

void CandidatePanel::hide() {
    checkMainThread("CandidatePanel::hide");
    stopContentAnimations();
    stop(appear_);
    setWindowOpacity(1);
    moveContent({0, 0});
    removeHoldCue();
    hideBusy();
    heroGlow_.hide();
    pendingTransition_.reset();
    contentFrame_ = QRectF();
    if (window_->isVisible()) window_->hide();
}

void CandidatePanel::followCompositor() {
    styleBackground();
    shapeWindow();
}

void CandidatePanel::shapeWindow() {
    if (compositor_->isCompositing()) {
        if (!window_->mask().isEmpty()) window_->clearMask();
        return;
    }
    // Without a compositor the window's transparent pixels show black: the
    // window is cut to the panel's outline instead.
    QPainterPath outline;
    outline.addRoundedRect(background_->shapeRect(), background_->radius(), background_->radius());
    const QRegion region(outline.toFillPolygon().toPolygon());
    if (window_->mask() != region) window_->setMask(region);
}

void CandidatePanel::place(const QRectF& rect, double radius) {
    background_->setShape(rect, radius);
    shapeWindow();
    QPainterPath mask;
    mask.addRoundedRect(rect.translated(-viewOrigin_), radius, radius);
    textMask_ = mask;
    view_->setTextMask(mask);
    overlay_->update();
}

void CandidatePanel::styleBackground() {
    const PanelTheme& t = theme();
    const bool dark = t.hasDarkBackground();
    QColor border = toQColor(t.borderColor);
    double width = 1;
    if (t.borderColor.alpha <= 0) {
        // A hairline of one device pixel, light on a dark background.
        width = 1 / std::max(window_->devicePixelRatioF(), 1.0);
        border = dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.1f);
    }
    background_->setStyle(toQColor(t.effectiveBackColor()), border, width,
                          QColor::fromRgbF(0, 0, 0, t.translucency ? 0.22f : 0.18f), !compositor_->isCompositing());
}

void CandidatePanel::moveContent(QPointF glide) {
    glide_ = glide;
    const QPoint at = (viewOrigin_ + glide).toPoint();
    if (view_->pos() != at) view_->move(at);
    if (overlay_->pos() != at) overlay_->move(at);
}

void CandidatePanel::stopContentAnimations() {
    for (auto& animation : contentAnimations_) stop(animation);
    contentAnimations_.clear();
    if (!crossFade_.isNull()) {
        crossFade_ = QImage();
        overlay_->update();
    }
}

void CandidatePanel::playTransition(Transition transition, QImage before) {
    // Always a cross-fade: the overlay draws the old content and fades it out.
    if (!before.isNull()) {
        crossFade_ = std::move(before);
        crossFadeOpacity_ = 1;
        auto* fade = animateProgress(window_.get(), 0.16, easeOut(), [this](double t) {
            crossFadeOpacity_ = 1 - t;
            overlay_->update();
        });
        QObject::connect(fade, &QAbstractAnimation::finished, [this] { crossFade_ = QImage(); });
        contentAnimations_.push_back(fade);
    }
    QPointF offset;
    switch (transition) {
    case Transition::push: offset = {14, 0}; break;
    case Transition::pop: offset = {-14, 0}; break;
    case Transition::morph: offset = {0, -8}; break;  // Core Animation's +8 points up
    case Transition::none:
    case Transition::fade: return;
    }
    moveContent(offset);
    auto* glide = animateProgress(window_.get(), kSpringSeconds, springCurve(),
                                  [this, offset](double t) { moveContent(offset * (1 - t)); });
    QObject::connect(glide, &QAbstractAnimation::finished, [this] { moveContent({0, 0}); });
    contentAnimations_.push_back(glide);
}

void CandidatePanel::playAppear() {
    // Widgets can't be scaled, so the appear animation fades only.
    setWindowOpacity(0);
    appear_ = animateProgress(window_.get(), 0.12, easeOut(), [this](double t) { setWindowOpacity(t); });
}

void CandidatePanel::setWindowOpacity(double opacity) {
    if (window_->windowOpacity() != opacity) window_->setWindowOpacity(opacity);
}

void CandidatePanel::showBusy(double radius, bool shimmer) {
    const QRectF grown = contentFrame_.adjusted(-12, -12, 12, 12);
    const bool resized = busyGlow_.isAttached() && busyGlow_.frame().size() != grown.size();
    const bool motion = motionAllowed();
    busyGlow_.show(contentFrame_, radius, 12, GlowRing::busyStrokes(), 3.2, std::nullopt, motion);
    if (resized && motion) busyGlow_.fadeIn(0.12);

    if (!shimmer) {
        stop(shimmerSweep_);
        shimmer_.reset();
        overlay_->update();
        return;
    }
    const bool attached = shimmer_.has_value();
    shimmer_ = textMask_.boundingRect();
    if (motion && !attached) {
        shimmerOffset_ = 0;
        auto* sweep = new QVariantAnimation(window_.get());
        sweep->setStartValue(0.0);
        sweep->setEndValue(1.0);
        sweep->setDuration(1600);
        sweep->setLoopCount(-1);
        sweep->setEasingCurve(easeInEaseOut());
        QObject::connect(sweep, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
            shimmerOffset_ = value.toDouble();
            overlay_->update();
        });
        sweep->start(QAbstractAnimation::DeleteWhenStopped);
        shimmerSweep_ = sweep;
    }
    overlay_->update();
}

void CandidatePanel::hideBusy() {
    busyGlow_.hide();
    stop(shimmerSweep_);
    if (shimmer_) {
        shimmer_.reset();
        shimmerOffset_ = 0;
        overlay_->update();
    }
}

void CandidatePanel::updateHeroGlow() {
    const QRectF hero = view_->heroFrame();
    if (hero.isNull()) {
        heroGlow_.hide();
        return;
    }
    heroGlow_.show(hero, view_->heroCornerRadius(), 6, GlowRing::heroStrokes(), 4, QColor::fromRgbF(0.13f, 0.78f, 0.93f, 0.16f),
                   motionAllowed());
}

void CandidatePanel::showHoldCue(double seconds) {
    if (!window_->isVisible() || !motionAllowed()) return;
    const QRectF button = view_->menuButtonFrame();
    if (button.isNull()) return;
    stop(holdAnimation_);
    stop(holdFadeOut_);
    const ThemeColor text = theme().candidateTextColor;
    holdCue_ = HoldCue{button.adjusted(-3, -3, 3, 3), toQColor(text, 0.13), 0, 0.72};

    // Invisible for 0.12 s, then growing in until the hold ends.
    auto* hold = new QSequentialAnimationGroup(window_.get());
    hold->addPause(120);
    auto* grow = new QVariantAnimation(hold);
    grow->setStartValue(0.0);
    grow->setEndValue(1.0);
    grow->setDuration(static_cast<int>(std::lround(std::max(seconds - 0.12, 0.1) * 1000)));
    grow->setEasingCurve(easeOut());
    QObject::connect(grow, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        if (!holdCue_) return;
        const double t = value.toDouble();
        holdCue_->opacity = t;
        holdCue_->scale = 0.72 + 0.28 * t;
        overlay_->update();
    });
    hold->addAnimation(grow);
    hold->start(QAbstractAnimation::DeleteWhenStopped);
    holdAnimation_ = hold;
    overlay_->update();
}

void CandidatePanel::hideHoldCue(bool animated) {
    if (!holdCue_) return;
    const double presented = holdCue_->opacity;
    if (!animated || !motionAllowed() || presented <= 0.01) {
        removeHoldCue();
        return;
    }
    stop(holdAnimation_);
    stop(holdFadeOut_);
    auto* fade = animateProgress(window_.get(), 0.14, easeOut(), [this, presented](double t) {
        if (!holdCue_) return;
        holdCue_->opacity = presented * (1 - t);
        overlay_->update();
    });
    // A cue shown again while this fades out keeps its own animation.
    QObject::connect(fade, &QAbstractAnimation::finished, [this] {
        if (!holdAnimation_) removeHoldCue();
    });
    holdFadeOut_ = fade;
}

void CandidatePanel::removeHoldCue() {
    stop(holdAnimation_);
    stop(holdFadeOut_);
    if (!holdCue_) return;
    holdCue_.reset();
    overlay_->update();
}

} // namespace tovi
