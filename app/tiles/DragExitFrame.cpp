#include "app/tiles/DragExitFrame.h"

#include "app/uicommon/PanelControl.h"

#include <QGuiApplication>

namespace lumbra {

QRect dragExitFrame(const QRect& windowFrame, MainWndMode mode) {
    const int height = mode == MainWndMode::large ? 475 : 270;
    return QRect(windowFrame.x(), windowFrame.y(), 1210, height);
}

std::optional<QRect> dragExitFrame(Config& config) {
    PanelControl* panel = PanelControl::current();
    QWidget* window = panel ? panel->panelWindow() : nullptr;
    if (!window || !window->isVisible()) return std::nullopt;
    return dragExitFrame(window->frameGeometry(), config.mainWndMode.value());
}

bool dragExitFrameContains(const QRect& frame, QPoint point) {
    return point.x() >= frame.x() && point.y() >= frame.y() && point.x() < frame.x() + frame.width() &&
           point.y() < frame.y() + frame.height();
}

bool dragOutHidesWindow() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace lumbra
