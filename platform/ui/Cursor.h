#pragma once

// Mouse cursors: the shapes the application names, set on a widget (hover areas) or pushed over
// the whole application (a drag in progress), and the pointer's position.

#include "platform_ui_export.h"

#include <QCursor>
#include <QPoint>

class QWidget;

namespace platform {

enum class CursorKind {
    arrow,
    pointingHand,
    iBeam,
    openHand,
    closedHand,
    crosshair,
    resizeLeftRight,
    resizeUpDown,
    operationNotAllowed,
    dragCopy,
    busy,
};

class PLATFORM_UI_EXPORT Cursor {
public:
    static QCursor cursor(CursorKind kind);
    // The cursor shown while the pointer is over `widget`.
    static void set(QWidget* widget, CursorKind kind);
    static void unset(QWidget* widget);
    // An application-wide cursor over every widget until the matching pop(); pushes nest.
    static void push(CursorKind kind);
    static void pop();
    // The pointer's position in global coordinates (top-left origin).
    static QPoint location();
};

}  // namespace platform
