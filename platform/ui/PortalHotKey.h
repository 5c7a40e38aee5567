#pragma once

// Global shortcuts on Wayland through the desktop portal's GlobalShortcuts interface
// (org.freedesktop.portal.GlobalShortcuts on org.freedesktop.portal.Desktop).
//
// The portal knows no X key codes: this grabber's key codes are X key symbols (keycodeForKeysym
// gives the symbol back when the portal can name it), and a stored key without a symbol has no key
// code here, so it is refused as an unknown key instead of being taken for another key.
//
// Each grab becomes one portal shortcut whose id is made from its trigger text
// ("hotkey-LOGO+SHIFT+f"), so a changed shortcut is a new one for the desktop (a desktop keeps the
// trigger the user gave an id it has seen, and would ignore the new preferred trigger).
//
// Asynchronous answers. The portal answers through Response signals on Request objects, and the
// desktop may ask the user first. The main thread never waits for that:
// - Whether the portal offers the interface is asked once, when the grabber is made (one blocking
//   D-Bus round trip without an event loop); without it there is no grabber, and the caller keeps
//   the refusing one (HotKeyError::unsupported with the reason).
// - grab() and ungrab() check the shortcut, update the set of wanted shortcuts and return at once;
//   grab() succeeds when the portal can express the shortcut. The set is sent to the portal on the
//   next turn of the event loop, so an ungrab followed by a grab of the same set sends nothing.
// - Sending a changed set closes the portal session (the portal has no per-shortcut unbind) and
//   binds the whole set in a new one: CreateSession, then BindShortcuts.
// - A later refusal (the user cancels the dialog, the portal fails, the desktop closes the session)
//   is logged; the shortcut then never fires, and registering it again asks the desktop again.
//
// Peers: Response, Activated and Closed signals count only when they come from the portal's current
// owner on the bus and name the request or session object this grabber created; anything else is
// ignored.

#include "platform_ui_export.h"

#include "platform/core/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QDBusConnection;

namespace platform {

class HotKeyGrabber;

// The portal's trigger text of a key symbol with X11Modifier bits: the modifiers LOGO, CTRL, ALT,
// SHIFT joined with "+", then the key symbol's name ("LOGO+SHIFT+f", "CTRL+ALT+space"). Nothing
// when the symbol is not a printable ASCII one or the modifiers hold other bits.
PLATFORM_UI_EXPORT std::optional<std::string> portalShortcutTrigger(std::uint32_t keysym, std::uint16_t modifiers);

// A grabber over the desktop portal on the bus; HotKeyError::unsupported with a reason a user
// understands when the portal is not there or does not offer global shortcuts. Main thread only.
PLATFORM_UI_EXPORT Result<std::unique_ptr<HotKeyGrabber>> makePortalHotKeyGrabber(const QDBusConnection& bus);

}  // namespace platform
