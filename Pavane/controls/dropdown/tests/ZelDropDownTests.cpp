/*
 * Checks the scroll helpers by their numbers, then drives ZelDropDown inside a real window. Each
 * control is bound to an optional local value; a tap opens its list, and a chosen row writes the
 * value and closes the list again. The stacking test follows the index kept for the window as two
 * controls are tapped in turn.
 */
#include "Pavane/controls/dropdown/ZelDropDown.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pavane::DDConfig;
using pavane::ZelDropDown;

// The field measures 160 by 28, and the expected list positions below are built on that height.
// Only the threshold and the side vary between tests.
DDConfig ddConfig(int threshold, DDConfig::DropDownPickerState side = DDConfig::DropDownPickerState::bottom) {
    return DDConfig(160, 28, 6, threshold, pavane::Color(1, 1, 1), pavane::Color(0, 0, 0, 0.1), side, true, 8, "chevron.down",
                    "Choose & go");
}

TEST(PavaneZelDropDownTest, ScrollThresholds) {
    struct Case {
        double count, threshold;
        std::optional<double> viewport;
    } cases[] = {{5, 6, std::nullopt}, {6, 6, 6 * 28.0}, {7, 6, 6 * 28.0}, {5, 0, 0.0}, {5, -1, 0.0}, {5, std::nan(""), 0.0}};
    // Below the threshold there is no viewport. From the threshold on, the height is threshold
    // times row height, so 6 and 7 rows both give 6 × 28 = 168. A zero, negative or NaN threshold
    // gives a height of 0, not an absent one.
    for (const auto& c : cases) EXPECT_EQ(pavane::scrolifyViewportHeight(c.count, 28, c.threshold), c.viewport) << c.count << "/" << c.threshold;
    QWidget* plain = new QWidget;
    // Below the threshold the same widget comes back unwrapped, so this test still owns it and
    // deletes it at the end.
    EXPECT_EQ(pavane::scrolify(plain, 5, 28, 6), plain);
    std::unique_ptr<QWidget> scrolled(pavane::scrolify(new QWidget, 6, 28, 6));
    ASSERT_NE(qobject_cast<QScrollArea*>(scrolled.get()), nullptr);
    EXPECT_EQ(scrolled->height(), 168);
    delete plain;
}

TEST(PavaneZelDropDownTest, ChoosingClosesAndTheFieldShowsTheChoice) {
    QWidget window;
    window.resize(400, 300);
    std::optional<QString> chosen;
    // The window is the parent and deletes the control, so the test does not.
    auto* drop = new ZelDropDown<QString>(ddConfig(4), {"One", "Two", "Three"},
                                          {[&] { return chosen; }, [&](std::optional<QString> v) { chosen = v; }},
                                          [](const QString& s) { return s; }, &window);
    drop->move(20, 20);
    window.show();
    EXPECT_TRUE(drop->showsPlaceholder());
    EXPECT_EQ(drop->fieldText(), "Choose & go");
    // The point is local to the field and inside its 160 by 28 area, so this opens the list
    // through real mouse events; later steps call tapField() directly.
    QTest::mouseClick(drop, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(drop->isExpanded());
    EXPECT_EQ(drop->chevronAngle(), -180);
    ASSERT_NE(drop->list(), nullptr);
    // The list is a child of the window, not of the field, so its y is in window coordinates: 20 +
    // 28 = 48.
    EXPECT_EQ(drop->list()->parentWidget(), &window);
    EXPECT_EQ(drop->list()->y(), 20 + 28) << "below the field";
    EXPECT_EQ(drop->size(), QSize(160, 28)) << "the field keeps its size";
    drop->chooseRow(1);
    EXPECT_EQ(chosen, "Two");
    EXPECT_FALSE(drop->isExpanded());
    EXPECT_FALSE(drop->showsPlaceholder());
    // Choosing the chosen value again leaves it and closes.
    drop->tapField();
    drop->chooseRow(1);
    EXPECT_EQ(chosen, "Two");
    EXPECT_FALSE(drop->isExpanded());
    // A value not among the items is still shown.
    chosen = "Elsewhere";
    // No refresh() comes between the assignment and this read, so the text has to follow the
    // binding by itself.
    EXPECT_EQ(drop->fieldText(), "Elsewhere");
}

TEST(PavaneZelDropDownTest, TheLastTappedLiesAboveAndTheDimLayerCloses) {
    QWidget window;
    window.resize(400, 300);
    std::optional<int> a, b;
    auto* first = new ZelDropDown<int>(ddConfig(4), {1, 2}, {[&] { return a; }, [&](std::optional<int> v) { a = v; }},
                                       [](const int& v) { return QString::number(v); }, &window);
    auto* second = new ZelDropDown<int>(ddConfig(4, DDConfig::DropDownPickerState::top), {}, {[&] { return b; }, [&](std::optional<int> v) { b = v; }},
                                        [](const int& v) { return QString::number(v); }, &window);
    first->move(10, 100);
    second->move(10, 140);
    window.show();
    // Creating and showing the controls leaves the index at 1000. The two taps that follow take it
    // to 1002, and the closing tap to 1003.
    EXPECT_EQ(pavane::DropDownModifier::windowIndex(&window), 1000);
    second->tapField();
    first->tapField();
    EXPECT_GT(first->zindex(), second->zindex());
    EXPECT_EQ(pavane::DropDownModifier::windowIndex(&window), 1002);
    first->tapField();  // closing also raises
    EXPECT_EQ(first->zindex(), 1003);
    const auto kids = window.children();
    // Qt paints sibling widgets in child order, so a later index means drawn on top.
    EXPECT_GT(kids.indexOf(first), kids.indexOf(second)) << "drawn above";
    // The second is open (an empty list: only its paddings, above the field).
    ASSERT_TRUE(second->isExpanded());
    EXPECT_EQ(second->list()->height(), 20);
    // QRect::bottom() is y + height - 1, hence the + 1. The list covers 120 to 140 and ends where
    // the field begins.
    EXPECT_EQ(second->list()->geometry().bottom() + 1, 140);
    const double z = second->zindex();
    second->tapDim();
    EXPECT_FALSE(second->isExpanded());
    // Closing through the dim layer keeps the index, whereas closing by a tap on the field raises
    // it.
    EXPECT_EQ(second->zindex(), z);
    window.grab();
}

}  // namespace
