#pragma once

// Event monitors.
//
// A local monitor sees the application's own input events before any widget does: key presses and
// releases (not of modifier keys alone), and mouse button presses and releases, in any of its
// windows. Its handler returns
// EventDisposition::swallow to stop the event there, or pass to let it go on. Monitors run in the
// order they were added; the first that swallows ends the round. While a popup (a menu) is open,
// key events are its own and no local monitor sees them: Return chooses the highlighted item and
// Esc closes the menu, whatever a window's shortcuts would make of them; nor does a monitor see
// the release or the repeats of a key pressed while the popup was open. (Shortcuts of QActions and
// QShortcuts bound to a window are matched by Qt before key events are delivered, so they come
// first.)
//
// A global monitor sees mouse button presses and releases anywhere on the desktop outside the
// application's own windows. It exists on X11 only (XInput2 raw button events on the root window,
// read over an own xcb connection); on Wayland and other platforms addGlobalMonitor() gives nullptr
// and the caller falls back to hiding on deactivation.
//
// Both kinds are removed when their EventMonitor object is destroyed or remove() is called.

#include "platform_ui_export.h"
#include "platform/ui/KeyEquivalent.h"

#include <QFlags>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

enum class EventType : unsigned {
    keyDown = 1u << 0,
    keyUp = 1u << 1,
    leftMouseDown = 1u << 2,
    leftMouseUp = 1u << 3,
    rightMouseDown = 1u << 4,
    rightMouseUp = 1u << 5,
    otherMouseDown = 1u << 6,
    otherMouseUp = 1u << 7,
};
Q_DECLARE_FLAGS(EventMask, EventType)
Q_DECLARE_OPERATORS_FOR_FLAGS(EventMask)

struct PLATFORM_UI_EXPORT Event {
    EventType type = EventType::keyDown;
    // The pointer's position in global coordinates (top-left origin).
    QPoint locationInScreen;
    KeyModifiers modifierFlags;
    // Key events: the physical key's code (KeyCode), the Qt key and the typed text.
    std::optional<std::uint16_t> keyCode;
    int qtKey = 0;
    QString characters;
    bool isARepeat = false;
    // Mouse events: the X11/Qt button number (1 left, 2 middle, 3 right).
    int button = 0;
    // Local events: the top-level window the event is for (may be null).
    QPointer<QWidget> window;
};

enum class EventDisposition { pass, swallow };

class PLATFORM_UI_EXPORT EventMonitor {
public:
    using LocalHandler = std::function<EventDisposition(const Event&)>;
    using GlobalHandler = std::function<void(const Event&)>;

    static std::unique_ptr<EventMonitor> addLocalMonitor(EventMask mask, LocalHandler handler);
    // nullptr when global monitors are unavailable (see above).
    static std::unique_ptr<EventMonitor> addGlobalMonitor(EventMask mask, GlobalHandler handler);
    // Whether addGlobalMonitor() can work here: Qt runs on X11 and the server has XInput 2.
    static bool globalMonitorsAvailable();

    ~EventMonitor();
    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;

    void remove();
    bool isLocal() const { return local_; }

    struct Impl;

private:
    EventMonitor(bool local, EventMask mask);
    bool local_;
    EventMask mask_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
