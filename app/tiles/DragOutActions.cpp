#include "app/tiles/DragOutActions.h"

namespace lumbra {

DragOutActions dragOutActions(Qt::KeyboardModifiers modifiers) {
    constexpr Qt::KeyboardModifiers considered =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((modifiers & considered) == Qt::ShiftModifier) return {Qt::CopyAction | Qt::MoveAction, Qt::MoveAction};
    return {Qt::CopyAction, Qt::CopyAction};
}

}  // namespace lumbra
