/*
 * Turns held modifier keys into drag actions, and the same two key constants into the rows that
 * describe them.
 */
#include "app/tiles/DragOutActions.h"

namespace lumbra {

DragOutActions dragOutActions(Qt::KeyboardModifiers modifiers) {
    constexpr Qt::KeyboardModifiers considered =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The mask drops bits such as the keypad's, and the equality then wants the key alone: Shift
    // with Ctrl offers only a copy.
    if ((modifiers & considered) == dragOutMoveKey) return {Qt::CopyAction | Qt::MoveAction, Qt::MoveAction};
    return {Qt::CopyAction, Qt::CopyAction};
}

// A bit test, not an equality, so Ctrl with Shift still copies.
bool folderDropCopies(Qt::KeyboardModifiers modifiers) { return modifiers & folderDropCopyKey; }

std::string_view keyCapText(Qt::KeyboardModifier key) {
    switch (key) {
        case Qt::ShiftModifier: return "shift";
        case Qt::ControlModifier: return "ctrl";
        case Qt::AltModifier: return "alt";
        case Qt::MetaModifier: return "super";
        default: return "";
    }
}

const std::vector<DragKeyRow>& dragKeyRows() {
    static const std::vector<DragKeyRow> rows{
        {dragOutMoveKey, keyCapText(dragOutMoveKey), "settings_shortcuts_hold_to_move"},
        {folderDropCopyKey, keyCapText(folderDropCopyKey), "settings_shortcuts_hold_to_copy"},
    };
    return rows;
}

}  // namespace lumbra
