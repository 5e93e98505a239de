#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace tovi {

// Whether a compositing manager draws the screen, so that a window's
// transparent pixels show the desktop behind it. On X11 a compositor owns the
// selection "_NET_WM_CM_S<screen>"; the watch follows its owner through the
// XFixes extension as compositors start and stop, and calls `onChange` on each
// change. Elsewhere (offscreen, Wayland) windows are always composited.
// Main thread only.
class CompositorWatch final : public QAbstractNativeEventFilter {
public:
    explicit CompositorWatch(std::function<void()> onChange);
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    bool isCompositing() const { return compositing_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> onChange_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t selection_ = 0;    // the atom _NET_WM_CM_S<screen>
    std::uint8_t ownerChanged_ = 0;  // the event code of XFixes' selection notify; 0 without XFixes
    bool compositing_ = true;

    bool ownerExists() const;
};

} // namespace tovi
