/*
 * Binds the main window's toggle to a key combo decoded from the settings and remembers the latest
 * error for later display. The attempt goes through HotkeyCenter under one fixed identifier: a
 * success clears the remembered error, a failure stores it and tries to put the earlier combo
 * back. The error sits in a process-wide slot shared by all callers, and failureReason turns such
 * an error into localized text.
 */
#include "app/uicommon/GlobalHotkeys.h"

#include "app/base/Config.h"
#include "app/uicommon/HotkeyCenter.h"
#include "app/base/KeyCombo.h"
#include "app/base/Log.h"
#include "app/uicommon/PanelControl.h"

#include "Pavane/foundation/Localization.h"
#include "platform/reactive/Published.h"
#include "platform/ui/GlobalHotKey.h"

namespace lumbra {

namespace {

// Allocated on first use and never freed, so the slot stays valid even for code that runs during
// static destruction.
std::optional<platform::Error>& failureSlot() {
    static auto* slot = new std::optional<platform::Error>();
    return *slot;
}

}  // namespace

platform::Result<void> GlobalHotkeys::registerFromConfig() {
    return registerFromConfig(Config::shared(), HotkeyCenter::shared(), [] {
        if (PanelControl* panel = PanelControl::current()) panel->togglePanel("registerFromConfig()");
    });
}

platform::Result<void> GlobalHotkeys::registerFromConfig(Config& config, HotkeyCenter& center, std::function<void()> toggle) {
    // Read before registering: registerHotkey drops the identifier's entry first, so afterwards
    // the old combo could no longer be asked for.
    const std::optional<KeyCombo> previous = center.registeredCombo(mainWndToggleID);
    auto decoded = KeyCombo::decode(config.hotkeyOpenAppJson.value());
    const KeyCombo combo = decoded.isSuccess() ? decoded.value() : KeyCombo::defaultCombo();

    // The action is passed by copy because the fallback below needs it again.
    auto registered = center.registerHotkey(combo, mainWndToggleID, toggle);
    if (registered.isSuccess()) {
        failureSlot().reset();
        return registered;
    }
    Log::lifecycle().error("Main window toggle hotkey registration failed — combo likely taken by another app");
    failureSlot() = registered.error();
    if (previous) {
        // Keep the shortcut that worked, in effect and in the store.
        if (center.registerHotkey(*previous, mainWndToggleID, toggle).isFailure())
            Log::lifecycle().error("The previous main window hotkey could not be registered again");
        if (*previous != combo) config.setHotkeyOpenAppCombo(*previous);
    }
    // The caller gets the first error even when the old combo is back in effect, so a failure
    // means the new combo was refused, not that no shortcut works.
    return registered;
}

std::optional<platform::Error> GlobalHotkeys::lastFailure() { return failureSlot(); }

std::string GlobalHotkeys::failureReason(const platform::Error& error) {
    // Codes are compared only inside their own domain, since another domain may use the same
    // numbers.
    if (error.domain() == platform::HotKeyError::domain) {
        switch (error.code()) {
            case platform::HotKeyError::taken: return pavane::localized("hotkey_error_taken");
            case platform::HotKeyError::unsupported: return pavane::localized("hotkey_error_wayland");
            case platform::HotKeyError::noDisplay: return pavane::localized("hotkey_error_no_display");
            // unknownKey ends here too and gets the general text.
            default: break;
        }
    }
    return pavane::localized("hotkey_error_failed");
}

}  // namespace lumbra
