// The window manager's interactive move as the application asks for it on X11, against an X server
// of the test's own where a second client plays the window manager: it announces the move (or not,
// or only with a list a manager that ended left behind) and receives what is sent to the root window.

#include "platform/ui/WindowMove.h"

#include "platform/testsupport/PrivateXServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Request = std::array<std::uint32_t, 5>;  // x, y, direction, button, source

using platform::test::XClient;

// A window of the client's, not mapped.
xcb_window_t newWindow(XClient& x) {
    const xcb_window_t w = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, w, x.root, 10, 10, 100, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
}

class WindowMoveX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.display().isEmpty()) GTEST_SKIP() << server_.whyNot().toStdString();
        app_ = std::make_unique<XClient>(server_.display());
        manager_ = std::make_unique<XClient>(server_.display());
        ASSERT_NE(app_->root, XCB_WINDOW_NONE);
        ASSERT_NE(manager_->root, XCB_WINDOW_NONE);
        // The window manager's hold on the root window: requests sent there come to it.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(manager_->c, manager_->root, XCB_CW_EVENT_MASK, &mask);
        window_ = newWindow(*app_);
        app_->sync();
    }
    void TearDown() override {
        app_.reset();
        manager_.reset();
    }

    // What the window manager says of itself on the root window, the way EWMH has it.
    void announce(bool checkWindow, bool checkNamesItself, bool moves) {
        XClient& m = *manager_;
        const xcb_atom_t check = m.atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_atom_t supported = m.atom("_NET_SUPPORTED");
        xcb_delete_property(m.c, m.root, check);
        const std::vector<xcb_atom_t> list = moves ? std::vector<xcb_atom_t>{m.atom("_NET_WM_STATE"), m.atom("_NET_WM_MOVERESIZE")}
                                                   : std::vector<xcb_atom_t>{m.atom("_NET_WM_STATE")};
        xcb_change_property(m.c, XCB_PROP_MODE_REPLACE, m.root, supported, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        if (checkWindow) {
            const xcb_window_t w = newWindow(m);
            xcb_change_property(m.c, XCB_PROP_MODE_REPLACE, m.root, check, XCB_ATOM_WINDOW, 32, 1, &w);
            if (checkNamesItself) xcb_change_property(m.c, XCB_PROP_MODE_REPLACE, w, check, XCB_ATOM_WINDOW, 32, 1, &w);
        }
        m.sync();
    }
    // The move requests about the application's window that reached the window manager.
    std::vector<Request> received() {
        app_->sync();
        manager_->sync();
        const xcb_atom_t moveResize = manager_->atom("_NET_WM_MOVERESIZE");
        std::vector<Request> out;
        while (xcb_generic_event_t* event = xcb_poll_for_event(manager_->c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == moveResize && message->window == window_ && message->format == 32) {
                    const auto& d = message->data.data32;
                    out.push_back({d[0], d[1], d[2], d[3], d[4]});
                }
            }
            std::free(event);
        }
        return out;
    }

    platform::test::PrivateXServer server_;
    std::unique_ptr<XClient> app_, manager_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// The request names the point the caller gives, so the manager moves the window from where the
// caller has put it (Qt's own request starts from the window's geometry as Qt last set it and the
// pointer's last position in it, off by a move made just before). Nothing is asked of a manager
// that does not run or does not announce moves: the caller then moves the window itself.
TEST_F(WindowMoveX11, TheMoveIsAskedOfARunningManagerThatAnnouncesItFromThePointGiven) {
    struct Case {
        const char* what;
        bool checkWindow, checkNamesItself, moves;
        bool asked;
    } cases[] = {
        {"the list of a manager that ended", false, false, true, false},
        {"a check window that does not name itself", true, false, true, false},
        {"a running manager without interactive moves", true, true, false, false},
        {"a running manager that moves windows", true, true, true, true},
    };
    EXPECT_FALSE(platform::beginX11WindowMove(app_->c, window_, QPoint(120, 80))) << "no window manager";
    EXPECT_TRUE(received().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        announce(c.checkWindow, c.checkNamesItself, c.moves);
        EXPECT_EQ(platform::beginX11WindowMove(app_->c, window_, QPoint(120, 80)), c.asked);
        const std::vector<Request> move = {{120, 80, 8, 1, 1}};  // move with button 1, asked by an application
        EXPECT_EQ(received(), c.asked ? move : std::vector<Request>{});
    }
    platform::cancelX11WindowMove(app_->c, window_);
    EXPECT_EQ(received(), (std::vector<Request>{{0, 0, 11, 0, 1}}));
}

}  // namespace
