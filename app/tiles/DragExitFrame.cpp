#include "app/tiles/DragExitFrame.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/LBPanel.h"

#include <QGuiApplication>

namespace lumbra {

QRect dragExitFrame(const QRect& windowFrame, MainWndMode mode) {
    const int height = mode == MainWndMode::large ? 475 : 270;
    return QRect(windowFrame.x(), windowFrame.y(), 1210, height);
}

std::optional<QRect> dragExitFrame(Config& config) {
    AppDelegate* delegate = sharedAppDelegate();
    if (!delegate || !delegate->mainWnd || !delegate->mainWnd->isVisible()) return std::nullopt;
    return dragExitFrame(delegate->mainWnd->frameGeometry(), config.mainWndMode.value());
}

bool dragExitFrameContains(const QRect& frame, QPoint point) {
    return point.x() >= frame.x() && point.y() >= frame.y() && point.x() < frame.x() + frame.width() &&
           point.y() < frame.y() + frame.height();
}

bool dragOutHidesWindow() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace lumbra
