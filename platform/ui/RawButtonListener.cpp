/*
 * Opens its own xcb connection to a display, selects XInput2 raw button presses and releases on
 * the root window and re-emits them as buttonEvent. The constructor either completes its setup or
 * closes the connection and returns, so a non-null connection is what marks the listener as open
 * for the other methods. After setup a socket notifier calls drain(), which empties xcb's queue
 * and closes the listener when the connection breaks.
 */
#include "platform/ui/RawButtonListener.h"

#include "platform/ui/UiLogger.h"
#include "platform/ui/X11Support.h"

#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace platform {

struct RawButtonListener::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    uint8_t xinputOpcode = 0;
    QSocketNotifier* notifier = nullptr;

    // The notifier goes first because it watches the connection's descriptor, which xcb_disconnect
    // closes. Both pointers end up null, so a second call, such as the destructor's after a failed
    // setup, does nothing.
    void close() {
        delete notifier;
        notifier = nullptr;
        if (connection) xcb_disconnect(connection);
        connection = nullptr;
    }
};

RawButtonListener::RawButtonListener(const QByteArray& display, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    impl_->connection = c;
    // xcb_connect returns an object even when it fails, so failure shows up here and the object
    // still has to be disconnected.
    if (xcb_connection_has_error(c)) {
        impl_->close();
        return;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) {
        uiLogger().notice("No XInput extension on the display; outside clicks cannot be seen");
        impl_->close();
        return;
    }
    impl_->xinputOpcode = extension->major_opcode;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool hasXI2 = version && version->major_version >= 2;
    // The version reply belongs to the caller; the extension data above is xcb's own cache and
    // must not be freed.
    std::free(version);
    if (!hasXI2) {
        uiLogger().notice("XInput 2 is missing; outside clicks cannot be seen");
        impl_->close();
        return;
    }

    impl_->root = x11::rootWindow(c, screenNumber);
    if (!impl_->root) {
        impl_->close();
        return;
    }

    // The request reads the mask bits straight after the header, so the two must stay adjacent;
    // mask_len counts 4-byte words, here one.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, impl_->root, 1, &mask.head));
    if (error) {
        std::free(error);
        uiLogger().error("Selecting raw button events failed; outside clicks cannot be seen");
        impl_->close();
        return;
    }

    impl_->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(impl_->notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    // Events may already sit in xcb's queue.
    drain();
}

RawButtonListener::~RawButtonListener() { impl_->close(); }

bool RawButtonListener::isOpen() const { return impl_->connection != nullptr; }

std::optional<QPoint> RawButtonListener::pointerPosition() const {
    if (!impl_->connection) return std::nullopt;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(impl_->connection, xcb_query_pointer(impl_->connection, impl_->root), nullptr);
    if (!reply) return std::nullopt;
    QPoint p(reply->root_x, reply->root_y);
    std::free(reply);
    return p;
}

void RawButtonListener::drain() {
    xcb_connection_t* c = impl_->connection;
    if (!c) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // The top bit marks events a client sent with SendEvent; 0x7f drops it, so 0xa3 reads as
        // 0x23, XCB_GE_GENERIC.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == impl_->xinputOpcode &&
                (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS ||
                 generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)) {
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                const bool pressed = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
                const int button = static_cast<int>(raw->detail);
                const quint32 serverTime = raw->time;
                // The fields are copied out and the event freed before the signal, since a handler
                // may delete this listener and the loop then returns at once.
                std::free(event);
                QPointer<RawButtonListener> self(this);
                Q_EMIT buttonEvent(pressed, button, serverTime);
                if (!self || !impl_->connection) return;  // a handler removed or closed us
                continue;
            }
        }
        std::free(event);
    }
    // A null poll means either an empty queue or a dead connection; this check tells them apart.
    if (xcb_connection_has_error(c)) {
        uiLogger().error("The X connection for outside clicks broke; outside clicks are no longer seen");
        impl_->close();
    }
}

}  // namespace platform
