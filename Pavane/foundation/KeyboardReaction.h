#pragma once

// Let a widget react to the application's key presses (or other input events) without keyboard
// focus. Each installs a local event monitor while the widget is on screen (from its show to its
// hide) and hands every matching event to the action, in any window of the application, except the
// keys of an open menu, which are the menu's. The action returns the event to let it go on, or
// nothing to swallow it.
//
//   keyboardReaction(view, action)          key-down events, and only while the widget's window
//                                           is the active window (others pass untouched)
//   keyboardReaction2(view, action)         key-down events
//   keyboardReaction3(view, filter, action) the event types in `filter`
//
// Every variant removes its monitor when the widget hides or is destroyed, so showing it again
// installs one fresh monitor and an action never runs twice for one event.

#include "pavane_export.h"

#include "platform/ui/EventMonitor.h"

#include <functional>
#include <optional>

class QWidget;

namespace pavane {

using KeyboardAction = std::function<std::optional<platform::Event>(const platform::Event&)>;

PAVANE_EXPORT QWidget* keyboardReaction(QWidget* view, KeyboardAction action);
PAVANE_EXPORT QWidget* keyboardReaction2(QWidget* view, KeyboardAction action);
PAVANE_EXPORT QWidget* keyboardReaction3(QWidget* view, platform::EventMask filter, KeyboardAction action);

// Whether a monitor of this widget's keyboard reaction is installed now (for tests).
PAVANE_EXPORT int keyboardMonitorCount(const QWidget* view);

// Runs `handler` on every second click of a double click on the widget (or any widget inside it
// at the time of the call); single and third clicks do nothing. The clicks still reach the widget.
PAVANE_EXPORT QWidget* onDoubleClick(QWidget* view, std::function<void()> handler);

}  // namespace pavane
