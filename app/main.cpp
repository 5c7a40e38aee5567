// Lumbra's process entry.

#include "app/base/LaunchPhases.h"
#include "app/shell/LumbraApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before anything else: the "perf" log tells the libraries' loading apart from the start-up.
    lumbra::LaunchPhases::mark(lumbra::LaunchPhases::Phase::main);
    (void)lumbra::LaunchPhases::processStart();
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumbra"));
    QApplication::setOrganizationDomain(QStringLiteral("qendro.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.qendro.Lumbra"));
    return lumbra::LumbraApp::run();
}
