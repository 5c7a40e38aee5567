#pragma once

// Hardware key codes and exact modifier checks. Key codes and modifier masks keep the values of the
// Mac virtual key-code table, so stored shortcuts stay comparable; Qt keys are mapped onto them
// through the platform key table (platform::KeyCode), which this one extends (fromQtKey,
// fromQtModifiers). For in-app shortcuts Command is Ctrl, as is the Qt convention on Linux: Qt's
// Control modifier and key map to command, Meta (Super) to control.

#include "divodizara_export.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace divodizara {

struct KeyCode {
    KeyCode() = delete;

    // Editing and navigation.
    static constexpr std::uint16_t returnKey = 36;
    static constexpr std::uint16_t enter = 36;  // the Return key, not the keypad Enter key
    static constexpr std::uint16_t tab = 48;
    static constexpr std::uint16_t space = 49;
    static constexpr std::uint16_t delete_ = 51;  // backspace ("delete" is a keyword)
    static constexpr std::uint16_t escape = 53;
    static constexpr std::uint16_t help = 114;
    static constexpr std::uint16_t home = 115;
    static constexpr std::uint16_t pageUp = 116;
    static constexpr std::uint16_t forwardDelete = 117;
    static constexpr std::uint16_t end = 119;
    static constexpr std::uint16_t pageDown = 121;
    static constexpr std::uint16_t leftArrow = 123;
    static constexpr std::uint16_t rightArrow = 124;
    static constexpr std::uint16_t downArrow = 125;
    static constexpr std::uint16_t upArrow = 126;

    // Modifier keys.
    static constexpr std::uint16_t command = 55;
    static constexpr std::uint16_t shift = 56;
    static constexpr std::uint16_t capsLock = 57;
    static constexpr std::uint16_t option = 58;
    static constexpr std::uint16_t control = 59;
    static constexpr std::uint16_t rightShift = 60;
    static constexpr std::uint16_t rightOption = 61;
    static constexpr std::uint16_t rightControl = 62;
    static constexpr std::uint16_t function = 63;

    // Sound keys.
    static constexpr std::uint16_t volumeUp = 72;
    static constexpr std::uint16_t volumeDown = 73;
    static constexpr std::uint16_t mute = 74;

    // Function keys.
    static constexpr std::uint16_t f1 = 122;
    static constexpr std::uint16_t f2 = 120;
    static constexpr std::uint16_t f3 = 99;
    static constexpr std::uint16_t f4 = 118;
    static constexpr std::uint16_t f5 = 96;
    static constexpr std::uint16_t f6 = 97;
    static constexpr std::uint16_t f7 = 98;
    static constexpr std::uint16_t f8 = 100;
    static constexpr std::uint16_t f9 = 101;
    static constexpr std::uint16_t f10 = 109;
    static constexpr std::uint16_t f11 = 103;
    static constexpr std::uint16_t f12 = 111;
    static constexpr std::uint16_t f13 = 105;
    static constexpr std::uint16_t f14 = 107;
    static constexpr std::uint16_t f15 = 113;
    static constexpr std::uint16_t f16 = 106;
    static constexpr std::uint16_t f17 = 64;
    static constexpr std::uint16_t f18 = 79;
    static constexpr std::uint16_t f19 = 80;
    static constexpr std::uint16_t f20 = 90;

    // Letters (ANSI positions).
    static constexpr std::uint16_t a = 0;
    static constexpr std::uint16_t b = 11;
    static constexpr std::uint16_t c = 8;
    static constexpr std::uint16_t d = 2;
    static constexpr std::uint16_t e = 14;
    static constexpr std::uint16_t f = 3;
    static constexpr std::uint16_t g = 5;
    static constexpr std::uint16_t h = 4;
    static constexpr std::uint16_t i = 34;
    static constexpr std::uint16_t j = 38;
    static constexpr std::uint16_t k = 40;
    static constexpr std::uint16_t l = 37;
    static constexpr std::uint16_t m = 46;
    static constexpr std::uint16_t n = 45;
    static constexpr std::uint16_t o = 31;
    static constexpr std::uint16_t p = 35;
    static constexpr std::uint16_t q = 12;
    static constexpr std::uint16_t r = 15;
    static constexpr std::uint16_t s = 1;
    static constexpr std::uint16_t t = 17;
    static constexpr std::uint16_t u = 32;
    static constexpr std::uint16_t v = 9;
    static constexpr std::uint16_t w = 13;
    static constexpr std::uint16_t x = 7;
    static constexpr std::uint16_t y = 16;
    static constexpr std::uint16_t z = 6;

    // Digits.
    static constexpr std::uint16_t zero = 29;
    static constexpr std::uint16_t one = 18;
    static constexpr std::uint16_t two = 19;
    static constexpr std::uint16_t three = 20;
    static constexpr std::uint16_t four = 21;
    static constexpr std::uint16_t five = 23;
    static constexpr std::uint16_t six = 22;
    static constexpr std::uint16_t seven = 26;
    static constexpr std::uint16_t eight = 28;
    static constexpr std::uint16_t nine = 25;

    // Punctuation.
    static constexpr std::uint16_t equals = 24;
    static constexpr std::uint16_t minus = 27;
    static constexpr std::uint16_t semicolon = 41;
    static constexpr std::uint16_t apostrophe = 39;
    static constexpr std::uint16_t comma = 43;
    static constexpr std::uint16_t period = 47;
    static constexpr std::uint16_t forwardSlash = 44;
    static constexpr std::uint16_t backslash = 42;
    static constexpr std::uint16_t grave = 50;
    static constexpr std::uint16_t leftBracket = 33;
    static constexpr std::uint16_t rightBracket = 30;

    // Keypad.
    static constexpr std::uint16_t keypadDecimal = 65;
    static constexpr std::uint16_t keypadMultiply = 67;
    static constexpr std::uint16_t keypadPlus = 69;
    static constexpr std::uint16_t keypadClear = 71;
    static constexpr std::uint16_t keypadDivide = 75;
    static constexpr std::uint16_t keypadEnter = 76;
    static constexpr std::uint16_t keypadMinus = 78;
    static constexpr std::uint16_t keypadEquals = 81;
    static constexpr std::uint16_t keypad0 = 82;
    static constexpr std::uint16_t keypad1 = 83;
    static constexpr std::uint16_t keypad2 = 84;
    static constexpr std::uint16_t keypad3 = 85;
    static constexpr std::uint16_t keypad4 = 86;
    static constexpr std::uint16_t keypad5 = 87;
    static constexpr std::uint16_t keypad6 = 88;
    static constexpr std::uint16_t keypad7 = 89;
    static constexpr std::uint16_t keypad8 = 91;
    static constexpr std::uint16_t keypad9 = 92;

    // The key code of a Qt key (a Qt::Key value) with its modifiers (Qt::KeyboardModifiers as an
    // int): the keypad modifier selects the keypad keys; shifted symbols of the US layout map to
    // their physical keys. Nothing for keys without a code.
    static DIVODIZARA_EXPORT std::optional<std::uint16_t> fromQtKey(int qtKey, int qtModifiers = 0);
};

// A set of modifier flags (the raw values of the Mac event flags).
struct ModifierFlags {
    std::uint64_t rawValue = 0;

    static constexpr std::uint64_t capsLockMask = 0x10000;
    static constexpr std::uint64_t shiftMask = 0x20000;
    static constexpr std::uint64_t controlMask = 0x40000;
    static constexpr std::uint64_t optionMask = 0x80000;
    static constexpr std::uint64_t commandMask = 0x100000;
    static constexpr std::uint64_t numericPadMask = 0x200000;
    static constexpr std::uint64_t helpMask = 0x400000;
    static constexpr std::uint64_t functionMask = 0x800000;

    static constexpr ModifierFlags capsLock() { return {capsLockMask}; }
    static constexpr ModifierFlags shift() { return {shiftMask}; }
    static constexpr ModifierFlags control() { return {controlMask}; }
    static constexpr ModifierFlags option() { return {optionMask}; }
    static constexpr ModifierFlags command() { return {commandMask}; }
    static constexpr ModifierFlags numericPad() { return {numericPadMask}; }
    static constexpr ModifierFlags help() { return {helpMask}; }
    static constexpr ModifierFlags function() { return {functionMask}; }

    // All bits of other set here.
    constexpr bool contains(ModifierFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    friend constexpr ModifierFlags operator|(ModifierFlags a, ModifierFlags b) { return {a.rawValue | b.rawValue}; }
    friend constexpr bool operator==(ModifierFlags, ModifierFlags) = default;

    // Exactly the wanted modifiers among shift, command, control and option are held: every wanted
    // value is contained and none of the four that was not wanted is. Other bits (caps lock, the
    // function key, the numeric pad) never matter unless wanted. A wanted value that combines
    // several flags removes none of them from the rest, so such a check is never true: list them
    // separately.
    DIVODIZARA_EXPORT bool check(const std::vector<ModifierFlags>& equals) const;
    bool check(ModifierFlags equals) const { return check(std::vector<ModifierFlags>{equals}); }
    // True when one listed flag alone passes check(equals:); false for an empty list.
    DIVODIZARA_EXPORT bool checkOneOf(const std::vector<ModifierFlags>& oneOf) const;

    // The flags of Qt keyboard modifiers (Qt::KeyboardModifiers as an int): Control → command,
    // Meta → control, Alt → option, Shift → shift, Keypad → numericPad.
    static DIVODIZARA_EXPORT ModifierFlags fromQtModifiers(int qtModifiers);
};

}  // namespace divodizara
