#include "Pavane/foundation/WindowAccess.h"

#include "platform/dispatch/DispatchTesting.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PavaneWindowAccessTest, BindingGetsTheWindowOneTurnLater) {
    QWidget window;
    auto* view = new QWidget(&window);
    QWidget* found = reinterpret_cast<QWidget*>(0x1);
    pavane::wndAccessory(view, pavane::Binding<QWidget*>{[&] { return found; }, [&](QWidget* w) { found = w; }});
    EXPECT_EQ(found, reinterpret_cast<QWidget*>(0x1));  // still as the caller left it
    platform::test::drainMainQueue();
    EXPECT_EQ(found, &window);

    auto* loose = new QWidget;
    QWidget* none = &window;
    pavane::wndAccessory(loose, pavane::Binding<QWidget*>{[&] { return none; }, [&](QWidget* w) { none = w; }});
    platform::test::drainMainQueue();
    EXPECT_EQ(none, nullptr);  // overwritten, also with nothing
    delete loose;
}

TEST(PavaneWindowAccessTest, ActRunsWhenTheWindowChanges) {
    QWidget first, second;
    auto* view = new QWidget;
    std::vector<QWidget*> calls;
    pavane::wndAccessory(view, [&](QWidget* w) { calls.push_back(w); });
    platform::test::drainMainQueue();
    EXPECT_TRUE(calls.empty());  // absent, as at first: no call
    view->setParent(&first);
    platform::test::drainMainQueue();
    view->setParent(&second);
    platform::test::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<QWidget*>{&first, &second}));
}

TEST(PavaneWindowAccessTest, DragAreaSwallowsPressesAndLetsInvisibleOnesPass) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton("x", &window);
    button->setGeometry(0, 0, 100, 50);
    pavane::DragWndView* drag = pavane::dragWndWithClick(button);
    window.show();
    EXPECT_EQ(drag->geometry(), button->rect());
    EXPECT_TRUE(drag->hitTest(QPoint(10, 10)));
    // The area lies over the whole button and keeps the press for the window move.
    EXPECT_EQ(window.childAt(10, 10), drag);
    // A click moves nothing: no interactive move begins (its grab would outlast the click).
    QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(drag->dragsStarted(), 0);
    // Held and moved past the drag distance, the press becomes the move, once.
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(drag, QPoint(10 + distance - 1, 10));
    EXPECT_EQ(drag->dragsStarted(), 0);
    QTest::mouseMove(drag, QPoint(10 + distance, 10));
    QTest::mouseMove(drag, QPoint(10 + distance + 5, 10));
    QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(10 + distance + 5, 10));
    EXPECT_EQ(drag->dragsStarted(), 1);

    drag->setAlphaValue(0.01);
    EXPECT_FALSE(drag->hitTest(QPoint(10, 10)));
    EXPECT_TRUE(drag->testAttribute(Qt::WA_TransparentForMouseEvents));
    drag->setAlphaValue(0.02);
    EXPECT_TRUE(drag->hitTest(QPoint(10, 10)));
    button->move(0, 150);  // wholly below the content
    EXPECT_FALSE(drag->hitTest(QPoint(10, 10)));
    EXPECT_TRUE(pavane::DragWndView(true).test());
}

}  // namespace
