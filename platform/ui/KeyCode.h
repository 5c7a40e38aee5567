#pragma once

// Key codes in the values the application stores and compares (the macOS virtual key codes of an
// ANSI keyboard: 15 is R, 49 is Space, 53 is Escape). They name physical keys, so Ctrl+R is
// recognised as key code 15 whatever keyboard layout is active.

#include "platform_ui_export.h"

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace platform {

class PLATFORM_UI_EXPORT KeyCode {
public:
    // From a Qt key (Qt::Key_R, Qt::Key_Return, ...); absent for keys without a code here.
    static std::optional<std::uint16_t> fromQtKey(int qtKey);
    // From an X11/XKB key code (Linux evdev code + 8), as Qt reports in nativeScanCode().
    static std::optional<std::uint16_t> fromXkbKeyCode(std::uint32_t xkbKeyCode);
    // The physical key of an event when the platform reports one, else the Qt key.
    static std::optional<std::uint16_t> fromEvent(const QKeyEvent& event);
    // The Qt key of a key code (0 when unknown).
    static int toQtKey(std::uint16_t keyCode);
    // The XKB key code of a key code (0 when unknown), for key grabs.
    static std::uint32_t toXkbKeyCode(std::uint16_t keyCode);
};

}  // namespace platform
