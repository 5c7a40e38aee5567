/*
 * Runs one chosen piece of start-up work on a thread that the constructor starts and the
 * destructor joins.
 */
#include "app/shell/StartupPrefetch.h"

#include "app/shell/DockIconController.h"

#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace lumbra {

// The lambda holds its own copy of `work` and calls a static function, so the thread reads no
// member.
StartupPrefetch::StartupPrefetch(Work work) : thread_([work] { run(work); }) {}

StartupPrefetch::~StartupPrefetch() {
    // Destroying a std::thread that is still joinable would terminate the process.
    if (thread_.joinable()) thread_.join();
}

void StartupPrefetch::run(Work work) {
    switch (work) {
        case Work::settings:
            platform::UserDefaults::prepareStandard();
            return;
        case Work::sessionBus:
            // The bus connection belongs to the application object's D-Bus manager.
            if (QCoreApplication::instance()) (void)QDBusConnection::sessionBus().isConnected();
            return;
        case Work::trayImage:
            if (QCoreApplication::instance()) (void)DockIconController::statusItemImage();
            return;
    }
}

}  // namespace lumbra
