/*
 * Drives popover buttons with simulated clicks and checks when a popover opens, where it lands and
 * how it treats the bool binding. The custom button opens on a click without touching the binding
 * and follows it when presentationChanged() is called, while PopoverButt writes the binding
 * itself. The fixture's window is shown and made active before each test, because the custom
 * popover needs an active window to open.
 */
#include "Pavane/foundation/CustomPopover.h"
#include "Pavane/foundation/PopoverButtons.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The widget has no parent, so nothing owns it until the receiver takes it over. Its fixed size
// keeps the geometry predictable.
QWidget* sized(int w, int h) {
    auto* v = new QWidget;
    v->setFixedSize(w, h);
    return v;
}

class PavanePopoverButtonTest : public ::testing::Test {
protected:
    QWidget window;
    void SetUp() override {
        window.setGeometry(50, 60, 500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

TEST_F(PavanePopoverButtonTest, CustomPopoverOpensAtTheButtonPlusOffset) {
    bool presented = false;
    int made = 0;
    auto* button = new pavane::PopoverButtCust(
        pavane::Binding<bool>{[&] { return presented; }, [&](bool v) { presented = v; }}, sized(80, 24), QPoint(0, 30),
        [&] {
            ++made;
            return sized(100, 50);
        },
        &window);
    // The button's corner (200, 50) plus the offset (0, 30) gives the (200, 80) expected below, in
    // window coordinates.
    button->setGeometry(200, 50, 80, 24);
    EXPECT_EQ(button->popoverTopLeft(), QPoint(200, 80));

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(button->popoverController(), nullptr);
    EXPECT_FALSE(presented);  // clicks never write the binding
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(button->popoverController()->window()->geometry().topLeft(), origin + QPoint(200, 80));

    presented = true;
    // Changing the bool tells the button nothing; this call makes it read the binding. The content
    // is built anew for each opening, hence made is 2 after the click and this one.
    button->presentationChanged();
    EXPECT_EQ(made, 2);
    QApplication::setActiveWindow(&window);
    presented = false;
    button->presentationChanged();
    // The controller still exists at this point and reports that it is closing, so a null check
    // would not show the dismissal.
    EXPECT_TRUE(button->popoverController()->isDismissing());
}

TEST_F(PavanePopoverButtonTest, NoActiveWindowNoPopover) {
    auto* button = new pavane::PopoverButtCust(sized(10, 10), QPoint(), [] { return sized(10, 10); }, &window);
    QApplication::setActiveWindow(nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->popoverController(), nullptr);
}

TEST_F(PavanePopoverButtonTest, SystemLookButtonsToggle) {
    bool presented = false;
    auto* butt = new pavane::PopoverButt(pavane::Edge::bottom,
                                         pavane::Binding<bool>{[&] { return presented; }, [&](bool v) { presented = v; }},
                                         new QLabel("?"), [] { return sized(120, 60); }, &window);
    butt->setGeometry(10, 10, 40, 30);
    QTest::mouseClick(butt->button(), Qt::LeftButton);
    EXPECT_TRUE(presented);
    ASSERT_NE(butt->popover(), nullptr);
    const QRect anchor(butt->button()->mapToGlobal(QPoint(0, 0)), butt->button()->size());
    // QRect::bottom() is top plus height minus 1, so the first row below the button is bottom() +
    // 1.
    EXPECT_EQ(butt->popover()->geometry().top(), anchor.bottom() + 1);  // below, arrow up
    EXPECT_EQ(butt->popover()->geometry(), pavane::SystemPopover::placement(anchor, butt->popover()->size(), pavane::Edge::bottom));
    butt->popover()->close();  // dismissed from outside: the binding follows
    EXPECT_FALSE(presented);

    auto* simple = new pavane::PopoverButtSimple(new QLabel("i"), [] { return sized(50, 50); }, &window);
    // Disabling the outer widget has to stop the inner button that gets the click. Without a
    // binding, the state is read from isPresented().
    simple->setEnabled(false);
    QTest::mouseClick(simple->button(), Qt::LeftButton);
    EXPECT_FALSE(simple->isPresented());
    simple->setEnabled(true);
    QTest::mouseClick(simple->button(), Qt::LeftButton);
    EXPECT_TRUE(simple->isPresented());
    EXPECT_NE(simple->popover(), nullptr);
}

TEST(PavaneSystemPopoverTest, PlacementPerEdge) {
    const QRect anchor(100, 100, 40, 20);
    const QSize size(60, 30);
    // Above and below, the popover is centred on the anchor: 100 + 20 - 30 = 90 across, with its
    // top at 100 - 30 = 70 or 100 + 20 = 120. At the sides it is centred vertically: 100 + 10 - 15
    // = 95, with its left at 100 - 60 = 40 or 100 + 40 = 140.
    EXPECT_EQ(pavane::SystemPopover::placement(anchor, size, pavane::Edge::top), QRect(90, 70, 60, 30));
    EXPECT_EQ(pavane::SystemPopover::placement(anchor, size, pavane::Edge::bottom), QRect(90, 120, 60, 30));
    EXPECT_EQ(pavane::SystemPopover::placement(anchor, size, pavane::Edge::leading), QRect(40, 95, 60, 30));
    EXPECT_EQ(pavane::SystemPopover::placement(anchor, size, pavane::Edge::trailing), QRect(140, 95, 60, 30));
}

}  // namespace
