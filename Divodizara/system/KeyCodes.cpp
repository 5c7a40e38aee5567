/*
 * Translates Qt key and modifier values into this program's key codes and mask bits, and tests a
 * set of held modifiers for an exact match. A key is looked up in the keypad table (only with the
 * keypad modifier), then in the platform's table, then in the extra table, and the first hit wins.
 * Both local tables are built on first use and only read afterwards. checkOneOf rests on check,
 * run once for each listed flag until one passes.
 */
#include "Divodizara/system/KeyCodes.h"

#include "platform/ui/KeyCode.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <unordered_map>

namespace divodizara {

namespace {

using K = KeyCode;

// Qt keys the platform key table leaves out (letters, digits, the unshifted punctuation, editing and
// navigation keys and F1 to F12 come from there): modifiers, sound keys, the symbols the shift key
// gives on a US layout, and F13 to F20. Each names the same physical key whatever the modifiers.
const std::unordered_map<int, std::uint16_t>& extraTable() {
    static const std::unordered_map<int, std::uint16_t> table = [] {
        std::unordered_map<int, std::uint16_t> t{
            {Qt::Key_Backtab, K::tab}, {Qt::Key_Help, K::help},
            // Command is Ctrl for in-app shortcuts; Meta/Super plays the part of Control.
            {Qt::Key_Control, K::command}, {Qt::Key_Meta, K::control}, {Qt::Key_Super_L, K::control},
            {Qt::Key_Super_R, K::rightControl}, {Qt::Key_Shift, K::shift}, {Qt::Key_CapsLock, K::capsLock},
            {Qt::Key_Alt, K::option}, {Qt::Key_AltGr, K::rightOption}, {Qt::Key_Hyper_L, K::function},
            {Qt::Key_VolumeUp, K::volumeUp}, {Qt::Key_VolumeDown, K::volumeDown}, {Qt::Key_VolumeMute, K::mute},
            {Qt::Key_Clear, K::keypadClear},
            // The symbols the shift key gives on a US layout.
            {Qt::Key_Plus, K::equals}, {Qt::Key_Underscore, K::minus}, {Qt::Key_Colon, K::semicolon},
            {Qt::Key_QuoteDbl, K::apostrophe}, {Qt::Key_Less, K::comma}, {Qt::Key_Greater, K::period},
            {Qt::Key_Question, K::forwardSlash}, {Qt::Key_Bar, K::backslash}, {Qt::Key_AsciiTilde, K::grave},
            {Qt::Key_BraceLeft, K::leftBracket}, {Qt::Key_BraceRight, K::rightBracket},
            {Qt::Key_ParenRight, K::zero}, {Qt::Key_Exclam, K::one}, {Qt::Key_At, K::two},
            {Qt::Key_NumberSign, K::three}, {Qt::Key_Dollar, K::four}, {Qt::Key_Percent, K::five},
            {Qt::Key_AsciiCircum, K::six}, {Qt::Key_Ampersand, K::seven}, {Qt::Key_Asterisk, K::eight},
            {Qt::Key_ParenLeft, K::nine},
        };
        // The Qt values from F13 to F20 are consecutive but the key codes are not, so the array
        // pairs them by position: i = 2 stores 113 under Qt::Key_F15.
        const std::uint16_t functionKeys[] = {K::f13, K::f14, K::f15, K::f16, K::f17, K::f18, K::f19, K::f20};
        for (int i = 0; i < 8; ++i) t[Qt::Key_F13 + i] = functionKeys[i];
        return t;
    }();
    return table;
}

// Qt keys as the keypad reports them (with the keypad modifier).
const std::unordered_map<int, std::uint16_t>& keypadTable() {
    static const std::unordered_map<int, std::uint16_t> table = [] {
        std::unordered_map<int, std::uint16_t> t{
            {Qt::Key_Period, K::keypadDecimal}, {Qt::Key_Comma, K::keypadDecimal}, {Qt::Key_Asterisk, K::keypadMultiply},
            {Qt::Key_Plus, K::keypadPlus},      {Qt::Key_Clear, K::keypadClear},   {Qt::Key_Slash, K::keypadDivide},
            {Qt::Key_Enter, K::keypadEnter},    {Qt::Key_Minus, K::keypadMinus},   {Qt::Key_Equal, K::keypadEquals},
        };
        // Adding the digit to keypad0 would not work: the codes jump from 89 for keypad7 to 91 for
        // keypad8, and 90 is f20.
        const std::uint16_t digits[] = {K::keypad0, K::keypad1, K::keypad2, K::keypad3, K::keypad4,
                                        K::keypad5, K::keypad6, K::keypad7, K::keypad8, K::keypad9};
        for (int i = 0; i < 10; ++i) t[Qt::Key_0 + i] = digits[i];
        return t;
    }();
    return table;
}

}  // namespace

std::optional<std::uint16_t> KeyCode::fromQtKey(int qtKey, int qtModifiers) {
    // The keypad table must be asked first because Qt uses the same key value for both places:
    // Key_Asterisk gives keypadMultiply (67) with the modifier, but the extra table ties it to the
    // eight key (28). A key the keypad table lacks falls through to the ordinary lookups.
    if (qtModifiers & Qt::KeypadModifier) {
        const auto& keypad = keypadTable();
        if (auto it = keypad.find(qtKey); it != keypad.end()) return it->second;
    }
    // An entry in the extra table has no effect for a key the platform table already maps.
    if (auto code = platform::KeyCode::fromQtKey(qtKey)) return code;
    const auto& extra = extraTable();
    if (auto it = extra.find(qtKey); it != extra.end()) return it->second;
    return std::nullopt;
}

// Starts from the four exact modifiers and strikes out the wanted ones; what remains must not be
// held. With shift and command held (0x120000), wanting shift alone fails because command remains,
// while wanting both passes. An empty list passes only when none of the four is held.
bool ModifierFlags::check(const std::vector<ModifierFlags>& equals) const {
    std::vector<std::uint64_t> others{shiftMask, commandMask, controlMask, optionMask};
    for (const auto& wanted : equals) {
        auto it = std::find(others.begin(), others.end(), wanted.rawValue);
        // A repeated flag, or one outside the four such as caps lock, is not found here, and
        // erasing the end iterator would be undefined.
        if (it != others.end()) others.erase(it);
    }
    for (const auto& wanted : equals) {
        if (!contains(wanted)) return false;
    }
    for (const auto other : others) {
        if (contains(ModifierFlags{other})) return false;
    }
    return true;
}

bool ModifierFlags::checkOneOf(const std::vector<ModifierFlags>& oneOf) const {
    // Each flag is tested alone, so with shift and command both held a list of shift and command
    // gives false.
    return std::any_of(oneOf.begin(), oneOf.end(), [&](ModifierFlags flag) { return check(flag); });
}

// Qt modifier bits other than these five are dropped.
ModifierFlags ModifierFlags::fromQtModifiers(int qtModifiers) {
    ModifierFlags flags;
    if (qtModifiers & Qt::ControlModifier) flags.rawValue |= commandMask;
    if (qtModifiers & Qt::MetaModifier) flags.rawValue |= controlMask;
    if (qtModifiers & Qt::AltModifier) flags.rawValue |= optionMask;
    if (qtModifiers & Qt::ShiftModifier) flags.rawValue |= shiftMask;
    if (qtModifiers & Qt::KeypadModifier) flags.rawValue |= numericPadMask;
    return flags;
}

}  // namespace divodizara
