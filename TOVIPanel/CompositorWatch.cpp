/*
 * Follows whether a compositing manager runs on the X screen, judged by whether that screen's
 * _NET_WM_CM_S selection has an owner. The constructor looks once, then asks XFixes to report
 * owner changes and installs the object as a native event filter, which updates the same flag and
 * calls onChange_ when it flips. On a platform other than X11 the constructor returns at once and
 * nothing is watched.
 */
#include "TOVIPanel/CompositorWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace tovi {

namespace {

// The few XFixes requests the watch needs, sent through libxcb's extension
// interface (the XFixes protocol, version 5).
xcb_extension_t xfixes{"XFIXES", 0};
constexpr std::uint8_t kQueryVersion = 0;
constexpr std::uint8_t kSelectSelectionInput = 2;
// Set selection owner, selection window destroyed, selection client closed.
constexpr std::uint32_t kSelectionEvents = 1 | 2 | 4;

// Field order and sizes follow the wire format, as send() passes the struct as raw bytes. No
// padding is added, so a request has to fill a multiple of four bytes; the two here take 12 and
// 16.
struct QueryVersionRequest {
    std::uint8_t major = 0;  // the header is filled in by libxcb
    std::uint8_t minor = 0;
    std::uint16_t length = 0;
    std::uint32_t clientMajor = 5;
    std::uint32_t clientMinor = 0;
};

struct SelectSelectionInputRequest {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t length = 0;
    std::uint32_t window;
    std::uint32_t selection;
    std::uint32_t eventMask;
};

// The first 16 bytes of XFixes' selection notify event.
struct SelectionNotify {
    std::uint8_t responseType;
    std::uint8_t subtype;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t owner;
    std::uint32_t selection;
};

template <class Request>
unsigned int send(xcb_connection_t* connection, std::uint8_t opcode, bool hasReply, Request& request) {
    const xcb_protocol_request_t header{1, &xfixes, opcode, static_cast<std::uint8_t>(hasReply ? 0 : 1)};
    iovec parts[3];  // libxcb uses the two before the request
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(Request);
    // A request with a reply is sent checked, so its error comes back through xcb_wait_for_reply()
    // instead of the event queue.
    return xcb_send_request(connection, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &header);
}

// libxcb allocates replies with malloc, so they have to be released with free, not delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The screen that $DISPLAY names (":0.1" is screen 1).
int displayScreen() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) return 0;
    std::free(host);
    return screen;
}

// Returns XCB_NONE if the server has no screen of that number; the constructor then sets up no
// watch.
xcb_window_t rootWindow(xcb_connection_t* connection, int screen) {
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; roots.rem > 0; xcb_screen_next(&roots), ++i)
        if (i == screen) return roots.data->root;
    return XCB_NONE;
}

} // namespace

CompositorWatch::CompositorWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();

    const int screen = displayScreen();
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 0 makes the server create the atom if it doesn't exist yet, so the selection can be
    // watched before a compositor has ever started.
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!atom) return;
    selection_ = atom->atom;
    compositing_ = ownerExists();

    // Without XFixes the answer of the first look stays.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xfixes);
    const xcb_window_t root = rootWindow(connection_, screen);
    if (!extension || !extension->present || root == XCB_NONE) return;
    QueryVersionRequest version;
    xcb_generic_error_t* error = nullptr;
    // XFixes expects a version query before its other requests. The reply's content isn't used;
    // only an error matters.
    std::free(xcb_wait_for_reply(connection_, send(connection_, kQueryVersion, true, version), &error));
    if (error) {
        std::free(error);
        return;
    }
    SelectSelectionInputRequest select{0, 0, 0, root, selection_, kSelectionEvents};
    send(connection_, kSelectSelectionInput, false, select);
    // No reply is awaited for the selection request, so without the flush it could sit in the
    // output buffer.
    xcb_flush(connection_);
    ownerChanged_ = extension->first_event;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool CompositorWatch::ownerExists() const {
    const Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    return reply && reply->owner != XCB_NONE;
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (ownerChanged_ == 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const SelectionNotify*>(message);
    // The top bit only marks events that a client sent with SendEvent, so it is masked off before
    // the comparison.
    if ((event->responseType & 0x7f) != ownerChanged_ || event->selection != selection_) return false;
    const bool compositing = event->owner != XCB_NONE;
    // A selection passing straight from one owner to another leaves the flag as it is, so
    // onChange_ isn't called.
    if (compositing != compositing_) {
        compositing_ = compositing;
        if (onChange_) onChange_();
    }
    return false;  // Qt follows the same selection
}

} // namespace tovi
