/*
 * Tests input helpers attached to plain widgets: key monitors, double clicks and a popover window.
 * A key monitor exists while its view is shown and hands keys to an action that can pass them on
 * or swallow them. The first key variant and the popover depend on which window is active, so
 * their tests set that by hand.
 */
#include "Pavane/foundation/CustomPopover.h"
#include "Pavane/foundation/KeyboardReaction.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PavaneKeyboardTest : public ::testing::Test {
protected:
    // Parent of the field and the view, which it deletes with itself unless a test has deleted one
    // earlier.
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QWidget* view = new QWidget(&window);
    int calls = 0;

    void SetUp() override {
        window.resize(200, 100);
        field->setGeometry(0, 0, 200, 30);
        view->setGeometry(0, 40, 50, 50);
    }
    // Swallows Escape, lets the rest through.
    pavane::KeyboardAction escapeEater() {
        return [this](const platform::Event& e) -> std::optional<platform::Event> {
            // Counted before the choice, so a swallowed Escape adds to calls just as a letter
            // does.
            ++calls;
            if (e.qtKey == Qt::Key_Escape) return std::nullopt;
            return e;
        };
    }
};

TEST_F(PavaneKeyboardTest, SecondVariantSeesKeysWhileShownOnly) {
    pavane::keyboardReaction2(view, escapeEater());
    EXPECT_EQ(pavane::keyboardMonitorCount(view), 0);  // not on screen yet
    window.show();
    field->setFocus();
    EXPECT_EQ(pavane::keyboardMonitorCount(view), 1);
    QTest::keyClicks(field, "ab");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(calls, 2);
    field->setText("x");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(calls, 3);

    // Hiding takes the monitor away, so the C typed next leaves calls at 3.
    view->hide();
    EXPECT_EQ(pavane::keyboardMonitorCount(view), 0);
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(calls, 3);
    view->show();
    view->hide();
    view->show();
    EXPECT_EQ(pavane::keyboardMonitorCount(view), 1);  // one fresh monitor, not one per showing
    QTest::keyClick(field, Qt::Key_D);
    EXPECT_EQ(calls, 4);
}

TEST_F(PavaneKeyboardTest, FirstVariantRemovesItsMonitorAndWantsTheActiveWindow) {
    pavane::keyboardReaction(view, escapeEater());
    window.show();
    // With the first showing, the view appears four times; a monitor left behind each time would
    // make one key count four times.
    for (int i = 0; i < 3; ++i) {
        view->hide();
        view->show();
    }
    EXPECT_EQ(pavane::keyboardMonitorCount(view), 1);
    QApplication::setActiveWindow(&window);
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(calls, 1);  // once, not once per earlier appearance

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_EQ(calls, 1);  // its window is not the active one

    delete view;  // destroyed: nothing left behind
    view = nullptr;
    // The window is made active again so that the missing call can come from the deleted view
    // alone, not from an inactive window.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(calls, 1);
}

TEST(PavaneDoubleClickTest, OnlyTheSecondPressCalls) {
    QWidget w;
    w.resize(50, 50);
    auto* child = new QWidget(&w);
    child->setGeometry(0, 0, 20, 20);
    int calls = 0;
    pavane::onDoubleClick(&w, [&] { ++calls; });
    w.show();
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(calls, 0);
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(calls, 1);
    QTest::mouseDClick(child, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(calls, 2);  // once, though the event travels up to the parent
}

TEST(PavanePopoverTest, PlacedAgainstTheActiveWindowInTopLeftCoordinates) {
    QApplication::setActiveWindow(nullptr);
    auto* orphan = new QWidget;
    // Without an active window the result is null and the content stays with the caller, who
    // deletes it.
    EXPECT_EQ(pavane::CustomPopoverWindowController::make(orphan, QPoint(0, 0)), nullptr);  // nothing to place against
    delete orphan;

    QWidget key;
    key.setGeometry(100, 200, 600, 500);
    key.show();
    QApplication::setActiveWindow(&key);
    auto* content = new QWidget;
    content->setFixedSize(240, 120);
    auto popover = pavane::CustomPopoverWindowController::make(content, QPoint(30, 40));
    ASSERT_NE(popover, nullptr);
    const QPoint origin = key.mapToGlobal(QPoint(0, 0));
    // With the key window's content at 100, 200, the offset 30, 40 puts the popover at 130, 240,
    // and its size comes from the content's fixed size.
    EXPECT_EQ(popover->window()->geometry(), QRect(origin + QPoint(30, 40), QSize(240, 120)));
    popover->show();
    EXPECT_TRUE(popover->window()->isVisible());
    EXPECT_FALSE(popover->isDismissing());

    // Losing activation fades it out; it stays visible during the fade.
    QApplication::setActiveWindow(popover->window());
    // Making the popover itself active is no reason to dismiss it; moving on to the key window is.
    EXPECT_FALSE(popover->isDismissing());
    QApplication::setActiveWindow(&key);
    EXPECT_TRUE(popover->isDismissing());
    EXPECT_TRUE(popover->window()->isVisible());
}

}  // namespace
