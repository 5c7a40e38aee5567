/*
 * Keeps a table from identifier to combo, grabbed key and action, in step with the grabber: an
 * entry is stored only after its grab succeeded, and its key is released when the entry goes.
 * Combos arrive as Mac key codes and Carbon modifiers and are translated once, at registration.
 * Presses come back in X terms and are matched against those translated values.
 */
#include "app/uicommon/HotkeyCenter.h"

#include "app/base/Log.h"

#include "platform/ui/GlobalHotKey.h"

namespace lumbra {

HotkeyCenter& HotkeyCenter::shared() {
    static auto* center = new HotkeyCenter(platform::makeSystemHotKeyGrabber());
    return *center;
}

HotkeyCenter::HotkeyCenter(std::unique_ptr<platform::HotKeyGrabber> grabber) : grabber_(std::move(grabber)) {
    grabber_->setPressedHandler([this](uint32_t keycode, uint16_t modifiers) { handle(keycode, modifiers); });
}

HotkeyCenter::~HotkeyCenter() {
    // The handler holds a bare this pointer, so it is cut off before the table goes away.
    grabber_->setPressedHandler(nullptr);
    for (const auto& [id, registration] : registrations_) grabber_->ungrab(registration.keycode, registration.modifiers);
}

platform::Result<void> HotkeyCenter::registerHotkey(const KeyCombo& combo, uint32_t id, std::function<void()> handler) {
    // The old grab goes first, so a failure further down leaves the identifier with none; a caller
    // that wants the old combo back must read it beforehand.
    unregister(id);
    Registration registration;
    registration.combo = combo;
    registration.keycode = grabber_->keycodeForMacKeyCode(combo.keyCode);
    registration.modifiers = platform::x11ModifiersFromCarbon(combo.carbonModifiers);
    // Shared, so that handle can keep the action alive while it runs, even if the action removes
    // its own registration.
    registration.action = std::make_shared<std::function<void()>>(std::move(handler));

    // Key code 0 means the keyboard lacks the key; it becomes an error without asking the grabber.
    platform::Result<void> grabbed =
        registration.keycode == 0
            ? platform::Result<void>::failure(platform::Error(std::string(platform::HotKeyError::domain),
                                                              platform::HotKeyError::unknownKey, "the key is not on this keyboard"))
            : grabber_->grab(registration.keycode, registration.modifiers);
    if (grabbed.isFailure()) {
        Log::lifecycle().error("RegisterEventHotKey failed (status %d) — combo likely taken", grabbed.error().code());
        return grabbed;
    }
    registrations_[id] = std::move(registration);
    return grabbed;
}

void HotkeyCenter::unregister(uint32_t id) {
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return;
    // Moved out before the erase, because the ungrab below still needs the key and modifiers.
    const Registration registration = std::move(it->second);
    registrations_.erase(it);
    grabber_->ungrab(registration.keycode, registration.modifiers);
}

std::optional<KeyCombo> HotkeyCenter::registeredCombo(uint32_t id) const {
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return std::nullopt;
    return it->second.combo;
}

void HotkeyCenter::handle(uint32_t keycode, uint16_t modifiers) {
    std::shared_ptr<std::function<void()>> action;
    for (const auto& [id, registration] : registrations_) {
        // Modifiers must be equal, not just contained; among equal entries the lowest identifier
        // wins, as the map is ordered.
        if (registration.keycode == keycode && registration.modifiers == modifiers) {
            action = registration.action;
            break;
        }
    }
    // Called outside the table, so the action may register or unregister.
    if (action && *action) (*action)();
}

}  // namespace lumbra
