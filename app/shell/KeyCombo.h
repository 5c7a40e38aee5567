#pragma once

// A keyboard shortcut: one key (a macOS virtual key code, as stored) and the Carbon modifier mask
// of the keys held with it (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000).
//
// Stored form: a JSON object {"doubledModifiers": false, "keyCode": <code>, "modifiers": <mask>}.

#include "platform/core/Result.h"

#include <cstdint>
#include <string>

namespace lumbra {

struct KeyCombo {
    uint16_t keyCode = 3;             // the F key
    uint32_t carbonModifiers = 0x300;  // Command and Shift

    static constexpr uint32_t commandKey = 0x100;
    static constexpr uint32_t shiftKey = 0x200;
    static constexpr uint32_t optionKey = 0x800;
    static constexpr uint32_t controlKey = 0x1000;

    // Command-Shift-F: the main window's shortcut until the user records another.
    static KeyCombo defaultCombo() { return KeyCombo{}; }

    // The stored JSON text, pretty-printed with sorted keys.
    platform::Result<std::string> storedJSON() const;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

}  // namespace lumbra
