// Lumbra's process entry.

#include "app/shell/LumbraApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumbra"));
    QApplication::setOrganizationDomain(QStringLiteral("qendro.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.qendro.Lumbra"));
    return lumbra::LumbraApp::run();
}
