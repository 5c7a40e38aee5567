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
// Threads: any. Cost: none.

#include <Qt>

namespace lumbra {

struct DragOutActions {
    Qt::DropActions offered;
    Qt::DropAction preferred;
    friend bool operator==(const DragOutActions&, const DragOutActions&) = default;
};

DragOutActions dragOutActions(Qt::KeyboardModifiers modifiers);

}  // namespace lumbra
