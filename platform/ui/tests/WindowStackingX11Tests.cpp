// The windows the application opens over its floating panel, on an X server of the test's own: on
// which desktops they are, and which window they are transient for. A second process shows the
// windows as the application does (on X11; this process runs offscreen), and the test plays a
// window manager that follows Mutter where it matters here: a window transient for a window it
// manages goes on that window's desktop, whatever desktop it asked for; the manager shows a window
// it manages once it is idle, and a request to move a window it has not shown yet changes nothing;
// after that, a request moves it. A second manager follows xfwm4 where the keyboard and the
// transient parents matter.

#include "platform/testsupport/PrivateXServer.h"
#include "platform/testsupport/WaitScale.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <set>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::test::XClient;

constexpr std::uint32_t everyDesktop = 0xFFFFFFFFu;

// The window manager: it maps the windows it is asked to once it is idle, keeps each on a desktop
// (written to the window's _NET_WM_DESKTOP), and moves a shown window to another desktop when the
// window asks for it.
class DesktopKeepingManager {
public:
    explicit DesktopKeepingManager(const QByteArray& display) : x_(display) {}

    // Takes the display's windows over; false when another client already manages them.
    bool start() {
        if (x_.root == XCB_WINDOW_NONE) return false;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const auto cookie = xcb_change_window_attributes_checked(x_.c, x_.root, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* error = xcb_request_check(x_.c, cookie)) {
            std::free(error);
            return false;
        }
        setCardinal(x_.root, "_NET_NUMBER_OF_DESKTOPS", 2);
        setCardinal(x_.root, "_NET_CURRENT_DESKTOP", 0);
        const std::vector<xcb_atom_t> supported = {x_.atom("_NET_WM_DESKTOP"), x_.atom("_NET_WM_STATE"),
                                                   x_.atom("_NET_WM_STATE_STICKY"), x_.atom("_NET_WM_STATE_ABOVE"),
                                                   x_.atom("_NET_NUMBER_OF_DESKTOPS"), x_.atom("_NET_CURRENT_DESKTOP")};
        xcb_change_property(x_.c, XCB_PROP_MODE_REPLACE, x_.root, x_.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(supported.size()), supported.data());
        x_.sync();
        return true;
    }

    // Handles what comes until `done` holds; false when it does not within ten seconds (scaled).
    bool serveUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + platform::test::scaled(std::chrono::seconds(10));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || xcb_connection_has_error(x_.c)) return false;
            pollfd fd{xcb_get_file_descriptor(x_.c), POLLIN, 0};
            // Idle: nothing came for a while.
            if (::poll(&fd, 1, 50) == 0) showManaged();
            while (xcb_generic_event_t* event = xcb_poll_for_event(x_.c)) {
                handle(event);
                std::free(event);
            }
        }
        return true;
    }

    // The managed window with the title, or none.
    xcb_window_t windowTitled(const std::string& title) const {
        for (const auto& [window, managed] : windows_)
            if (managed.title == title) return window;
        return XCB_WINDOW_NONE;
    }
    // The desktop the manager keeps the window so titled on, once it has shown it.
    std::optional<std::uint32_t> desktopOf(const std::string& title) const {
        for (const auto& [window, managed] : windows_)
            if (managed.title == title && managed.shown) return managed.desktop;
        return std::nullopt;
    }
    xcb_window_t transientFor(xcb_window_t w) {
        const std::vector<std::uint8_t> value = property(w, XCB_ATOM_WM_TRANSIENT_FOR);
        return value.size() == 4 ? *reinterpret_cast<const xcb_window_t*>(value.data()) : xcb_window_t(XCB_WINDOW_NONE);
    }

private:
    struct Managed {
        std::string title;
        std::uint32_t desktop = 0;
        bool shown = false;
    };

    void handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST: manage(reinterpret_cast<xcb_map_request_event_t*>(event)->window); break;
        // Withdrawn: managed again when it is mapped again.
        case XCB_UNMAP_NOTIFY: windows_.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window); break;
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            const auto it = windows_.find(message->window);
            if (message->type == x_.atom("_NET_WM_DESKTOP") && message->format == 32 && it != windows_.end() &&
                it->second.shown) {
                it->second.desktop = message->data.data32[0];
                setCardinal(message->window, "_NET_WM_DESKTOP", it->second.desktop);
            }
            break;
        }
        default: break;
        }
    }

    void manage(xcb_window_t w) {
        std::uint32_t desktop = cardinal(w, "_NET_WM_DESKTOP").value_or(0);
        const auto parent = windows_.find(transientFor(w));
        if (parent != windows_.end()) desktop = parent->second.desktop;
        const std::vector<std::uint8_t> name = property(w, x_.atom("_NET_WM_NAME"));
        windows_[w] = Managed{std::string(name.begin(), name.end()), desktop};
        setCardinal(w, "_NET_WM_DESKTOP", desktop);
    }
    void showManaged() {
        for (auto& [window, managed] : windows_) {
            if (managed.shown) continue;
            managed.shown = true;
            // What the window wrote itself meanwhile does not count.
            setCardinal(window, "_NET_WM_DESKTOP", managed.desktop);
            xcb_map_window(x_.c, window);
        }
        xcb_flush(x_.c);
    }

    std::vector<std::uint8_t> property(xcb_window_t w, xcb_atom_t name) {
        std::vector<std::uint8_t> value;
        auto cookie = xcb_get_property(x_.c, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(x_.c, cookie, nullptr)) {
            const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
            value.assign(data, data + xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return value;
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t w, const char* name) {
        const std::vector<std::uint8_t> value = property(w, x_.atom(name));
        if (value.size() != 4) return std::nullopt;
        return *reinterpret_cast<const std::uint32_t*>(value.data());
    }
    void setCardinal(xcb_window_t w, const char* name, std::uint32_t value) {
        xcb_change_property(x_.c, XCB_PROP_MODE_REPLACE, w, x_.atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(x_.c);
    }

    XClient x_;
    std::map<xcb_window_t, Managed> windows_;
};

// Takes the display's windows over (the root's substructure redirect); false when another client
// still manages them after five seconds (scaled): a manager that has just disconnected is gone once
// the server has seen it go.
bool takeWindowsOver(XClient& x) {
    if (x.root == XCB_WINDOW_NONE) return false;
    const auto deadline = std::chrono::steady_clock::now() + platform::test::scaled(std::chrono::seconds(5));
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (;;) {
        const auto cookie = xcb_change_window_attributes_checked(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
        xcb_generic_error_t* error = xcb_request_check(x.c, cookie);
        if (!error) return true;
        std::free(error);
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd fd{xcb_get_file_descriptor(x.c), 0, 0};
        ::poll(&fd, 1, 10);
    }
}

// Hands what comes to `handle` until `done` holds; false when it does not within ten seconds (scaled).
bool serveEvents(XClient& x, const std::function<void(xcb_generic_event_t*)>& handle,
                 const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + platform::test::scaled(std::chrono::seconds(10));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline || xcb_connection_has_error(x.c)) return false;
        pollfd fd{xcb_get_file_descriptor(x.c), POLLIN, 0};
        ::poll(&fd, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
            handle(event);
            std::free(event);
        }
    }
    return true;
}

// A window manager that follows xfwm4 where it matters here: it stacks a window by the transient
// parent the window had when it asked to be mapped, and follows no later change; it gives the
// keyboard to each window it maps; asked by an application to activate a window, it does nothing
// (focus-stealing prevention); and when the window with the keyboard goes away, it gives the
// keyboard to the last window of another application (its own "other" window here).
class FocusPassingManager {
public:
    explicit FocusPassingManager(const QByteArray& display) : x_(display) {}

    bool start() {
        if (!takeWindowsOver(x_)) return false;
        const std::vector<xcb_atom_t> supported = {x_.atom("_NET_ACTIVE_WINDOW"), x_.atom("_NET_WM_STATE"),
                                                   x_.atom("_NET_WM_STATE_ABOVE")};
        xcb_change_property(x_.c, XCB_PROP_MODE_REPLACE, x_.root, x_.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(supported.size()), supported.data());
        // Another application's window, mapped before any of the application's.
        other_ = xcb_generate_id(x_.c);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.c)).data;
        xcb_create_window(x_.c, XCB_COPY_FROM_PARENT, other_, x_.root, 0, 300, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(x_.c, other_);
        x_.sync();
        return true;
    }

    bool serveUntil(const std::function<bool()>& done) {
        return serveEvents(x_, [this](xcb_generic_event_t* event) { handle(event); }, done);
    }

    // How often the keyboard went to the other application as a window went away.
    int passes() const { return passes_; }
    // The mapped window with the title, or none.
    xcb_window_t windowTitled(const std::string& title) {
        for (const xcb_window_t w : mapped_)
            if (titleOf(w) == title) return w;
        return XCB_WINDOW_NONE;
    }
    // The window WM_TRANSIENT_FOR named when the window asked to be mapped (none: it named none).
    xcb_window_t transientAtMap(xcb_window_t w) const {
        const auto it = transientAtMap_.find(w);
        return it == transientAtMap_.end() ? xcb_window_t(XCB_WINDOW_NONE) : it->second;
    }
    // The window WM_TRANSIENT_FOR names now (none: it names none).
    xcb_window_t transientNow(xcb_window_t w) const {
        const auto it = transient_.find(w);
        return it == transient_.end() ? xcb_window_t(XCB_WINDOW_NONE) : it->second;
    }
    xcb_window_t focus() {
        auto* reply = xcb_get_input_focus_reply(x_.c, xcb_get_input_focus(x_.c), nullptr);
        const xcb_window_t w = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return w;
    }
    // Closes a window as its close button does (WM_DELETE_WINDOW).
    void close(xcb_window_t w) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = x_.atom("WM_PROTOCOLS");
        message.data.data32[0] = x_.atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x_.c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(x_.c);
    }

private:
    void handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            // Follows the window's properties from the start, as a manager that reads them at the map
            // sees them then. The window's owner does not wait for the manager: it may have written
            // the property (and asked for the map) before the manager follows its changes, so the
            // manager reads what it holds once it follows them.
            const xcb_window_t w = reinterpret_cast<xcb_create_notify_event_t*>(event)->window;
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(x_.c, w, XCB_CW_EVENT_MASK, &mask);
            transient_[w] = readTransient(w);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->atom != XCB_ATOM_WM_TRANSIENT_FOR) break;
            transient_[notify->window] =
                notify->state == XCB_PROPERTY_DELETE ? xcb_window_t(XCB_WINDOW_NONE) : readTransient(notify->window);
            break;
        }
        case XCB_MAP_REQUEST: {
            const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            transientAtMap_[w] = transient_.count(w) ? transient_[w] : xcb_window_t(XCB_WINDOW_NONE);
            xcb_map_window(x_.c, w);
            xcb_set_input_focus(x_.c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
            mapped_.insert(w);
            xcb_flush(x_.c);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const xcb_window_t w = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            if (!mapped_.erase(w)) break;
            // The keyboard went with the window (back to the root): the manager picks the next one.
            if (!mapped_.count(focus())) {
                ++passes_;
                xcb_set_input_focus(x_.c, XCB_INPUT_FOCUS_PARENT, other_, XCB_CURRENT_TIME);
                xcb_flush(x_.c);
            }
            break;
        }
        default: break;
        }
    }

    xcb_window_t readTransient(xcb_window_t w) {
        auto cookie = xcb_get_property(x_.c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
        xcb_window_t value = XCB_WINDOW_NONE;
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(x_.c, cookie, nullptr)) {
            if (xcb_get_property_value_length(reply) == 4) value = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
            std::free(reply);
        }
        return value;
    }
    std::string titleOf(xcb_window_t w) {
        auto cookie = xcb_get_property(x_.c, 0, w, x_.atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        std::string title;
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(x_.c, cookie, nullptr)) {
            const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
            title.assign(data, data + xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return title;
    }

    XClient x_;
    xcb_window_t other_ = XCB_WINDOW_NONE;
    int passes_ = 0;
    std::set<xcb_window_t> mapped_;
    std::map<xcb_window_t, xcb_window_t> transient_, transientAtMap_;
};

// A window manager that follows KWin where it matters here: the first time it is asked to map a
// window it keeps it out of sight instead (WM_STATE Iconic, _NET_WM_STATE_HIDDEN, not mapped), as KWin
// keeps a utility window while the application's active window is not related to it; a window
// withdrawn and mapped again it shows.
//
// Given `hiddenLeftOver`, it shows the window at once but leaves _NET_WM_STATE_HIDDEN in its state,
// as the property reads after Qt has added its own states to what it had read of it while the manager
// took HIDDEN away.
class OutOfSightManager {
public:
    explicit OutOfSightManager(const QByteArray& display, bool hiddenLeftOver = false)
        : x_(display), hiddenLeftOver_(hiddenLeftOver) {}

    bool start() { return takeWindowsOver(x_); }
    bool serveUntil(const std::function<bool()>& done) {
        return serveEvents(x_, [this](xcb_generic_event_t* event) { handle(event); }, done);
    }

    enum class State { none, outOfSight, shown };
    State state() const { return state_; }
    int maps() const { return maps_; }

private:
    void handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST: {
            const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            window_ = w;
            const bool first = maps_++ == 0 && !hiddenLeftOver_;
            const std::uint32_t wmState[] = {first ? 3u : 1u, XCB_WINDOW_NONE};  // Iconic, else Normal
            const xcb_atom_t type = x_.atom("WM_STATE");
            xcb_change_property(x_.c, XCB_PROP_MODE_REPLACE, w, type, type, 32, 2, wmState);
            const xcb_atom_t hidden = x_.atom("_NET_WM_STATE_HIDDEN");
            xcb_change_property(x_.c, XCB_PROP_MODE_REPLACE, w, x_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                                first || hiddenLeftOver_ ? 1 : 0, &hidden);
            if (!first) xcb_map_window(x_.c, w);
            state_ = first ? State::outOfSight : State::shown;
            xcb_flush(x_.c);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            // Withdrawn by its client (a real unmap of a shown window, or the client's synthetic one).
            const xcb_window_t w = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            if (w != window_ || state_ == State::none) break;
            xcb_delete_property(x_.c, w, x_.atom("WM_STATE"));
            xcb_flush(x_.c);
            state_ = State::none;
            break;
        }
        default: break;
        }
    }

    XClient x_;
    bool hiddenLeftOver_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    State state_ = State::none;
    int maps_ = 0;
};

class WindowStackingX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.display().isEmpty()) GTEST_SKIP() << server_.whyNot().toStdString();
        manager_ = std::make_unique<DesktopKeepingManager>(server_.display());
        ASSERT_TRUE(manager_->start());
    }
    void TearDown() override {
        if (helper_.state() != QProcess::NotRunning) {
            helper_.kill();
            helper_.waitForFinished(platform::test::scaledMs(5000));
        }
        manager_.reset();
    }

    void startHelper(const QString& what) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLatin1(server_.display()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.remove("WAYLAND_DISPLAY");
        helper_.setProcessEnvironment(env);
        helper_.start(QStringLiteral(LUMBRA_UI_WINDOW_HELPER), {what});
        ASSERT_TRUE(helper_.waitForStarted(platform::test::scaledMs(10000)));
    }
    // Starts the keyboard helper under the manager; its panel once the manager has mapped it and given
    // it the keyboard, else none.
    xcb_window_t startKeyboardHelper(FocusPassingManager& manager) {
        startHelper("keyboard");
        xcb_window_t panel = XCB_WINDOW_NONE;
        const bool mapped = manager.serveUntil([&] {
            panel = manager.windowTitled("panel");
            return panel != XCB_WINDOW_NONE && manager.focus() == panel;
        });
        return mapped ? panel : xcb_window_t(XCB_WINDOW_NONE);
    }
    // Whether the helper has written the line by now.
    bool helperSaid(const char* line) {
        output_ += helperOutput();
        return output_.find(line) != std::string::npos;
    }
    std::string helperOutput() {
        // Reads what the helper wrote so far: the test's loop serves the X server, not Qt's events.
        helper_.setReadChannel(QProcess::StandardError);
        helper_.waitForReadyRead(0);
        return helper_.readAllStandardError().toStdString();
    }
    void tellHelper(const char* line) {
        helper_.write(line);
        helper_.waitForBytesWritten(platform::test::scaledMs(5000));
    }

    platform::test::PrivateXServer server_;
    std::unique_ptr<DesktopKeepingManager> manager_;
    QProcess helper_;
    std::string output_;  // what the helper wrote, as helperSaid read it
};

// A window that asks to be on every desktop stays there once it is mapped, also when it is
// transient for a window on one desktop (the window it is opened over, so that it stacks above
// it); the windows that do not ask stay on their desktop.
TEST_F(WindowStackingX11, AWindowThatAsksForEveryDesktopIsOnEveryDesktopOverAWindowOnOne) {
    startHelper("desktops");
    const bool settled = manager_->serveUntil([this] {
        return manager_->desktopOf("panel") && manager_->desktopOf("plain") &&
               manager_->desktopOf("every desktop") == everyDesktop;
    });
    EXPECT_TRUE(settled) << "desktop of the window that asks for every desktop: "
                         << manager_->desktopOf("every desktop").value_or(0) << "\n"
                         << helperOutput();
    const struct {
        const char* title;
        std::uint32_t desktop;
    } cases[] = {{"panel", 0}, {"plain", 0}, {"every desktop", everyDesktop}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(manager_->desktopOf(c.title), std::optional<std::uint32_t>(c.desktop));
    }
    // Still transient for a window of the application, which keeps it above that window.
    const xcb_window_t owner = manager_->transientFor(manager_->windowTitled("every desktop"));
    EXPECT_TRUE(owner == manager_->windowTitled("panel") || owner == manager_->windowTitled("plain"));
}

// A window made transient for the panel stands over none while the panel is hidden, and over the
// panel again when it comes back. Left transient for the withdrawn panel, it makes Mutter abort as
// soon as a window is opened over it.
TEST_F(WindowStackingX11, AWindowOverThePanelIsTransientForNoneWhileThePanelIsHidden) {
    startHelper("over-panel");
    xcb_window_t panel = XCB_WINDOW_NONE;
    const auto settingsOverPanel = [&] {
        panel = manager_->windowTitled("panel");
        const xcb_window_t settings = manager_->windowTitled("settings");
        return panel != XCB_WINDOW_NONE && settings != XCB_WINDOW_NONE && manager_->transientFor(settings) == panel;
    };
    ASSERT_TRUE(manager_->serveUntil(settingsOverPanel)) << helperOutput();

    tellHelper("hide\n");
    const xcb_window_t hiddenPanel = panel;
    EXPECT_TRUE(manager_->serveUntil([&] {
        const xcb_window_t settings = manager_->windowTitled("settings");
        return manager_->windowTitled("panel") == XCB_WINDOW_NONE && settings != XCB_WINDOW_NONE &&
               manager_->transientFor(settings) != hiddenPanel;
    })) << "the settings window stays transient for the hidden panel\n"
        << helperOutput();

    tellHelper("show\n");
    EXPECT_TRUE(manager_->serveUntil(settingsOverPanel)) << "the panel back, the settings window is not over it\n"
                                                         << helperOutput();
}

// Under a manager that stacks a window by the transient parent it had when it asked to be mapped
// and gives the keyboard to another application's window when the one with it goes away: the
// settings window opened from the panel is transient for the panel from its map, and a question
// answered or the settings window closed leave the keyboard with the panel, the application never
// inactive meanwhile.
TEST_F(WindowStackingX11, ClosingAWindowOverThePanelLeavesThePanelTheKeyboard) {
    manager_.reset();
    FocusPassingManager manager(server_.display());
    ASSERT_TRUE(manager.start());
    const xcb_window_t panel = startKeyboardHelper(manager);
    ASSERT_NE(panel, xcb_window_t(XCB_WINDOW_NONE)) << helperOutput();
    ASSERT_TRUE(manager.serveUntil([&] { return helperSaid("active\n"); })) << output_;

    tellHelper("settings\n");
    xcb_window_t settings = XCB_WINDOW_NONE;
    ASSERT_TRUE(manager.serveUntil([&] {
        settings = manager.windowTitled("settings");
        return settings != XCB_WINDOW_NONE && manager.focus() == settings;
    })) << output_ << helperOutput();
    EXPECT_EQ(manager.transientAtMap(settings), panel) << "the settings window was not transient for the panel at its map";
    // Closed once the application knows the window has the keyboard, as a click on its close button
    // comes after the keyboard to the application (the helper's input is no X event).
    ASSERT_TRUE(manager.serveUntil([&] { return helperSaid("key settings\n"); })) << output_;
    manager.close(settings);
    EXPECT_TRUE(manager.serveUntil([&] { return manager.windowTitled("settings") == XCB_WINDOW_NONE; }));

    tellHelper("ask\n");
    xcb_window_t question = XCB_WINDOW_NONE;
    ASSERT_TRUE(manager.serveUntil([&] {
        question = manager.windowTitled("question");
        return question != XCB_WINDOW_NONE && manager.focus() == question;
    })) << output_ << helperOutput();
    EXPECT_EQ(manager.transientAtMap(question), panel);
    ASSERT_TRUE(manager.serveUntil([&] { return helperSaid("key question\n"); })) << output_;
    tellHelper("answer\n");
    EXPECT_TRUE(manager.serveUntil(
        [&] { return helperSaid("answered\n") && manager.windowTitled("question") == XCB_WINDOW_NONE; }))
        << output_;

    EXPECT_EQ(manager.passes(), 0) << "the keyboard went to the other application as a window closed";
    EXPECT_TRUE(manager.serveUntil([&] { return manager.focus() == panel; })) << output_;
    EXPECT_FALSE(helperSaid("inactive\n")) << output_;
}

// A question asked over the panel stands over none while the panel is hidden and over the panel
// again once it is back, on the window the question is shown in. Qt gives the question's window a new
// native window after it has first shown it; written on the one it had, the changes reached no window,
// and KWin, which forgets a window's relation to one it no longer manages, kept the panel hidden under
// the question when it came back.
TEST_F(WindowStackingX11, AQuestionOverThePanelStandsOverNoneWhileThePanelIsHiddenAndOverItWhenItIsBack) {
    manager_.reset();
    FocusPassingManager manager(server_.display());
    ASSERT_TRUE(manager.start());
    const xcb_window_t panel = startKeyboardHelper(manager);
    ASSERT_NE(panel, xcb_window_t(XCB_WINDOW_NONE)) << helperOutput();
    tellHelper("ask\n");
    xcb_window_t question = XCB_WINDOW_NONE;
    ASSERT_TRUE(manager.serveUntil([&] {
        question = manager.windowTitled("question");
        return question != XCB_WINDOW_NONE && helperSaid("asked\n");
    })) << output_;
    ASSERT_EQ(manager.transientAtMap(question), panel);

    tellHelper("hide\n");
    EXPECT_TRUE(manager.serveUntil([&] {
        return manager.windowTitled("panel") == XCB_WINDOW_NONE && manager.transientNow(question) == XCB_WINDOW_NONE;
    })) << "the question stays transient for the hidden panel\n"
        << output_ << helperOutput();

    tellHelper("show\n");
    EXPECT_TRUE(manager.serveUntil([&] {
        return manager.windowTitled("panel") == panel && manager.transientNow(question) == panel;
    })) << "the panel back, the question is not transient for it\n"
        << output_ << helperOutput();
    tellHelper("answer\n");
    EXPECT_TRUE(manager.serveUntil([&] { return helperSaid("answered\n"); })) << output_;
}

// A panel the window manager keeps out of sight is not taken for shown: it reads as miniaturized,
// and the hot key's toggle brings it on the screen instead of hiding it. Taken for shown (the panel
// is mapped, as far as the application asked), the toggle hid a panel no one could see.
TEST_F(WindowStackingX11, APanelTheManagerKeepsOutOfSightIsShownByTheNextToggle) {
    manager_.reset();
    OutOfSightManager manager(server_.display());
    ASSERT_TRUE(manager.start());
    startHelper("shown");
    using State = OutOfSightManager::State;
    ASSERT_TRUE(manager.serveUntil([&] { return manager.state() == State::outOfSight; })) << helperOutput();
    tellHelper("state\n");
    EXPECT_TRUE(manager.serveUntil([&] { return helperSaid("miniaturized\n"); })) << output_;

    tellHelper("toggle\n");
    EXPECT_TRUE(manager.serveUntil([&] { return manager.state() == State::shown; }))
        << "the toggle did not bring the panel the manager kept out of sight on the screen (maps: " << manager.maps()
        << ")\n"
        << output_ << helperOutput();
    tellHelper("state\n");
    EXPECT_TRUE(manager.serveUntil([&] { return helperSaid("shown\n"); })) << output_;

    // Shown on the screen, the next toggle hides it.
    tellHelper("toggle\n");
    EXPECT_TRUE(manager.serveUntil([&] { return manager.state() == State::none; })) << output_ << helperOutput();
    tellHelper("state\n");
    EXPECT_TRUE(manager.serveUntil([&] { return helperSaid("hidden\n"); })) << output_;
}

// A panel on the screen is shown, whatever HIDDEN its state still names: read as kept out of sight,
// the next toggle withdrew and mapped it again instead of hiding it.
TEST_F(WindowStackingX11, APanelOnTheScreenIsShownThoughItsStateStillNamesHidden) {
    manager_.reset();
    OutOfSightManager manager(server_.display(), /*hiddenLeftOver=*/true);
    ASSERT_TRUE(manager.start());
    startHelper("shown");
    using State = OutOfSightManager::State;
    ASSERT_TRUE(manager.serveUntil([&] { return manager.state() == State::shown; })) << helperOutput();
    tellHelper("state\n");
    EXPECT_TRUE(manager.serveUntil([&] { return helperSaid("shown\n") || helperSaid("miniaturized\n"); })) << output_;
    EXPECT_FALSE(helperSaid("miniaturized\n")) << output_;

    tellHelper("toggle\n");
    EXPECT_TRUE(manager.serveUntil([&] { return manager.state() == State::none; })) << output_ << helperOutput();
    EXPECT_EQ(manager.maps(), 1) << "the toggle mapped the panel again";
}

}  // namespace
