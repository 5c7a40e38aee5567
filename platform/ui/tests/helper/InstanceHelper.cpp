// A second process for the single-instance tests.
//   InstanceHelper launch <name>        behaves like a second launch: prints the role it got
//   InstanceHelper raw <path> <bytes>   connects to the socket at <path> and writes <bytes> as given

#include "platform/ui/SingleInstance.h"
#include "platform/testsupport/WaitScale.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("launch")) {
        platform::SingleInstance instance(args[2]);
        switch (instance.start()) {
        case platform::SingleInstance::Role::primary: std::puts("primary"); break;
        case platform::SingleInstance::Role::secondary: std::puts("secondary"); break;
        case platform::SingleInstance::Role::unavailable: std::puts("unavailable"); break;
        }
        return 0;
    }
    if (args.size() >= 4 && args[1] == QLatin1String("raw")) {
        QLocalSocket socket;
        socket.connectToServer(args[2]);
        if (!socket.waitForConnected(platform::test::scaledMs(2000))) return 2;
        socket.write(args[3].toUtf8());
        socket.waitForBytesWritten(platform::test::scaledMs(2000));
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(platform::test::scaledMs(2000));
        return 0;
    }
    std::fputs("usage: InstanceHelper launch <name> | raw <path> <bytes>\n", stderr);
    return 1;
}
