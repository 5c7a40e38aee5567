#pragma once

// Shared pieces of the settings tests: a settings store over a defaults file of the test's own
// home (SettingsStoreSupport.h), and key-down events as the key monitor delivers them.

#include "app/base/tests/SettingsStoreSupport.h"

#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyEquivalent.h"

namespace lumbra::settingstest {

// A key press of a physical key (macOS key code) with Qt modifiers held.
inline platform::Event keyDown(std::uint16_t keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    platform::Event e;
    e.type = platform::EventType::keyDown;
    e.keyCode = keyCode;
    e.modifierFlags = platform::keyModifiers(mods);
    return e;
}

}  // namespace lumbra::settingstest
