#pragma once

// Keyboard modifiers in the application's own terms and the key equivalents of menu items.
//
// In-app shortcuts map Command to Ctrl (the Qt convention on Linux), Control to the Meta (Super)
// key, Option to Alt. Key equivalents keep the one-character form menus are declared with:
// "," with Command is Ctrl+Comma, "\r" is Return, "\x08" and "\x7f" are Backspace, and an upper-case
// letter adds Shift ("R" with Command is Ctrl+Shift+R).

#include "platform_ui_export.h"

#include <QFlags>
#include <QKeySequence>
#include <QString>

namespace platform {

enum class KeyModifier : unsigned {
    command = 1u << 0,
    shift = 1u << 1,
    option = 1u << 2,
    control = 1u << 3,
};
Q_DECLARE_FLAGS(KeyModifiers, KeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyModifiers)

// The modifiers of a Qt event in the application's terms (Ctrl reads as Command).
PLATFORM_UI_EXPORT KeyModifiers keyModifiers(Qt::KeyboardModifiers modifiers);
PLATFORM_UI_EXPORT Qt::KeyboardModifiers qtModifiers(KeyModifiers modifiers);

struct PLATFORM_UI_EXPORT KeyEquivalent {
    QString key;  // one character, or empty for none
    KeyModifiers modifiers = KeyModifier::command;

    bool isEmpty() const { return key.isEmpty(); }
    // The Qt shortcut; empty for an empty key equivalent or a key Qt cannot name.
    QKeySequence toKeySequence() const;
    bool operator==(const KeyEquivalent&) const = default;
};

}  // namespace platform
