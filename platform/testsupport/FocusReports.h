#pragma once

// What the desktop tells the application about the keyboard focus, for tests on the offscreen
// platform, which never moves the focus by itself:
//
//   platform::test::xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB);  // a window manager's move
//   platform::test::platformReportsState(Qt::ApplicationInactive);          // Qt's conclusion
//
// xServerSendsFocus hands a focus event, as the X server sends it to one of the application's
// windows, to the native event filters, the way Qt's X11 back end hands them every event before
// reading it itself. platformReportsState is Qt's report that the application's windows gained or
// lost the focus. Header only (a test that uses it includes the xcb headers, nothing to link).

#include <QAbstractEventDispatcher>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>

namespace platform::test {

inline void xServerSendsFocus(std::uint8_t type, std::uint8_t mode, std::uint8_t detail = XCB_NOTIFY_DETAIL_NONLINEAR) {
    xcb_focus_in_event_t event{};  // a focus-out has the same layout
    event.response_type = type;
    event.detail = detail;
    event.mode = mode;
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

inline void platformReportsState(Qt::ApplicationState state) { Q_EMIT qGuiApp->applicationStateChanged(state); }

}  // namespace platform::test
