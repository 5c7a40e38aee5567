#pragma once

// A keyboard shortcut: one key (a macOS virtual key code, as stored) and the Carbon modifier mask
// of the keys held with it (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000).
//
// Stored form: a JSON object {"doubledModifiers": false, "keyCode": <code>, "modifiers": <mask>}.

#include "platform/core/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // ---- Reading (KeyComboKeys.cpp)

    // The stored JSON object: "modifiers" (required, 0 to 4294967295); the legacy key name "key"
    // when present, else "keyCode" (required, 0 to 65535); "doubledModifiers" true is refused.
    // Anything else fails (callers then use the default combo).
    static platform::Result<KeyCombo> decode(std::string_view jsonText);
    // The key of a legacy name ("f", "space", "leftBracket"), matched exactly.
    static std::optional<uint16_t> keyCodeForLegacyName(std::string_view name);
    // The one-character display name of a key ("F", "'"); "Error" for keys outside the table and
    // for Space, whose callers name it themselves.
    static std::string keyName(uint16_t keyCode);
    // Whether a shortcut may use the key: the 42 keys of the table (letters, digits, brackets,
    // apostrophe, semicolon, backslash, Space).
    static bool isShortcutKey(uint16_t keyCode);

    // The Carbon mask of an event's Qt modifiers (Qt::KeyboardModifiers as an int; Qt's headers stay
    // out of this one): Super (Qt's Meta) is Command, Ctrl is Control, Alt
    // is Option, Shift is Shift; keypad and other flags are ignored.
    static uint32_t carbonModifiersFrom(int qtModifiers);
    // The key code of a key event that can form a shortcut: one of the table's keys held with at
    // least one of Ctrl, Alt and Super (Shift may come too); else nothing.
    static std::optional<uint16_t> keyCodeFrom(uint16_t eventKeyCode, int qtModifiers);

    // ---- Text (KeyCombo.cpp)

    // The held keys' names as the desktop's keyboard settings write them, in the order Shift, Ctrl,
    // Alt, Super (Command is Super, Control is Ctrl, Option is Alt).
    static std::vector<std::string> modifierNames(uint32_t carbonModifiers);
    // The key's name: "Space", else keyName().
    static std::string keyText(uint16_t keyCode);
    // How the shortcut reads: the held keys, then the key, joined by "+" ("Shift+Super+F",
    // "Ctrl+Alt+Space").
    std::string displayText() const;
    // How a screen reader says it: the same words joined by spaces ("Shift Super F").
    std::string spokenText() const;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

}  // namespace lumbra
