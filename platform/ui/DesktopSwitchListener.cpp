#include "platform/ui/DesktopSwitchListener.h"

#include "platform/ui/UiLogger.h"
#include "platform/ui/X11Support.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WorkspaceNotifications.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr const char* currentDesktopName = "_NET_CURRENT_DESKTOP";
}  // namespace

struct DesktopSwitchListener::Impl {
    explicit Impl(NotificationCenter& c) : center(c) {}

    NotificationCenter& center;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t currentDesktopAtom = XCB_ATOM_NONE;
    std::optional<std::uint32_t> desktop;
    std::unique_ptr<QSocketNotifier> notifier;
    // Expires with the listener, so a drain notices when an observer of the post destroyed it.
    std::shared_ptr<char> life = std::make_shared<char>();

    void close() {
        notifier.reset();
        if (connection) xcb_disconnect(connection);
        connection = nullptr;
    }

    // The root's desktop number; absent while the property is missing or malformed.
    std::optional<std::uint32_t> readDesktop() const {
        auto cookie = xcb_get_property(connection, 0, root, currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (!reply) return std::nullopt;
        std::optional<std::uint32_t> result;
        if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
            result = value;
        }
        std::free(reply);
        return result;
    }

    void drain() {
        // Each notice is answered with a read, so a rewrite of the same number is compared on its
        // own. xcb_poll_for_event also returns the events queued while waiting for a reply, which
        // would not wake the notifier again.
        while (connection) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            if (!event) break;
            bool touched = false;
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                touched = property->window == root && property->atom == currentDesktopAtom;
            }
            std::free(event);
            if (!touched) continue;
            const std::optional<std::uint32_t> now = readDesktop();
            if (!now || now == desktop) continue;
            const bool first = !desktop;
            desktop = now;
            // A window manager setting its first number starts the count; nobody switched.
            if (first) continue;
            const std::weak_ptr<char> alive = life;
            center.post(WorkspaceNotifications::activeSpaceDidChangeNotification);
            if (alive.expired()) return;
        }
        if (connection && xcb_connection_has_error(connection)) {
            uiLogger().error("The X connection for desktop switches broke; desktop switches are no longer seen");
            close();
        }
    }
};

DesktopSwitchListener::DesktopSwitchListener(NotificationCenter& center, const QByteArray& display)
    : impl_(std::make_unique<Impl>(center)) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    impl_->connection = c;
    if (xcb_connection_has_error(c)) {
        uiLogger().notice("No X display; desktop switches cannot be seen");
        impl_->close();
        return;
    }
    impl_->root = x11::rootWindow(c, screenNumber);
    if (!impl_->root) {
        impl_->close();
        return;
    }

    // Interned even when no window manager has created it yet, so a later one is still seen.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(currentDesktopName)), currentDesktopName), nullptr);
    if (!atom) {
        impl_->close();
        return;
    }
    impl_->currentDesktopAtom = atom->atom;
    std::free(atom);

    // This connection is ours alone, so replacing its event mask on the root disturbs nobody.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, impl_->root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        uiLogger().error("Selecting property changes on the root window failed; desktop switches cannot be seen");
        impl_->close();
        return;
    }
    // Read after selecting, so a switch in between is either in this value or in an event.
    impl_->desktop = impl_->readDesktop();

    impl_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    Impl* impl = impl_.get();
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, impl_->notifier.get(), [impl] { impl->drain(); });
    // Events may already sit in xcb's queue.
    impl_->drain();
}

DesktopSwitchListener::~DesktopSwitchListener() { impl_->close(); }

bool DesktopSwitchListener::isOpen() const { return impl_->connection != nullptr; }

std::optional<std::uint32_t> DesktopSwitchListener::currentDesktop() const { return impl_->desktop; }

}  // namespace platform
