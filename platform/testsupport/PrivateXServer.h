#pragma once

// An X server of the test's own (Xvfb), for tests that talk to a real X server beside the
// offscreen platform: the server picks a free display number itself and reports it once it is
// ready (-displayfd). The server does not reset when its last client goes (-noreset): a test that
// drops one client and connects the next would otherwise find the server closed meanwhile.
//
//   platform::test::PrivateXServer x;
//   if (x.display().isEmpty()) GTEST_SKIP() << x.whyNot().toStdString();
//   xcb_connection_t* c = xcb_connect(x.display().constData(), nullptr);
//
// The server ends with the object: disconnect the test's clients first. XClient is one such
// client, with the root window of its screen and atoms by name. Header only (a test that uses
// XClient links xcb).

#include "platform/testsupport/WaitScale.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform::test {

class PrivateXServer {
public:
    PrivateXServer() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) {
            whyNot_ = "Xvfb is not installed";
            return;
        }
        server_.start(xvfb, {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!server_.waitForStarted(scaledMs(10000))) {
            whyNot_ = "Xvfb did not start";
            return;
        }
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(scaledMs(10000))) number += server_.readAllStandardOutput();
        if (!number.contains('\n')) {
            whyNot_ = "Xvfb gave no display number";
            return;
        }
        display_ = ":" + number.trimmed();
    }
    ~PrivateXServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        server_.waitForFinished(scaledMs(5000));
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

// A connection to an X server; `root` stays none when it could not be made.
class XClient {
public:
    explicit XClient(const QByteArray& display) {
        int screen = 0;
        c = xcb_connect(display.constData(), &screen);
        if (xcb_connection_has_error(c)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
        if (it.rem) root = it.data->root;
    }
    ~XClient() { xcb_disconnect(c); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    // A round trip: the server has handled every request this client sent before it.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

}  // namespace platform::test
