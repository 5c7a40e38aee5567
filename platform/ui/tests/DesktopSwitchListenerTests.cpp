// Desktop switches on an Xvfb server of the test's own: a second X client plays the window manager
// and writes the root window's current-desktop property; only a real change of the number posts.

#include "platform/ui/DesktopSwitchListener.h"
#include "platform/ui/WorkspaceNotifications.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testsupport/PrivateXServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace platform;

// The window manager's side: sets and removes properties on the root window.
class RootWriter {
public:
    explicit RootWriter(const QByteArray& display) : x_(display) {}
    bool isOpen() const { return x_.root != XCB_WINDOW_NONE; }

    void setCardinal(const char* name, std::uint32_t value) {
        xcb_change_property(x_.c, XCB_PROP_MODE_REPLACE, x_.root, x_.atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(x_.c);
    }
    void remove(const char* name) {
        xcb_delete_property(x_.c, x_.root, x_.atom(name));
        xcb_flush(x_.c);
    }

private:
    test::XClient x_;
};

class DesktopSwitchXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.display().isEmpty()) GTEST_SKIP() << server_.whyNot().toStdString();
        display_ = server_.display();
        writer_ = std::make_unique<RootWriter>(display_);
        ASSERT_TRUE(writer_->isOpen());
        token_ = center_.addObserver(WorkspaceNotifications::activeSpaceDidChangeNotification, nullptr,
                                     [this](const Notification&) { ++posts_; });
    }
    void TearDown() override { writer_.reset(); }

    static constexpr const char* desktop = "_NET_CURRENT_DESKTOP";
    test::PrivateXServer server_;
    QByteArray display_;
    std::unique_ptr<RootWriter> writer_;
    NotificationCenter center_;
    NotificationCenter::ObserverToken token_;
    int posts_ = 0;
};

TEST_F(DesktopSwitchXvfb, OnlyAChangedDesktopNumberPosts) {
    writer_->setCardinal(desktop, 0);
    DesktopSwitchListener listener(center_, display_);
    ASSERT_TRUE(listener.isOpen());
    EXPECT_EQ(listener.currentDesktop(), std::optional<std::uint32_t>(0));
    EXPECT_EQ(posts_, 0) << "the number at start is no switch";

    writer_->setCardinal(desktop, 1);
    ASSERT_TRUE(test::runMainUntil([&] { return posts_ == 1; }));
    EXPECT_EQ(listener.currentDesktop(), std::optional<std::uint32_t>(1));

    // None of these is a switch: the same number again, another root property, the property gone
    // (window manager exits) and back with the number it had.
    writer_->setCardinal(desktop, 1);
    writer_->setCardinal("_NET_NUMBER_OF_DESKTOPS", 4);
    writer_->remove(desktop);
    writer_->setCardinal(desktop, 1);
    // Events arrive in order, so once 3 is read every write above has been seen.
    writer_->setCardinal(desktop, 3);
    ASSERT_TRUE(test::runMainUntil([&] { return listener.currentDesktop() == std::optional<std::uint32_t>(3); }));
    EXPECT_EQ(posts_, 2);
}

TEST_F(DesktopSwitchXvfb, AWindowManagerStartingLaterSetsTheStartingPoint) {
    DesktopSwitchListener listener(center_, display_);
    ASSERT_TRUE(listener.isOpen());
    EXPECT_EQ(listener.currentDesktop(), std::nullopt);

    writer_->setCardinal(desktop, 2);
    ASSERT_TRUE(test::runMainUntil([&] { return listener.currentDesktop().has_value(); }));
    EXPECT_EQ(posts_, 0) << "the first number set is no switch";

    writer_->setCardinal(desktop, 0);
    ASSERT_TRUE(test::runMainUntil([&] { return posts_ == 1; }));
}

TEST_F(DesktopSwitchXvfb, AnObserverMayEndTheListener) {
    writer_->setCardinal(desktop, 0);
    auto listener = std::make_unique<DesktopSwitchListener>(center_, display_);
    auto ending = center_.addObserver(WorkspaceNotifications::activeSpaceDidChangeNotification, nullptr,
                                      [&](const Notification&) { listener.reset(); });
    // Two switches, maybe read in one batch: the second must not reach a listener that is gone.
    writer_->setCardinal(desktop, 1);
    writer_->setCardinal(desktop, 2);
    ASSERT_TRUE(test::runMainUntil([&] { return !listener; }));
    EXPECT_EQ(posts_, 1);
}

TEST(DesktopSwitchListenerTests, WithoutADisplayNothingIsWatched) {
    NotificationCenter center;
    DesktopSwitchListener listener(center, ":65000");
    EXPECT_FALSE(listener.isOpen());
    EXPECT_EQ(listener.currentDesktop(), std::nullopt);
}

}  // namespace
