/*
 * Reads the panel window's present geometry and the display platform's name, keeping no state
 * between calls.
 */
#include "app/tiles/DragExitFrame.h"

#include "app/uicommon/PanelControl.h"

#include <QGuiApplication>

namespace lumbra {

std::optional<QRect> dragExitFrame() {
    PanelControl* panel = PanelControl::current();
    QWidget* window = panel ? panel->panelWindow() : nullptr;
    if (!window || !window->isVisible()) return std::nullopt;
    // Unlike geometry(), this includes a frame drawn by the window manager.
    return window->frameGeometry();
}

bool dragExitFrameContains(const QRect& frame, QPoint point) {
    // For x 100 and width 1210, 1309 is inside and 1310 outside.
    return point.x() >= frame.x() && point.y() >= frame.y() && point.x() < frame.x() + frame.width() &&
           point.y() < frame.y() + frame.height();
}

bool dragOutHidesWindow() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace lumbra
