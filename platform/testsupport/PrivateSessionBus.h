#pragma once

// A private D-Bus session bus for tests that play a desktop service (a portal) on a bus: a
// dbus-daemon with a configuration of its own and no service folders, so nothing on this machine
// can be started on it in the fake's place.
//
//   platform::test::PrivateSessionBus bus;
//   if (bus.address().isEmpty()) GTEST_SKIP() << bus.whyNot().toStdString();
//   auto client = QDBusConnection::connectToBus(bus.address(), "my-test-client");
//
// The daemon ends with the object: disconnect the test's connections first. Header only, so test
// executables that use it link QtDBus themselves and the others need not.

#include "platform/testsupport/WaitScale.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace platform::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) { fail("dbus-daemon is not installed"); return; }
        if (!dir_.isValid()) { fail("no temporary folder for the bus"); return; }
        QFile config(dir_.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) { fail("cannot write the bus configuration"); return; }
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     dir_.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                     "</policy></busconfig>\n");
        config.close();
        daemon_.start(daemon, {"--config-file=" + config.fileName(), "--print-address", "--nofork"});
        if (!daemon_.waitForStarted(scaledMs(10000))) { fail("dbus-daemon did not start"); return; }
        QByteArray line;
        while (!line.contains('\n') && daemon_.waitForReadyRead(scaledMs(10000))) line += daemon_.readAllStandardOutput();
        if (!line.contains('\n')) { fail("dbus-daemon gave no address"); return; }
        address_ = QString::fromUtf8(line.trimmed());
    }

    ~PrivateSessionBus() {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(scaledMs(5000));
        }
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The bus's address; empty when it could not be started.
    const QString& address() const { return address_; }
    // Why there is no bus.
    const QString& whyNot() const { return whyNot_; }

private:
    void fail(const char* why) { whyNot_ = QString::fromUtf8(why); }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString whyNot_;
};

}  // namespace platform::test
