/*
 * Asks the X server about windows, keyboard, pointer and compositor, and changes window properties
 * or messages the window manager, over an xcb connection that is borrowed rather than opened here.
 * Functions that take a WId get it from qtConnection() and do nothing, or answer false or 0,
 * without X11 or for window 0; the window move functions and rootWindow() are handed theirs. A
 * query blocks until its reply arrives, a failed one comes back as a null reply, and replies are
 * freed here with std::free. Property writes and messages are only buffered by xcb, so the public
 * functions that issue them finish with xcb_flush.
 */
#include "platform/ui/X11Support.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform::x11 {

// Null on other platforms and while no QGuiApplication exists. The connection belongs to Qt:
// callers share it and must not disconnect it.
xcb_connection_t* qtConnection() {
    if (!isX11()) return nullptr;
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

namespace {

// The 0 passed for only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE means
// that the request failed. A valid atom therefore says nothing about whether a window manager
// supports it. Costs a round trip per call.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// The window a property of type WINDOW names, or none.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t win, xcb_atom_t property) {
    xcb_window_t named = XCB_WINDOW_NONE;
    auto cookie = xcb_get_property(c, 0, win, property, XCB_ATOM_WINDOW, 0, 1);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        // A missing property still gets a reply, with type None and no value, and one of another
        // type comes without its value. The length is in bytes, so 4 is one whole window id.
        if (reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    return named;
}

}  // namespace

bool isX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A prefix match, because Qt's Wayland platform goes by more than one name, such as "wayland" and
// "wayland-egl".
bool isWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

namespace {

// Adds (on) or removes (off) atoms of a window's _NET_WM_STATE, keeping the others.
void changeNetWmState(xcb_connection_t* c, xcb_window_t win, std::initializer_list<xcb_atom_t> which, bool on) {
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) return;
    // All atoms are checked before anything is written, so the change is made for the whole set or
    // not at all.
    for (xcb_atom_t a : which)
        if (a == XCB_ATOM_NONE) return;
    std::vector<xcb_atom_t> atoms;
    // The property can only be replaced as a whole without losing order, so it is read first. The
    // 1024 counts 32-bit units, which here means atoms. Read and write are separate requests: a
    // change another client makes between them is overwritten.
    auto cookie = xcb_get_property(c, 0, win, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (xcb_atom_t a : which) {
        // Erasing comes first even when adding, so an atom never ends up twice: adding A to [A, B]
        // gives [B, A], and removing A gives [B].
        std::erase(atoms, a);
        if (on) atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

// The root window of the screen a window is on.
xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t win) {
    // The geometry reply carries the root along with the size. A window that no longer exists
    // gives no reply, and the result stays XCB_WINDOW_NONE.
    xcb_window_t root = XCB_WINDOW_NONE;
    if (auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr)) {
        root = reply->root;
        std::free(reply);
    }
    return root;
}

// A 32-bit client message about `win` to the root window, as window managers expect them.
void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t win, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = win;
    event.type = type;
    // A 32-bit client message has room for five values, so `data` must not hold more. Those left
    // out stay 0 from the event's initialisation.
    int i = 0;
    for (uint32_t d : data) event.data.data32[i++] = d;
    // The server delivers the event to clients that selected one of these masks on the root
    // window. Substructure redirect can be held by one client at a time, the window manager, which
    // is how the message reaches it.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

// Only the property is written and no message goes to the root window. Window managers read
// _NET_WM_STATE when a window is mapped, so this belongs before the map.
void setSkipTaskbar(WId window, bool skip) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return;
    changeNetWmState(c, static_cast<xcb_window_t>(window),
                     {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")}, skip);
    xcb_flush(c);
}

// Parent 0 removes the property altogether instead of writing a 0 into it, so the window then
// names no owner.
void setTransientFor(WId window, WId parent) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return;
    const auto win = static_cast<xcb_window_t>(window);
    if (parent == 0) {
        xcb_delete_property(c, win, XCB_ATOM_WM_TRANSIENT_FOR);
    } else {
        // WId is wider than 32 bits on 64-bit systems, while the property takes a 32-bit element
        // read through a pointer, hence the narrowed copy.
        const auto owner = static_cast<xcb_window_t>(parent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    }
    xcb_flush(c);
}

// True when WM_STATE says iconic, or when a managed window is off the screen and carries
// _NET_WM_STATE_HIDDEN. With WM_STATE 1 and HIDDEN set, an unmapped window counts as iconic and a
// viewable one does not. Without a WM_STATE, or once the window is gone, the answer is false.
bool isIconic(WId window) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return false;
    const auto win = static_cast<xcb_window_t>(window);
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const xcb_atom_t netState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
    // WM_STATE has itself as its type, hence the atom given twice. The three requests go out
    // before the first reply is awaited, so they share one wait instead of taking three.
    auto stateCookie = xcb_get_property(c, 0, win, wmState, wmState, 0, 2);
    auto netCookie = xcb_get_property(c, 0, win, netState, XCB_ATOM_ATOM, 0, 1024);
    auto attributesCookie = xcb_get_window_attributes(c, win);
    bool managed = false, iconic = false, viewable = false;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, stateCookie, nullptr)) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            const std::uint32_t state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            managed = state != 0;  // WithdrawnState: the manager has let go of it
            iconic = state == 3;   // IconicState
        }
        std::free(reply);
    }
    // This reply has to be evaluated before the _NET_WM_STATE one, whose test below depends on
    // `viewable`.
    if (xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(c, attributesCookie, nullptr)) {
        viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
    }
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, netCookie, nullptr)) {
        // _NET_WM_STATE_HIDDEN counts only for a window that is not on the screen: Qt adds its own
        // states to the property as it last read it when it maps a window, and can so write back the
        // HIDDEN the manager had set and taken away again meanwhile.
        if (managed && !viewable && reply->type == XCB_ATOM_ATOM && reply->format == 32 && hidden != XCB_ATOM_NONE) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const auto* end = data + xcb_get_property_value_length(reply) / 4;
            iconic = iconic || std::find(data, end, hidden) != end;
        }
        std::free(reply);
    }
    return iconic;
}

bool isWmStateChange(const void* xcbEvent, WId window) {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit of response_type marks events sent by another client with SendEvent; masking it
    // off lets those match too. The type must be checked before the cast below, since the fields
    // differ from event to event.
    if (!event || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || window == 0) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(xcbEvent);
    if (notify->window != static_cast<xcb_window_t>(window)) return false;
    // The atom is interned once: the events come often, for every property of every window.
    static const xcb_atom_t wmState = [] {
        xcb_connection_t* c = qtConnection();
        return c ? atom(c, "WM_STATE") : xcb_atom_t(XCB_ATOM_NONE);
    }();
    // The kind of change is not looked at, so a deleted WM_STATE counts as well as a new value.
    return wmState != XCB_ATOM_NONE && notify->atom == wmState;
}

// Gives the id as the property holds it, without checking that the window still exists; 0 when
// there is no such property.
WId transientFor(WId window) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return 0;
    return windowProperty(c, static_cast<xcb_window_t>(window), XCB_ATOM_WM_TRANSIENT_FOR);
}

// False also when the window is missing from the manager's list, as one that it does not manage
// is, or when the manager keeps no list.
bool isStackedAboveAny(WId window, const std::vector<WId>& others) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0 || others.empty()) return false;
    const xcb_window_t root = rootOf(c, static_cast<xcb_window_t>(window));
    const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
    if (root == XCB_WINDOW_NONE || stacking == XCB_ATOM_NONE) return false;
    bool above = false;
    auto cookie = xcb_get_property(c, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            // Bottom to top: one of the others comes before the window.
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            const auto* end = data + xcb_get_property_value_length(reply) / 4;
            // For window P and others {A, B}, the list [A, P, B] gives true, because A was passed
            // before P was reached. The list [P, A, B] gives false: whatever follows P stands
            // above it.
            bool otherBelow = false;
            for (const auto* w = data; w != end && !above; ++w) {
                if (*w == static_cast<xcb_window_t>(window))
                    above = otherBelow;
                else if (std::find(others.begin(), others.end(), static_cast<WId>(*w)) != others.end())
                    otherBelow = true;
            }
        }
        std::free(reply);
    }
    return above;
}

// The window must be viewable when the server handles the request; otherwise X refuses it with an
// error and the focus stays where it was. FOCUS_PARENT makes the focus fall back to the window's
// parent should it become unviewable later.
void giveInputFocus(WId window) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return;
    // The application holds the keyboard already (the closing window has it), so the current time
    // takes no focus from another client.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME);
    xcb_flush(c);
}

namespace {
std::function<bool(std::uint32_t)>& testKeyboard() {
    static std::function<bool(std::uint32_t)> keyboard;
    return keyboard;
}
}  // namespace

// An empty function brings the real keyboard back. The setting is shared by the whole process and
// has no lock.
void setKeyboardForTesting(std::function<bool(std::uint32_t)> isDown) { testKeyboard() = std::move(isDown); }

bool isKeyDown(std::uint32_t keysym) {
    if (testKeyboard()) return testKeyboard()(keysym);
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return false;
    bool down = false;
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        if (xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
            // One keysym can sit on several keys, and any of them being down is enough. The code
            // list ends with XCB_NO_SYMBOL. The map has one bit per keycode: code 50 is bit 2 of
            // byte 6.
            for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
                if (keymap->keys[*code / 8] & (1u << (*code % 8))) down = true;
            std::free(keymap);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return down;
}

bool isPointerButtonDown() {
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    // The first screen will do for any window, since only the button state is used and not the
    // position.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return false;
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!pointer) return false;
    // The mask also carries modifier keys such as Shift, so the button bits are picked out.
    // Buttons 4 and 5 are usually the scroll wheel.
    const bool down = pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 |
                                       XCB_BUTTON_MASK_5);
    std::free(pointer);
    return down;
}

// Works in two ways: the properties are what a window manager reads when the window maps, and the
// messages ask it to change a window it already manages. `mapped` is taken from the caller and
// decides whether the messages are sent.
void setOnAllDesktops(WId window, bool all, bool mapped) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return;
    const auto win = static_cast<xcb_window_t>(window);
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE) return;
    const xcb_window_t root = rootOf(c, win);
    // Off: the desktop the user is on now (the first when the window manager does not say).
    uint32_t target = 0xFFFFFFFFu;
    // 0xFFFFFFFF is EWMH's desktop number for "all desktops".
    if (!all) {
        target = 0;
        const xcb_atom_t current = atom(c, "_NET_CURRENT_DESKTOP");
        auto cookie = xcb_get_property(c, 0, root, current, XCB_ATOM_CARDINAL, 0, 1);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
                target = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
            std::free(reply);
        }
    }
    // When switched off, `target` goes only into the message below. With the user on desktop 2, a
    // mapped window is asked to move to 2, while the deleted property leaves the desktop of a
    // later map to the manager.
    if (all)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, desktop, XCB_ATOM_CARDINAL, 32, 1, &target);
    else
        xcb_delete_property(c, win, desktop);
    changeNetWmState(c, win, {sticky}, all);
    if (mapped && root != XCB_WINDOW_NONE) {
        // _NET_WM_STATE's actions: 0 remove, 1 add; source 1 is a normal application.
        sendToRoot(c, root, win, desktop, {target, 1});
        sendToRoot(c, root, win, atom(c, "_NET_WM_STATE"), {all ? 1u : 0u, sticky, 0, 1});
    }
    xcb_flush(c);
}

namespace {

// _NET_WM_MOVERESIZE's directions and button value, as EWMH numbers them.
constexpr uint32_t moveResizeMove = 8;
constexpr uint32_t moveResizeCancel = 11;
constexpr uint32_t sourceApplication = 1;

// Whether a window manager runs and lists the atom in the root window's _NET_SUPPORTED. A manager
// that ended may leave its list behind: a running one names its check window on the root window,
// and the check window names itself.
bool managerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = atom(c, "_NET_SUPPORTED");
    if (check == XCB_ATOM_NONE || supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
    const xcb_window_t manager = windowProperty(c, root, check);
    // The check window of a manager that has ended is gone, so this second lookup yields none.
    // Should its id have been reused, the new window would not name itself here.
    if (manager == XCB_WINDOW_NONE || windowProperty(c, manager, check) != manager) return false;
    bool found = false;
    auto cookie = xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            found = std::find(data, data + count, wanted) != data + count;
        }
        std::free(reply);
    }
    return found;
}

}  // namespace

// True means that the request was sent, not that the manager began the move. `start` is passed on
// unscaled and EWMH takes it as root window coordinates, so the caller converts from Qt's scaled
// ones.
bool beginWindowMove(xcb_connection_t* c, std::uint32_t window, QPoint start) {
    if (!c || window == XCB_WINDOW_NONE) return false;
    const xcb_window_t win = window;
    const xcb_atom_t moveResize = atom(c, "_NET_WM_MOVERESIZE");
    const xcb_window_t root = rootOf(c, win);
    if (root == XCB_WINDOW_NONE || !managerSupports(c, root, moveResize)) return false;
    // A pointer grab this client still holds, such as the automatic one of a button press, would
    // keep the manager from grabbing the pointer for the move. It has to be released before the
    // message goes out.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    // A negative coordinate, possible on a root window with the pointer off its edge, wraps in the
    // cast: -1 travels as 0xFFFFFFFF and is the same 32 bits when read as signed.
    sendToRoot(c, root, win, moveResize,
               {static_cast<uint32_t>(start.x()), static_cast<uint32_t>(start.y()), moveResizeMove, XCB_BUTTON_INDEX_1,
                sourceApplication});
    xcb_flush(c);
    return true;
}

// Sent without asking whether the manager supports it, as beginWindowMove() does. Position and
// button have no meaning for a cancel and are 0.
void cancelWindowMove(xcb_connection_t* c, std::uint32_t window) {
    if (!c || window == XCB_WINDOW_NONE) return;
    const xcb_window_t win = window;
    const xcb_window_t root = rootOf(c, win);
    if (root == XCB_WINDOW_NONE) return;
    sendToRoot(c, root, win, atom(c, "_NET_WM_MOVERESIZE"), {0, 0, moveResizeCancel, 0, sourceApplication});
    xcb_flush(c);
}

bool hasCompositingManager() {
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    // Qt's windows live on one of the display's screens; with more than one, any composited one
    // counts (a display of several X screens is rare).
    const int screens = xcb_setup_roots_length(xcb_get_setup(c));
    for (int i = 0; i < screens; ++i) {
        // By EWMH a compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for
        // the first, so having an owner is the sign that one runs.
        const std::string name = "_NET_WM_CM_S" + std::to_string(i);
        const xcb_atom_t selection = atom(c, name.c_str());
        if (selection == XCB_ATOM_NONE) continue;
        if (auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr)) {
            const bool owned = reply->owner != XCB_WINDOW_NONE;
            std::free(reply);
            if (owned) return true;
        }
    }
    return false;
}

// Gives 0 when there is no such screen: with two screens, number 2 steps past both and leaves none
// remaining. A negative number takes no step and gives the first screen's root. The connection is
// used unchecked and must not be null.
std::uint32_t rootWindow(xcb_connection_t* connection, int screenNumber) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    return screens.rem ? screens.data->root : 0;
}

}  // namespace platform::x11
