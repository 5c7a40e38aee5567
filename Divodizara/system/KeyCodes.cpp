#include "Divodizara/system/KeyCodes.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <unordered_map>

namespace divodizara {

namespace {

using K = KeyCode;

// Qt keys that name the same physical key whatever the modifiers.
const std::unordered_map<int, std::uint16_t>& mainTable() {
    static const std::unordered_map<int, std::uint16_t> table = [] {
        std::unordered_map<int, std::uint16_t> t{
            {Qt::Key_Return, K::returnKey}, {Qt::Key_Enter, K::keypadEnter}, {Qt::Key_Tab, K::tab},
            {Qt::Key_Backtab, K::tab}, {Qt::Key_Space, K::space}, {Qt::Key_Backspace, K::delete_},
            {Qt::Key_Escape, K::escape}, {Qt::Key_Help, K::help}, {Qt::Key_Home, K::home},
            {Qt::Key_PageUp, K::pageUp}, {Qt::Key_Delete, K::forwardDelete}, {Qt::Key_End, K::end},
            {Qt::Key_PageDown, K::pageDown}, {Qt::Key_Left, K::leftArrow}, {Qt::Key_Right, K::rightArrow},
            {Qt::Key_Down, K::downArrow}, {Qt::Key_Up, K::upArrow},
            // Command is Ctrl for in-app shortcuts; Meta/Super plays the part of Control.
            {Qt::Key_Control, K::command}, {Qt::Key_Meta, K::control}, {Qt::Key_Super_L, K::control},
            {Qt::Key_Super_R, K::rightControl}, {Qt::Key_Shift, K::shift}, {Qt::Key_CapsLock, K::capsLock},
            {Qt::Key_Alt, K::option}, {Qt::Key_AltGr, K::rightOption}, {Qt::Key_Hyper_L, K::function},
            {Qt::Key_VolumeUp, K::volumeUp}, {Qt::Key_VolumeDown, K::volumeDown}, {Qt::Key_VolumeMute, K::mute},
            {Qt::Key_Clear, K::keypadClear},
            // Punctuation and the symbols the shift key gives on a US layout.
            {Qt::Key_Equal, K::equals}, {Qt::Key_Plus, K::equals}, {Qt::Key_Minus, K::minus},
            {Qt::Key_Underscore, K::minus}, {Qt::Key_Semicolon, K::semicolon}, {Qt::Key_Colon, K::semicolon},
            {Qt::Key_Apostrophe, K::apostrophe}, {Qt::Key_QuoteDbl, K::apostrophe}, {Qt::Key_Comma, K::comma},
            {Qt::Key_Less, K::comma}, {Qt::Key_Period, K::period}, {Qt::Key_Greater, K::period},
            {Qt::Key_Slash, K::forwardSlash}, {Qt::Key_Question, K::forwardSlash}, {Qt::Key_Backslash, K::backslash},
            {Qt::Key_Bar, K::backslash}, {Qt::Key_QuoteLeft, K::grave}, {Qt::Key_AsciiTilde, K::grave},
            {Qt::Key_BracketLeft, K::leftBracket}, {Qt::Key_BraceLeft, K::leftBracket},
            {Qt::Key_BracketRight, K::rightBracket}, {Qt::Key_BraceRight, K::rightBracket},
            {Qt::Key_ParenRight, K::zero}, {Qt::Key_Exclam, K::one}, {Qt::Key_At, K::two},
            {Qt::Key_NumberSign, K::three}, {Qt::Key_Dollar, K::four}, {Qt::Key_Percent, K::five},
            {Qt::Key_AsciiCircum, K::six}, {Qt::Key_Ampersand, K::seven}, {Qt::Key_Asterisk, K::eight},
            {Qt::Key_ParenLeft, K::nine},
        };
        const std::uint16_t functionKeys[] = {K::f1,  K::f2,  K::f3,  K::f4,  K::f5,  K::f6,  K::f7,
                                              K::f8,  K::f9,  K::f10, K::f11, K::f12, K::f13, K::f14,
                                              K::f15, K::f16, K::f17, K::f18, K::f19, K::f20};
        for (int i = 0; i < 20; ++i) t[Qt::Key_F1 + i] = functionKeys[i];
        const std::uint16_t letters[] = {K::a, K::b, K::c, K::d, K::e, K::f, K::g, K::h, K::i, K::j, K::k, K::l, K::m,
                                         K::n, K::o, K::p, K::q, K::r, K::s, K::t, K::u, K::v, K::w, K::x, K::y, K::z};
        for (int i = 0; i < 26; ++i) t[Qt::Key_A + i] = letters[i];
        const std::uint16_t digits[] = {K::zero, K::one, K::two,   K::three, K::four,
                                        K::five, K::six, K::seven, K::eight, K::nine};
        for (int i = 0; i < 10; ++i) t[Qt::Key_0 + i] = digits[i];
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
        const std::uint16_t digits[] = {K::keypad0, K::keypad1, K::keypad2, K::keypad3, K::keypad4,
                                        K::keypad5, K::keypad6, K::keypad7, K::keypad8, K::keypad9};
        for (int i = 0; i < 10; ++i) t[Qt::Key_0 + i] = digits[i];
        return t;
    }();
    return table;
}

}  // namespace

std::optional<std::uint16_t> KeyCode::fromQtKey(int qtKey, int qtModifiers) {
    if (qtModifiers & Qt::KeypadModifier) {
        const auto& keypad = keypadTable();
        if (auto it = keypad.find(qtKey); it != keypad.end()) return it->second;
    }
    const auto& table = mainTable();
    if (auto it = table.find(qtKey); it != table.end()) return it->second;
    return std::nullopt;
}

bool ModifierFlags::check(const std::vector<ModifierFlags>& equals) const {
    std::vector<std::uint64_t> others{shiftMask, commandMask, controlMask, optionMask};
    for (const auto& wanted : equals) {
        auto it = std::find(others.begin(), others.end(), wanted.rawValue);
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
    return std::any_of(oneOf.begin(), oneOf.end(), [&](ModifierFlags flag) { return check(flag); });
}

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
