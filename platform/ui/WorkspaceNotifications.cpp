#include "platform/ui/WorkspaceNotifications.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DesktopSwitchListener.h"
#include "platform/ui/X11Support.h"

#include <QGuiApplication>
#include <QThread>

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> watchStarted{false};

// Main thread only. The listener lives as long as the process, like the centre it posts on.
void startWatching(NotificationCenter& center) {
    if (watchStarted.exchange(true)) return;
    if (!x11::isX11()) return;
    static DesktopSwitchListener* listener = new DesktopSwitchListener(center);
    (void)listener;
}

}  // namespace

NotificationCenter& WorkspaceNotifications::notificationCenter() {
    static NotificationCenter* center = new NotificationCenter;
    if (!watchStarted.load() && qGuiApp) {
        if (QThread::currentThread() == qGuiApp->thread())
            startWatching(*center);
        else
            DispatchQueue::main()->async([] { startWatching(*center); });
    }
    return *center;
}

}  // namespace platform
