#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCode.h"
#include "platform/ui/Menu.h"
#include "platform/ui/OwnPointerEvents.h"
#include "platform/ui/RawButtonListener.h"
#include "platform/ui/Window.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/PrivateXServer.h"
#include "platform/testsupport/WaitScale.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// A window with a text field inside a plain container, so key events that the field ignores
// travel on to its parents.
struct Fixture {
    Window window{QSize(300, 100)};
    QWidget* container = new QWidget();
    QLineEdit* field = new QLineEdit();

    Fixture() {
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(field);
        window.setContentView(container);
        window.makeKeyAndOrderFront();
        field->setFocus();
    }
};

TEST(EventMonitorTests, LocalMonitorSwallowsCommandRAndPassesTheRest) {
    Fixture f;
    std::vector<Event> seen;
    auto monitor = EventMonitor::addLocalMonitor(EventType::keyDown, [&](const Event& e) {
        seen.push_back(e);
        const bool commandR = (e.modifierFlags & KeyModifier::command) && e.keyCode == 15;
        return commandR ? EventDisposition::swallow : EventDisposition::pass;
    });

    QTest::keyClick(f.field, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(f.field, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.field->text(), "");  // swallowed: the field never saw them
    QTest::keyClick(f.field, Qt::Key_R);
    QTest::keyClick(f.field, Qt::Key_X);
    EXPECT_EQ(f.field->text(), "rx");

    ASSERT_EQ(seen.size(), 4u);  // once per key press, not once per receiver
    EXPECT_EQ(seen[0].keyCode, std::optional<std::uint16_t>(15));
    EXPECT_EQ(seen[0].modifierFlags, KeyModifiers(KeyModifier::command));
    EXPECT_EQ(seen[1].modifierFlags, KeyModifier::command | KeyModifier::shift);
    EXPECT_EQ(seen[2].characters, "r");
    EXPECT_EQ(seen[3].keyCode, std::optional<std::uint16_t>(7));
    EXPECT_EQ(seen[0].window, &f.window);

    // The same through the native window, as the window system delivers it.
    QTest::keyClick(f.window.windowHandle(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(f.window.windowHandle(), Qt::Key_Y);
    EXPECT_EQ(f.field->text(), "rxy");
    EXPECT_EQ(seen.size(), 6u);

    // Removed: events pass untouched.
    monitor.reset();
    QTest::keyClick(f.field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(seen.size(), 6u);
}

TEST(EventMonitorTests, KeyEventsTravellingToParentsAreSeenOnce) {
    Fixture f;
    int keyDowns = 0;
    int keyUps = 0;
    auto monitor = EventMonitor::addLocalMonitor(EventType::keyDown | EventType::keyUp, [&](const Event& e) {
        (e.type == EventType::keyDown ? keyDowns : keyUps)++;
        return EventDisposition::pass;
    });
    // F5 means nothing to a line edit: it is offered to the container and the window as well.
    QTest::keyClick(f.field, Qt::Key_F5);
    QTest::keyClick(f.field, Qt::Key_F5);
    EXPECT_EQ(keyDowns, 2);
    EXPECT_EQ(keyUps, 2);
    // Input from the window system reaches the native window first, then the focused widget.
    QTest::keyClick(f.window.windowHandle(), Qt::Key_F5);
    EXPECT_EQ(keyDowns, 3);
    EXPECT_EQ(keyUps, 3);
}

TEST(EventMonitorTests, MonitorsRunInOrderAndTheFirstSwallowEndsTheRound) {
    Fixture f;
    std::vector<int> order;
    auto first = EventMonitor::addLocalMonitor(EventType::keyDown, [&](const Event&) {
        order.push_back(1);
        return EventDisposition::pass;
    });
    auto second = EventMonitor::addLocalMonitor(EventType::keyDown, [&](const Event&) {
        order.push_back(2);
        return EventDisposition::swallow;
    });
    auto third = EventMonitor::addLocalMonitor(EventType::keyDown, [&](const Event&) {
        order.push_back(3);
        return EventDisposition::pass;
    });
    QTest::keyClick(f.field, Qt::Key_A);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(f.field->text(), "");
}

// An open menu holds the keyboard, as a menu being tracked does: a monitor that would swallow
// every key sees none of them, and Return chooses the highlighted item rather than the item whose
// key equivalent Return is (shown beside it). Nor does it see the rest of the Return that closed
// the menu: held down, its repeats and its release come after the menu has gone. A key pressed
// afresh is the monitor's again. Keys go to a window as the window system delivers them: to the
// window with the focus (the menu takes none), or to the menu's, which grabs the keyboard.
TEST(EventMonitorTests, AnOpenMenuGetsItsKeysBeforeAnyMonitor) {
    for (const bool toMenu : {false, true}) {
        SCOPED_TRACE(toMenu ? "to the menu's window" : "to the window with the focus");
        Fixture f;
        std::vector<Event> monitored;
        auto monitor = EventMonitor::addLocalMonitor(EventType::keyDown | EventType::keyUp, [&](const Event& e) {
            monitored.push_back(e);
            return EventDisposition::swallow;
        });
        Menu menu;
        menu.addItem(QStringLiteral("First"));
        const MenuItem rename = menu.addItem(QStringLiteral("Rename"), {}, {}, KeyEquivalent{QStringLiteral("\r"), {}});
        EXPECT_EQ(rename.action()->shortcut(), QKeySequence(Qt::Key_Return));
        EXPECT_TRUE(rename.action()->isShortcutVisibleInContextMenu());
        QWindow* const window = f.window.windowHandle();
        DispatchQueue::main()->async([&] {
            QWindow* to = toMenu ? menu.windowHandle() : window;
            QTest::keyClick(to, Qt::Key_Down);
            QTest::keyPress(to, Qt::Key_Return);  // held down
            // Whatever went wrong above, the menu's loop must end.
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        const MenuItem chosen = menu.popUp(f.window.mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(chosen.title(), QStringLiteral("First"));
        for (int repeat = 0; repeat < 2; ++repeat) {
            qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Return, {}, QStringLiteral("\r"), true);
            qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Return, {}, QStringLiteral("\r"), true);
        }
        QTest::keyRelease(window, Qt::Key_Return);
        EXPECT_TRUE(monitored.empty());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_EQ(monitored.size(), 2u) << "the press and the release";
        EXPECT_EQ(monitored[0].qtKey, Qt::Key_Return);
    }
}

TEST(EventMonitorTests, LocalMouseDowns) {
    Fixture f;
    std::vector<EventType> types;
    auto monitor = EventMonitor::addLocalMonitor(EventType::leftMouseDown | EventType::rightMouseDown,
                                                 [&](const Event& e) {
                                                     types.push_back(e.type);
                                                     return EventDisposition::pass;
                                                 });
    QTest::mouseClick(f.field, Qt::LeftButton);
    QTest::mouseClick(f.field, Qt::RightButton);
    QTest::mouseClick(f.field, Qt::MiddleButton);
    EXPECT_EQ(types, (std::vector<EventType>{EventType::leftMouseDown, EventType::rightMouseDown}));
}

TEST(EventMonitorTests, KeyCodesNameThePhysicalKeys) {
    EXPECT_EQ(KeyCode::fromQtKey(Qt::Key_R), std::optional<std::uint16_t>(15));
    EXPECT_EQ(KeyCode::fromQtKey(Qt::Key_Space), std::optional<std::uint16_t>(49));
    EXPECT_EQ(KeyCode::fromQtKey(Qt::Key_Escape), std::optional<std::uint16_t>(53));
    EXPECT_EQ(KeyCode::fromQtKey(0x043a), std::nullopt);  // a Cyrillic letter names no physical key
    // The R key on any layout: evdev 19, XKB 27.
    EXPECT_EQ(KeyCode::fromXkbKeyCode(27), std::optional<std::uint16_t>(15));
    EXPECT_EQ(KeyCode::toXkbKeyCode(15), 27u);
    EXPECT_EQ(KeyCode::toQtKey(3), Qt::Key_F);
    for (std::uint16_t code : {0, 3, 15, 36, 49, 51, 53, 122, 126}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyCode::fromQtKey(KeyCode::toQtKey(code)), std::optional<std::uint16_t>(code));
        EXPECT_EQ(KeyCode::fromXkbKeyCode(KeyCode::toXkbKeyCode(code)), std::optional<std::uint16_t>(code));
    }
}

TEST(EventMonitorTests, GlobalMonitorsNeedX11) {
    // The tests run on the offscreen platform, like a Wayland session: no global monitor, and
    // the caller hides on deactivation instead.
    EXPECT_FALSE(EventMonitor::globalMonitorsAvailable());
    EXPECT_EQ(EventMonitor::addGlobalMonitor(EventType::leftMouseDown, [](const Event&) {}), nullptr);
}

// A click chosen from one of our menus and read late by the global monitor, when the menu has
// closed: the display time Qt was given for it says it was ours, and nothing else does.
TEST(EventMonitorTests, ClicksOnOurWindowsAreKnownByTheirDisplayTimeAfterTheWindowHasGone) {
    OwnPointerEvents& own = OwnPointerEvents::shared();
    own.start();
    QMenu menu;
    bool chosen = false;
    QObject::connect(menu.addAction(QStringLiteral("Settings…")), &QAction::triggered, [&] { chosen = true; });
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(test::runMainUntil([&] { return menu.isVisible() && menu.windowHandle(); }));
    const QPointF item = menu.actionGeometry(menu.actions().front()).center();
    auto send = [&](QEvent::Type type, quint64 time) {
        QMouseEvent event(type, item, menu.mapToGlobal(item), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(menu.windowHandle(), &event);
    };
    send(QEvent::MouseButtonPress, 70'000);
    send(QEvent::MouseButtonRelease, 70'084);
    ASSERT_TRUE(test::runMainUntil([&] { return chosen && !menu.isVisible(); }));

    for (const auto& [time, ours] : std::vector<std::pair<std::uint32_t, bool>>{
             {70'000, true}, {70'084, true}, {69'999, false}, {70'001, false}, {70'085, false}, {0, false}})
        EXPECT_EQ(own.contains(time), ours) << time;

    own.stop();
    EXPECT_FALSE(own.contains(70'000)) << "what was seen is forgotten once no monitor listens";
}

// The raw button reader against a real X server: a private Xvfb, clicks made with xdotool.
TEST(EventMonitorTests, RawButtonEventsFromAnXServer) {
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is needed";
    test::PrivateXServer server;
    if (server.display().isEmpty()) GTEST_SKIP() << server.whyNot().toStdString();
    const QByteArray display = server.display();

    {
        RawButtonListener listener(display);
        ASSERT_TRUE(listener.isOpen());
        std::vector<std::pair<bool, int>> events;
        std::vector<quint32> times;
        QObject::connect(&listener, &RawButtonListener::buttonEvent, [&](bool pressed, int button, quint32 time) {
            events.emplace_back(pressed, button);
            times.push_back(time);
        });

        QProcess click;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLatin1(display));
        click.setProcessEnvironment(env);
        click.start(xdotool, {"mousemove", "100", "120", "click", "1", "click", "3"});
        ASSERT_TRUE(click.waitForStarted(test::scaledMs(10000)));
        EXPECT_TRUE(test::runMainUntil([&] { return events.size() >= 4; }));
        EXPECT_EQ(events, (std::vector<std::pair<bool, int>>{{true, 1}, {false, 1}, {true, 3}, {false, 3}}));
        // The display's own times, which the window that gets a click is given too.
        ASSERT_EQ(times.size(), 4u);
        EXPECT_NE(times.front(), 0u);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_EQ(listener.pointerPosition(), std::optional<QPoint>(QPoint(100, 120)));
        click.waitForFinished(test::scaledMs(10000));
    }
}

}  // namespace
}  // namespace platform
