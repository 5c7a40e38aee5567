// Global key grabs: the tables from stored shortcuts to X terms, and real grabs on an Xvfb server
// (a grab another client holds is refused; a press reaches the grabbing client).

#include "platform/ui/GlobalHotKey.h"

#include "platform/testsupport/PrivateXServer.h"
#include "platform/testsupport/WaitScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace platform;

TEST(GlobalHotKeyTables, CarbonModifiersBecomeX11Masks) {
    struct Case {
        std::uint32_t carbon;
        std::uint16_t x11;
    };
    const Case cases[] = {
        {0x100, X11Modifier::mod4},
        {0x200, X11Modifier::shift},
        {0x800, X11Modifier::mod1},
        {0x1000, X11Modifier::control},
        {0x300, X11Modifier::mod4 | X11Modifier::shift},
        {0x1B00, X11Modifier::mod4 | X11Modifier::shift | X11Modifier::mod1 | X11Modifier::control},
        {0x0, 0},
        {0x1 | 0x400 | 0x10000, 0},  // bits no shortcut produces
    };
    for (const auto& c : cases) EXPECT_EQ(x11ModifiersFromCarbon(c.carbon), c.x11) << std::hex << c.carbon;
}

TEST(GlobalHotKeyTables, MacKeyCodesBecomeKeySymbols) {
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {
        {0, 'a'}, {3, 'f'}, {11, 'b'}, {18, '1'}, {22, '6'}, {23, '5'}, {29, '0'}, {30, ']'},
        {33, '['}, {39, '\''}, {41, ';'}, {42, '\\'}, {45, 'n'}, {46, 'm'}, {49, ' '},
    };
    for (const auto& [mac, keysym] : cases) EXPECT_EQ(keysymForMacKeyCode(mac), std::optional<std::uint32_t>(keysym)) << mac;
    for (std::uint16_t noSymbol : {36, 48, 53, 122, 65535}) EXPECT_EQ(keysymForMacKeyCode(noSymbol), std::nullopt) << noSymbol;
}

// An Xvfb server of the test's own, on the display number it picks.
class GlobalHotKeyXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.display().isEmpty()) GTEST_SKIP() << server_.whyNot().toStdString();
        display_ = server_.display().toStdString();
    }

    test::PrivateXServer server_;
    std::string display_;
};

TEST_F(GlobalHotKeyXvfb, AGrabHeldByAnotherClientIsRefusedAndAPressReachesTheGrabber) {
    auto first = makeX11HotKeyGrabber(display_.c_str());
    auto second = makeX11HotKeyGrabber(display_.c_str());
    ASSERT_TRUE(first.isSuccess() && second.isSuccess());
    HotKeyGrabber& a = *first.value();
    HotKeyGrabber& b = *second.value();

    const std::uint32_t f = a.keycodeForMacKeyCode(3);
    ASSERT_NE(f, 0u);
    const std::uint16_t superShift = X11Modifier::mod4 | X11Modifier::shift;
    ASSERT_TRUE(a.grab(f, superShift).isSuccess());

    auto refused = b.grab(f, superShift);
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error().code(), HotKeyError::taken);
    // The same key with other modifiers is free.
    EXPECT_TRUE(b.grab(f, X11Modifier::mod1).isSuccess());

    // Once the first client lets go, the second may have it.
    a.ungrab(f, superShift);
    EXPECT_TRUE(b.grab(f, superShift).isSuccess());

    // A press from the keyboard reaches the grabber, lock keys left out.
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    std::optional<std::pair<std::uint32_t, std::uint16_t>> pressed;
    b.setPressedHandler([&](std::uint32_t keycode, std::uint16_t modifiers) { pressed = {keycode, modifiers}; });
    QProcess key;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display_));
    key.setProcessEnvironment(env);
    key.start(xdotool, {"key", "super+shift+f"});
    ASSERT_TRUE(key.waitForFinished(test::scaledMs(10000)));
    // Waits for the X server's event on the socket, not for a timer.
    QElapsedTimer waited;
    waited.start();
    while (!pressed && waited.elapsed() < test::scaledMs(10000)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->first, f);
    EXPECT_EQ(pressed->second, superShift);
}

}  // namespace
