#pragma once

// What a drag of files out of Lumbra (grid tiles or a path-bar crumb) offers its target, decided
// once from the modifiers held when the drag starts:
//
//   | held at the start          | offered      | preferred |
//   |----------------------------|--------------|-----------|
//   | Shift alone                | Copy | Move  | Move      |
//   | anything else, or nothing  | Copy         | Copy      |
//
// Qt fixes the offered set for the whole drag, and an XDND target may take any action offered
// (file managers take a move on the same file system whenever it is offered), so only the set
// keeps a plain drag from taking the file out of its folder. Lumbra never removes a source itself
// after a drag ends in a move: the target moved it.
//
// Files dropped onto a folder tile are moved into the folder, or copied when Ctrl is held as they
// are dropped (Shift changes nothing there).
//
// The keys are named once, here: the drag out, the drop and the Shortcuts page that tells a person
// which key does what all read them (dragKeyRows), so the page cannot name another key than the one
// the drag obeys.
//
// Threads: any. Cost: none.

#include <Qt>

#include <string_view>
#include <vector>

namespace lumbra {

// Held alone when a drag out starts: the target may move the file.
inline constexpr Qt::KeyboardModifier dragOutMoveKey = Qt::ShiftModifier;
// Held when files are dropped onto a folder tile: they are copied, not moved.
inline constexpr Qt::KeyboardModifier folderDropCopyKey = Qt::ControlModifier;

struct DragOutActions {
    Qt::DropActions offered;
    Qt::DropAction preferred;
    friend bool operator==(const DragOutActions&, const DragOutActions&) = default;
};

DragOutActions dragOutActions(Qt::KeyboardModifiers modifiers);

// Whether files dropped onto a folder tile with these modifiers held are copied (else moved).
bool folderDropCopies(Qt::KeyboardModifiers modifiers);

// A key a drag obeys as the Shortcuts page names it: the key, the text on its key cap and the
// localisation key of what holding it does.
struct DragKeyRow {
    Qt::KeyboardModifier key;
    std::string_view capText;
    std::string_view labelKey;
};
// Shift for the drag out ("settings_shortcuts_hold_to_move"), then Ctrl for the drop onto a folder
// tile ("settings_shortcuts_hold_to_copy").
const std::vector<DragKeyRow>& dragKeyRows();
// The text of a modifier's key cap ("shift", "ctrl", "alt", "super"); "" for anything else.
std::string_view keyCapText(Qt::KeyboardModifier key);

}  // namespace lumbra
