#pragma once

// An X server of the test's own (Xvfb), for tests that talk to a real X server beside the
// offscreen platform: the server picks a free display number itself and reports it once it is
// ready (-displayfd).
//
//   platform::test::PrivateXServer x;
//   if (x.display().isEmpty()) GTEST_SKIP() << x.whyNot().toStdString();
//   xcb_connection_t* c = xcb_connect(x.display().constData(), nullptr);
//
// The server ends with the object: disconnect the test's clients first. Header only.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace platform::test {

class PrivateXServer {
public:
    PrivateXServer() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) {
            whyNot_ = "Xvfb is not installed";
            return;
        }
        server_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!server_.waitForStarted(10000)) {
            whyNot_ = "Xvfb did not start";
            return;
        }
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000)) number += server_.readAllStandardOutput();
        if (!number.contains('\n')) {
            whyNot_ = "Xvfb gave no display number";
            return;
        }
        display_ = ":" + number.trimmed();
    }
    ~PrivateXServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        server_.waitForFinished(5000);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N" once the server is ready, else empty.
    const QByteArray& display() const { return display_; }
    const QString& whyNot() const { return whyNot_; }

private:
    QProcess server_;
    QByteArray display_;
    QString whyNot_;
};

}  // namespace platform::test
