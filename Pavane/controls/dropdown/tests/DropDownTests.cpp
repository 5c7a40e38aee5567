/*
 * Binds DropDown to local variables through a getter and a setter, then checks how positions in
 * the offered data map to the bound value and back. Where the value changes from outside,
 * refresh() is called before the position is read. The last test also paints the control offscreen
 * and inspects its pixels.
 */
#include "Pavane/controls/dropdown/DropDown.h"

#include <QGraphicsEffect>

#include <gtest/gtest.h>

namespace {

using pavane::DropDown;

struct Named {
    int id;
    QString name;
    // Equality looks at id alone, so the two elements titled "same" stay distinct and each can be
    // found at its own position.
    bool operator==(const Named& o) const { return id == o.id; }
    operator QString() const { return name; }
};

TEST(PavaneDropDownTest, RepeatedTitlesKeepOneItemPerElement) {
    Named chosen{1, "a"};
    DropDown<Named> drop({[&] { return chosen; }, [&](Named n) { chosen = n; }},
                         {{1, "a"}, {2, "same"}, {3, "same"}, {4, "after"}});
    ASSERT_EQ(drop.count(), 4);
    EXPECT_EQ(drop.itemText(2), "same");
    drop.choose(3);
    EXPECT_EQ(chosen.id, 4) << "the element after the repeated title, not its neighbour";
    EXPECT_EQ(drop.currentIndex(), 3);
    drop.choose(2);
    EXPECT_EQ(chosen.id, 3);
    EXPECT_EQ(drop.currentIndex(), 2);
}

TEST(PavaneDropDownTest, ChoicesMapIntoTheCurrentData) {
    int value = 20;
    int writes = 0;
    DropDown<int> drop({[&] { return value; }, [&](int v) {
                            ++writes;
                            value = v;
                        }},
                       {10, 20, 30});
    EXPECT_EQ(drop.currentIndex(), 1);
    drop.setData({100, 200});
    EXPECT_EQ(drop.count(), 2);
    EXPECT_EQ(drop.currentIndex(), -1) << "20 is no longer offered";
    drop.choose(1);
    EXPECT_EQ(value, 200);
    // Positions outside the data write nothing.
    for (int outside : {-1, 2, 99}) drop.choose(outside);
    // The single write comes from choose(1); 2 is the first position past the two elements.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(value, 200);
}

TEST(PavaneDropDownTest, SelectionPositionsAndStyle) {
    int value = 7;
    DropDown<int> drop({[&] { return value; }, [&](int v) { value = v; }}, {5, 7, 7});
    EXPECT_EQ(drop.currentIndex(), 1) << "the first equal element";
    value = 9;
    drop.refresh();
    EXPECT_EQ(drop.currentIndex(), -1);

    // With no elements and no setter, choose(0) has nothing to pick and nothing to call; it only
    // has to return.
    DropDown<std::string> empty({[] { return std::string("x"); }, {}}, {});
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.currentIndex(), -1);
    empty.choose(0);

    EXPECT_EQ(drop.graphicsEffect(), nullptr) << "no multiply effect unless asked";
    pavane::DropDownStyle style;
    style.fontColor = pavane::Color(1, 0, 0);
    style.colorMultiply = pavane::Color(0, 0, 1);
    drop.setDropDownStyle(style);
    EXPECT_NE(drop.graphicsEffect(), nullptr);
    EXPECT_EQ(drop.itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    // The control is never shown, so it takes its hinted size before it is grabbed.
    drop.resize(drop.sizeHint());
    const QImage img = drop.grab().toImage();
    ASSERT_FALSE(img.isNull());
    // Multiplied by blue: no red or green survives anywhere.
    int nonBlue = 0;
    // Counts pixels whose red or green exceeds 8 of 255, which leaves room for rounding. The red
    // text multiplied by blue comes out black, so it passes too.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) nonBlue += img.pixelColor(x, y).red() > 8 || img.pixelColor(x, y).green() > 8;
    EXPECT_EQ(nonBlue, 0);
}

}  // namespace
