// Lumbra's process entry.

#include "app/base/LaunchPhases.h"
#include "app/shell/LumbraApp.h"
#include "app/shell/StartupPrefetch.h"
#include "platform/ui/StandardIcons.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before anything else: the "perf" log tells the libraries' loading apart from the start-up.
    lumbra::LaunchPhases::mark(lumbra::LaunchPhases::Phase::main);
    (void)lumbra::LaunchPhases::processStart();
    // The settings file is read while Qt starts, and the session bus connected and the tray icon's
    // image engine loaded while the application object is set up; the objects wait for their
    // threads when main returns.
    lumbra::StartupPrefetch settings(lumbra::StartupPrefetch::Work::settings);
    QApplication qtApp(argc, argv);
    lumbra::StartupPrefetch sessionBus(lumbra::StartupPrefetch::Work::sessionBus);
    lumbra::StartupPrefetch trayImage(lumbra::StartupPrefetch::Work::trayImage);
    QApplication::setApplicationName(QStringLiteral("Lumbra"));
    QApplication::setOrganizationDomain(QStringLiteral("qendro.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.qendro.Lumbra"));
    // Before the first widget: Qt's own widgets draw their standard icons from the application's
    // theme, never opening the desktop's icon files on the main thread.
    platform::StandardIcons::install();
    return lumbra::LumbraApp::run();
}
