// Lumbra's process entry.

#include "app/base/LaunchPhases.h"
#include "app/base/Log.h"
#include "app/shell/LumbraApp.h"
#include "app/shell/StartupPrefetch.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/ui/StandardIcons.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Before anything else: the "perf" log tells the libraries' loading apart from the start-up.
    lumbra::LaunchPhases::mark(lumbra::LaunchPhases::Phase::main);
    (void)lumbra::LaunchPhases::processStart();
    int code = 0;
    {
        // The settings file is read while Qt starts, and the session bus connected and the tray
        // icon's image engine loaded while the application object is set up; the objects wait for
        // their threads as they go.
        lumbra::StartupPrefetch settings(lumbra::StartupPrefetch::Work::settings);
        QApplication qtApp(argc, argv);
        lumbra::StartupPrefetch sessionBus(lumbra::StartupPrefetch::Work::sessionBus);
        lumbra::StartupPrefetch trayImage(lumbra::StartupPrefetch::Work::trayImage);
        QApplication::setApplicationName(QStringLiteral("Lumbra"));
        QApplication::setOrganizationDomain(QStringLiteral("qendro.com"));
        QApplication::setDesktopFileName(QStringLiteral("com.qendro.Lumbra"));
        // Before the first widget: Qt's own widgets draw their standard icons from the
        // application's theme, never opening the desktop's icon files on the main thread.
        platform::StandardIcons::install();
        code = lumbra::LumbraApp::run();
    }
    // A library's load that the exit left running (platform/dispatch/ExitQuiesce.h) uses the
    // library's own static objects, which go once main returns: it ends first. Only a hang is
    // left when it does not.
    if (!platform::waitForWorkLeftAtExit(std::chrono::seconds(10))) {
        lumbra::Log::lifecycle().error("Background work still running at exit: ending without the static objects' teardown");
        for (const auto& line : platform::describeWorkStillRunning())
            lumbra::Log::lifecycle().error("Still running at exit: %{public}s", line);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
