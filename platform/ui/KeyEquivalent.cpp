/*
 * Translates modifier flags between the application's terms and Qt's, and turns a menu item's key
 * equivalent into a Qt shortcut. The two modifier functions mirror each other, so a pair changed
 * in one has to change in the other for a round trip to keep its value. toKeySequence takes its
 * modifiers through qtModifiers.
 */
#include "platform/ui/KeyEquivalent.h"

namespace platform {

KeyModifiers keyModifiers(Qt::KeyboardModifiers modifiers) {
    KeyModifiers result;
    if (modifiers & Qt::ControlModifier) result |= KeyModifier::command;
    if (modifiers & Qt::ShiftModifier) result |= KeyModifier::shift;
    if (modifiers & Qt::AltModifier) result |= KeyModifier::option;
    if (modifiers & Qt::MetaModifier) result |= KeyModifier::control;
    return result;
}

Qt::KeyboardModifiers qtModifiers(KeyModifiers modifiers) {
    Qt::KeyboardModifiers result;
    if (modifiers & KeyModifier::command) result |= Qt::ControlModifier;
    if (modifiers & KeyModifier::shift) result |= Qt::ShiftModifier;
    if (modifiers & KeyModifier::option) result |= Qt::AltModifier;
    if (modifiers & KeyModifier::control) result |= Qt::MetaModifier;
    return result;
}

QKeySequence KeyEquivalent::toKeySequence() const {
    if (key.isEmpty()) return {};
    int qtKey = 0;
    const QChar c = key.at(0);
    switch (c.unicode()) {
    case '\r':
    case '\n': qtKey = Qt::Key_Return; break;
    case 0x08:
    case 0x7f: qtKey = Qt::Key_Backspace; break;
    case 0x1b: qtKey = Qt::Key_Escape; break;
    case '\t': qtKey = Qt::Key_Tab; break;
    case ' ': qtKey = Qt::Key_Space; break;
    default:
        // Two or more UTF-16 units give no shortcut here, whereas the cases above look at the
        // first unit alone.
        if (key.size() != 1) return {};
        // Qt names printable keys by their upper-case code point (Key_A is 'A', Key_Comma is ',').
        qtKey = c.toUpper().unicode();
        break;
    }
    // A copy, so the stored modifiers stay as declared when Shift is added below.
    KeyModifiers mods = modifiers;
    // An upper-case letter as key equivalent means the letter with Shift, as menus declare it.
    if (c.isLetter() && c.isUpper()) mods |= KeyModifier::shift;
    return QKeySequence(QKeyCombination(qtModifiers(mods), static_cast<Qt::Key>(qtKey)));
}

}  // namespace platform
