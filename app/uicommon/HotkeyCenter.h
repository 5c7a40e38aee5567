#pragma once

// The application's system-wide shortcuts: registers key combos with the platform's key grabber
// and calls the action registered for the combo that was pressed. One shared instance over the
// session's grabber (X11 key grabs; on Wayland every registration fails with the reason). Main
// thread only; an action may itself register or unregister.

#include "app/base/KeyCombo.h"

#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {
class HotKeyGrabber;
}

namespace lumbra {

class HotkeyCenter {
public:
    // "LBKH": the signature half of every identifier this application registers.
    static constexpr uint32_t signature = 0x4C424B48;

    // Made on first use over the session's grabber, never freed.
    static HotkeyCenter& shared();

    // A centre over a given grabber (tests use a fake one).
    explicit HotkeyCenter(std::unique_ptr<platform::HotKeyGrabber> grabber);
    ~HotkeyCenter();
    HotkeyCenter(const HotkeyCenter&) = delete;
    HotkeyCenter& operator=(const HotkeyCenter&) = delete;

    // Replaces the identifier's registration with the combo; on failure the identifier has none
    // and the error says why (taken by another application, not available on this display server).
    platform::Result<void> registerHotkey(const KeyCombo& combo, uint32_t id, std::function<void()> handler);
    void unregister(uint32_t id);

    // The combo registered under the identifier now.
    std::optional<KeyCombo> registeredCombo(uint32_t id) const;

    // A press of a grabbed key (X key code and modifiers): runs the matching registration's action.
    void handle(uint32_t keycode, uint16_t modifiers);

private:
    struct Registration {
        KeyCombo combo;
        uint32_t keycode = 0;
        uint16_t modifiers = 0;
        std::shared_ptr<std::function<void()>> action;
    };

    std::unique_ptr<platform::HotKeyGrabber> grabber_;
    std::map<uint32_t, Registration> registrations_;
};

}  // namespace lumbra
