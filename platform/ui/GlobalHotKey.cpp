#include "platform/ui/GlobalHotKey.h"

#include "platform/ui/KeyCode.h"
#include "platform/ui/PortalHotKey.h"
#include "platform/ui/X11Support.h"

#include <QDBusConnection>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

constexpr std::uint32_t noSymbol = 0;
constexpr std::uint32_t xkNumLock = 0xff7f;
constexpr std::uint8_t badAccess = 10;  // the core protocol's Access error

// One row of the table that keysymForMacKeyCode() searches. Keys that type no character, such as
// Return (36), have no row and depend on the physical key fallback in keycodeForMacKeyCode().
struct MacKeySymbol {
    std::uint16_t macKeyCode;
    std::uint32_t keysym;
};

// The printable keys of an ANSI keyboard; their keysyms are their Latin-1 characters.
constexpr MacKeySymbol macKeySymbols[] = {
    {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},  {8, 'c'},  {9, 'v'},
    {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {18, '1'}, {19, '2'}, {20, '3'},
    {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'}, {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'},
    {31, 'o'}, {32, 'u'}, {33, '['}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'},
    {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'}, {47, '.'}, {49, ' '}, {50, '`'},
};

Error hotKeyError(int code, std::string message) { return Error(std::string(HotKeyError::domain), code, std::move(message)); }

class X11HotKeyGrabber final : public HotKeyGrabber {
public:
    // Takes ownership of the connection. The symbol table must be allocated before
    // findNumLockMask() runs, because that looks up the Num Lock key in it.
    X11HotKeyGrabber(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
        symbols_ = xcb_key_symbols_alloc(connection_);
        numLock_ = findNumLockMask();
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    }

    ~X11HotKeyGrabber() override {
        // The notifier goes first, while the descriptor it watches is still open; the connection
        // goes last. Closing it also makes the server drop the grabs still held by this client.
        notifier_.reset();
        if (symbols_) xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    Result<void> grab(std::uint32_t keycode, std::uint16_t modifiers) override {
        // X key codes are 8 bits wide. Without this check 256 would be cut to 0, which the
        // protocol reads as "any key".
        if (keycode == 0 || keycode > 255) return Result<void>::failure(hotKeyError(HotKeyError::unknownKey, "no such key"));
        std::vector<xcb_void_cookie_t> cookies;
        // All four requests are sent before the first reply is awaited, so the variants share the
        // wait instead of costing a round trip each.
        for (std::uint16_t variant : lockVariants())
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers | variant, static_cast<xcb_keycode_t>(keycode),
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::optional<Error> failure;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                // Only the first error is reported, but the loop goes on so that every cookie is
                // checked and every error freed.
                if (!failure) {
                    failure = error->error_code == badAccess
                                  ? hotKeyError(HotKeyError::taken, "the shortcut is held by another application")
                                  : hotKeyError(HotKeyError::failed, "the X server refused the key grab (error " +
                                                                         std::to_string(error->error_code) + ")");
                }
                std::free(error);
            }
        }
        if (failure) {
            // Keep no half of the variants.
            ungrab(keycode, modifiers);
            return Result<void>::failure(*failure);
        }
        // Waiting for the replies above may have moved key events from the socket into xcb's own
        // queue, where the notifier cannot see them. They are handled here rather than left until
        // the next socket activity.
        readEvents();
        return Result<void>::success();
    }

    void ungrab(std::uint32_t keycode, std::uint16_t modifiers) override {
        if (keycode == 0 || keycode > 255) return;
        // Checked requests make this a round trip: once it returns the server has released the key,
        // so another client (or our own re-registration) can take it at once.
        std::array<xcb_void_cookie_t, 4> cookies{};
        std::size_t n = 0;
        for (std::uint16_t variant : lockVariants())
            cookies[n++] = xcb_ungrab_key_checked(connection_, static_cast<xcb_keycode_t>(keycode), root_,
                                                  modifiers | variant);
        // xcb_request_check() gives null on success, which free() accepts; errors are dropped, as
        // the caller has no use for them.
        for (std::size_t i = 0; i < n; ++i) std::free(xcb_request_check(connection_, cookies[i]));
    }

    // Several keys may carry the same symbol; the first in the list is used. 0 is no valid key
    // code, so it can stand for "none".
    std::uint32_t keycodeForKeysym(std::uint32_t keysym) override {
        if (!symbols_) return 0;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        if (!codes) return 0;
        const std::uint32_t code = codes[0];
        std::free(codes);
        return code;
    }

private:
    // A passive grab matches the modifier state exactly, so each lock state needs a grab of its
    // own. With Num Lock on Mod2 the variants are 0, 0x02, 0x10 and 0x12.
    std::array<std::uint16_t, 4> lockVariants() const {
        return {0, X11Modifier::lock, numLock_, static_cast<std::uint16_t>(X11Modifier::lock | numLock_)};
    }

    // The modifier bit Num Lock sets in this server's modifier mapping (Mod2 on most).
    std::uint16_t findNumLockMask() {
        // Mod2 is the answer when no key carries Num Lock or the mapping cannot be read.
        std::uint16_t mask = X11Modifier::mod2;
        xcb_keycode_t* numLockCodes = symbols_ ? xcb_key_symbols_get_keycode(symbols_, xkNumLock) : nullptr;
        if (!numLockCodes) return mask;
        auto* reply = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (reply) {
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int i = 0; i < perModifier; ++i) {
                    // The map is flat, with eight groups of perModifier codes and 0 in unused
                    // slots. With two codes per modifier, Num Lock's key at index 8 belongs to
                    // modifier 4, which gives mask 0x10.
                    const xcb_keycode_t code = map[modifier * perModifier + i];
                    for (xcb_keycode_t* n = numLockCodes; code != 0 && *n != 0; ++n)
                        if (*n == code) mask = static_cast<std::uint16_t>(1u << modifier);
                }
            std::free(reply);
        }
        std::free(numLockCodes);
        return mask;
    }

    void readEvents() {
        // One activation of the notifier may stand for several events, so the queue is read until
        // it is empty.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks events sent by another client; the rest is the event type.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                const std::uint16_t relevant = X11Modifier::shift | X11Modifier::control | X11Modifier::mod1 | X11Modifier::mod4;
                // Reduces the state to the modifiers of the grab, without lock keys and mouse
                // buttons: Super with Caps Lock and Num Lock arrives as 0x52 and is reported as
                // 0x40.
                pressed(press->detail, static_cast<std::uint16_t>(press->state & relevant));
            } else if (type == XCB_MAPPING_NOTIFY) {
                // Keeps symbols_ in step with a changed layout, so later keycodeForKeysym() calls
                // find keys where they are now.
                xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint16_t numLock_ = X11Modifier::mod2;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Refuses every grab with one reason.
class UnavailableHotKeyGrabber final : public HotKeyGrabber {
public:
    explicit UnavailableHotKeyGrabber(Error reason) : reason_(std::move(reason)) {}
    Result<void> grab(std::uint32_t, std::uint16_t) override { return Result<void>::failure(reason_); }
    void ungrab(std::uint32_t, std::uint16_t) override {}
    // With no symbols to offer, keycodeForMacKeyCode() still falls back to the physical key, so a
    // key with a known code gets as far as grab() and its reason.
    std::uint32_t keycodeForKeysym(std::uint32_t) override { return 0; }

private:
    Error reason_;
};

}  // namespace

HotKeyGrabber::~HotKeyGrabber() = default;

// Code 3 is looked up as "f" in the current layout. Code 36 has no symbol row and takes the
// physical route: evdev 28 plus 8 gives X key code 36.
std::uint32_t HotKeyGrabber::keycodeForMacKeyCode(std::uint16_t macKeyCode) {
    if (auto keysym = keysymForMacKeyCode(macKeyCode))
        if (std::uint32_t code = keycodeForKeysym(*keysym); code != 0) return code;
    if (!hasPhysicalKeyCodes()) return 0;
    return KeyCode::toXkbKeyCode(macKeyCode);
}

std::optional<std::uint32_t> keysymForMacKeyCode(std::uint16_t macKeyCode) {
    for (const auto& row : macKeySymbols)
        if (row.macKeyCode == macKeyCode) return row.keysym;
    return std::nullopt;
}

// Command with Shift, 0x300, becomes 0x40 | 0x01 = 0x41.
std::uint16_t x11ModifiersFromCarbon(std::uint32_t carbon) {
    std::uint16_t mask = 0;
    if (carbon & 0x100) mask |= X11Modifier::mod4;
    if (carbon & 0x200) mask |= X11Modifier::shift;
    if (carbon & 0x800) mask |= X11Modifier::mod1;
    if (carbon & 0x1000) mask |= X11Modifier::control;
    return mask;
}

Result<std::unique_ptr<HotKeyGrabber>> makeX11HotKeyGrabber(const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even when it fails, and that too must be released.
        if (connection) xcb_disconnect(connection);
        return Result<std::unique_ptr<HotKeyGrabber>>::failure(hotKeyError(HotKeyError::noDisplay, "no X display to grab keys on"));
    }
    const std::uint32_t root = x11::rootWindow(connection, screenNumber);
    if (!root) {
        xcb_disconnect(connection);
        return Result<std::unique_ptr<HotKeyGrabber>>::failure(hotKeyError(HotKeyError::noDisplay, "the X display has no such screen"));
    }
    // From here the grabber owns the connection and closes it in its destructor.
    std::unique_ptr<HotKeyGrabber> grabber = std::make_unique<X11HotKeyGrabber>(connection, root);
    return Result<std::unique_ptr<HotKeyGrabber>>::success(std::move(grabber));
}

// A failure to set up becomes a grabber that carries the error, so callers meet it as a failed
// grab() and need no separate path.
std::unique_ptr<HotKeyGrabber> makeSystemHotKeyGrabber() {
    if (x11::isX11()) {
        auto grabber = makeX11HotKeyGrabber();
        if (grabber.isSuccess()) return std::move(grabber).value();
        return std::make_unique<UnavailableHotKeyGrabber>(grabber.error());
    }
    if (x11::isWayland()) {
        auto portal = makePortalHotKeyGrabber(QDBusConnection::sessionBus());
        if (portal.isSuccess()) return std::move(portal).value();
        return std::make_unique<UnavailableHotKeyGrabber>(portal.error());
    }
    return std::make_unique<UnavailableHotKeyGrabber>(hotKeyError(HotKeyError::noDisplay, "no X display to grab keys on"));
}

}  // namespace platform
