#pragma once

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace tovi {

// The window the first-run assistant is shown in, which each step sizes to
// its own needs within the screen, and the frame it had before, which
// finishing gives back.
class OnboardingWindow {
public:
    // The window last reported by the assistant; nothing at start or once it is gone.
    static QWidget* window();
    // The assistant reports its window when shown: the first report of a
    // presentation also keeps the window's frame.
    static void found(QWidget* window);
    static std::optional<QRect> original();

    // Resizes the window to the wanted size within its screen's available
    // area, keeping its horizontal centre and top edge where they can stay.
    // Nothing without a window or a screen, or when the frame would not change.
    static void fit(QSizeF wanted, bool animated);
    // The frame fit() gives, in screen coordinates with y growing downwards:
    // at most the available size less 40 each way, 20 inside the available
    // area, the left and top margins winning. Nothing when the frame, snapped
    // outwards to whole pixels, would stay the same.
    static std::optional<QRectF> fitFrame(QSizeF wanted, QRectF frame, QRectF available);

    // Gives the window back its saved frame's origin at no less than
    // 900 × 620, then forgets the frame. Nothing without a window or a frame.
    static void restore();

private:
    static void setFrame(QWidget* window, const QRect& frame, bool animated);

    static inline QPointer<QWidget> window_;
    static inline std::optional<QRect> original_;
};

} // namespace tovi
