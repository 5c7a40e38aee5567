#pragma once

// The main window's system-wide shortcut, read from the settings store ("hotkeyOpenApp").
//
// registerFromConfig() runs at start-up and after the user records a new shortcut or resets it.
// Text that does not decode gives the default Command-Shift-F (Super-Shift-F here). When the new
// shortcut cannot be registered (another application holds it, or the display server has no
// global shortcuts), the shortcut that was in effect is registered again and written back to the
// store, so the setting never shows a shortcut that does nothing; the failure is returned (and
// kept in lastFailure()) for the recorder and the settings to tell the user why.

#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace lumbra {

class Config;
class HotkeyCenter;

class GlobalHotkeys {
public:
    GlobalHotkeys() = delete;

    static constexpr uint32_t mainWndToggleID = 1;

    // With the shared settings store and hot-key centre; the action toggles the main window.
    static platform::Result<void> registerFromConfig();
    static platform::Result<void> registerFromConfig(Config& config, HotkeyCenter& center, std::function<void()> toggle);

    // The last registration's failure; nothing after a success.
    static std::optional<platform::Error> lastFailure();
    // The user-facing reason of a registration failure, in the interface language.
    static std::string failureReason(const platform::Error& error);
};

}  // namespace lumbra
