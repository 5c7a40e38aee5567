#pragma once

// System-wide key grabs: a shortcut pressed in any application reaches this one.
//
// On X11 a grabber holds passive key grabs on the root window over its own xcb connection. A
// shortcut is an X key code with a modifier mask; the grab is made four times, with and without
// Caps Lock and Num Lock, so the shortcut works whatever the lock keys say. The X server refuses a
// grab that another client holds (BadAccess): that is the registration failure, and no half of the
// variants is kept.
//
// Wayland gives applications no global grabs. Where the desktop portal offers global shortcuts the
// grabber there binds them through it (platform/ui/PortalHotKey.h); otherwise it refuses every
// registration with a reason the settings can show (launching the program again reopens its window
// instead).
//
// Stored shortcuts name keys by macOS virtual key code and Carbon modifier bits; the tables here
// turn them into X terms: the key's symbol is looked up in the current keyboard layout (so the
// shortcut shown as "F" is the key that types f), the physical key being the fallback; Command is
// Super (Mod4), Control is Ctrl, Option is Alt (Mod1), Shift is Shift.

#include "platform_ui_export.h"

#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// X11 modifier masks (the core protocol's).
namespace X11Modifier {
inline constexpr std::uint16_t shift = 1u << 0;
inline constexpr std::uint16_t lock = 1u << 1;
inline constexpr std::uint16_t control = 1u << 2;
inline constexpr std::uint16_t mod1 = 1u << 3;  // Alt
inline constexpr std::uint16_t mod2 = 1u << 4;  // usually Num Lock
inline constexpr std::uint16_t mod4 = 1u << 6;  // Super
}  // namespace X11Modifier

// Errors of this domain carry one of these codes.
namespace HotKeyError {
inline constexpr std::string_view domain = "LumbraHotKeyErrorDomain";
inline constexpr int taken = 1;         // another application holds the shortcut (BadAccess)
inline constexpr int unsupported = 2;   // the display server has no global grabs (Wayland)
inline constexpr int noDisplay = 3;     // no X display to grab on
inline constexpr int unknownKey = 4;    // the key has no key code on this keyboard
inline constexpr int failed = 5;        // the X server refused for another reason
}  // namespace HotKeyError

class PLATFORM_UI_EXPORT HotKeyGrabber {
public:
    using PressedHandler = std::function<void(std::uint32_t keycode, std::uint16_t modifiers)>;

    virtual ~HotKeyGrabber();

    // Grabs the X key code with the modifiers (X11Modifier bits), in all lock variants.
    virtual Result<void> grab(std::uint32_t keycode, std::uint16_t modifiers) = 0;
    // Releases this grabber's grab of the key and modifiers (all variants); others' stay.
    virtual void ungrab(std::uint32_t keycode, std::uint16_t modifiers) = 0;
    // The X key code that types the key symbol in the current layout, 0 when none does.
    virtual std::uint32_t keycodeForKeysym(std::uint32_t keysym) = 0;

    // Called on the main thread for each press of a grabbed shortcut, with the modifiers of the
    // grab (lock keys left out).
    void setPressedHandler(PressedHandler handler) { pressed_ = std::move(handler); }

    // The X key code of a stored macOS key code: its symbol in the current layout, else the
    // physical key (where key codes name physical keys); 0 when there is neither.
    std::uint32_t keycodeForMacKeyCode(std::uint16_t macKeyCode);

protected:
    // Whether key codes name physical keys, so that a stored key without a symbol in the layout can
    // fall back to its physical key. Grabbers whose key codes are key symbols say no.
    virtual bool hasPhysicalKeyCodes() const { return true; }

    void pressed(std::uint32_t keycode, std::uint16_t modifiers) {
        if (pressed_) pressed_(keycode, modifiers);
    }

private:
    PressedHandler pressed_;
};

// The key symbol of a macOS virtual key code of the printable keys (3 gives XK_f, 49 XK_space);
// nothing for other keys.
PLATFORM_UI_EXPORT std::optional<std::uint32_t> keysymForMacKeyCode(std::uint16_t macKeyCode);
// The X modifier mask of a Carbon mask: Command 0x100 Super, Shift 0x200 Shift, Option 0x800 Alt,
// Control 0x1000 Ctrl; other bits are dropped.
PLATFORM_UI_EXPORT std::uint16_t x11ModifiersFromCarbon(std::uint32_t carbonModifiers);

// A grabber on the X display named (nullptr: $DISPLAY); a failure when it cannot be reached.
PLATFORM_UI_EXPORT Result<std::unique_ptr<HotKeyGrabber>> makeX11HotKeyGrabber(const char* displayName = nullptr);
// The grabber for this session: X11 when Qt runs on X11; on Wayland the desktop portal's when it
// offers global shortcuts; otherwise one that refuses every grab with the reason.
PLATFORM_UI_EXPORT std::unique_ptr<HotKeyGrabber> makeSystemHotKeyGrabber();

}  // namespace platform
