#include "platform/ui/Placement.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A visible frame that does not start at the origin (a top panel of 30 and a left dock of 50), so
// a formula that forgets the offset or flips y shows.
const QRect kVisible(50, 30, 1000, 700);

struct AlignCase {
    const char* name;
    QSize window;
    double vOffset;
    VAlign vAlign;
    double hOffset;
    HAlign hAlign;
    bool keepInside;
    QPoint expected;
};

TEST(PlacementTests, AlignedInTopLeftCoordinates) {
    const AlignCase cases[] = {
        // The main panel: 130 below the top edge, centred.
        {"top, centred", {600, 300}, 130, VAlign::top, 0, HAlign::center, true, {250, 160}},
        {"top-left", {100, 100}, 0, VAlign::top, 0, HAlign::left, false, {50, 30}},
        {"bottom-right", {100, 100}, 0, VAlign::bottom, 0, HAlign::right, false, {950, 630}},
        // A positive offset moves up from the bottom edge and right horizontally.
        {"bottom with offsets", {100, 100}, 20, VAlign::bottom, 15, HAlign::left, false, {65, 610}},
        // The onboarding window: 25 above the centre (a negative offset moves up).
        {"centre raised", {880, 544}, -25, VAlign::center, 0, HAlign::center, true, {110, 83}},
        {"centre lowered", {200, 100}, 40, VAlign::center, 0, HAlign::center, false, {450, 370}},
        // Without keep-inside the window may leave the screen.
        {"off screen allowed", {100, 100}, 680, VAlign::top, 980, HAlign::left, false, {1030, 710}},
        {"off screen clamped", {100, 100}, 680, VAlign::top, 980, HAlign::left, true, {950, 630}},
        // Larger than the visible frame: right edge on the right edge, top edge on the top edge.
        {"oversized", {1200, 900}, 0, VAlign::center, 0, HAlign::center, true, {-150, 30}},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Placement::aligned(kVisible, c.window, c.vOffset, c.vAlign, c.hOffset, c.hAlign, c.keepInside),
                  c.expected);
    }
}

TEST(PlacementTests, ClampAndCentre) {
    EXPECT_EQ(Placement::centered(kVisible, {200, 100}), QPoint(450, 330));
    EXPECT_EQ(Placement::clampedInside({0, 0}, {100, 100}, kVisible), QPoint(50, 30));
    EXPECT_EQ(Placement::clampedInside({2000, 2000}, {100, 100}, kVisible), QPoint(950, 630));
    EXPECT_EQ(Placement::clampedInside({300, 200}, {100, 100}, kVisible), QPoint(300, 200));
}

TEST(PlacementTests, CentredOverItsOwner) {
    // The 880x544 onboarding card in the middle of the screen: the 640x480 dialog over its middle.
    EXPECT_EQ(Placement::centeredOver({110, 83, 880, 544}, {640, 480}, kVisible), QPoint(230, 115));
    // An owner at the left edge: the dialog stays on the screen, not half off it.
    EXPECT_EQ(Placement::centeredOver({0, 100, 300, 300}, {640, 480}, kVisible), QPoint(50, 30));
    // Larger than its owner and near the bottom: clamped above the screen's bottom.
    EXPECT_EQ(Placement::centeredOver({400, 600, 200, 120}, {640, 480}, kVisible), QPoint(180, 250));
}

TEST(PlacementTests, NextToTrayAnchor) {
    // A tray icon in a top panel: the window drops below it, right edges aligned.
    const QRect topIcon(900, 5, 22, 22);
    EXPECT_EQ(Placement::nextToAnchor(topIcon, {300, 200}, kVisible, 4), QPoint(622, 31));
    // In a bottom panel: the window goes above it (clamped to the visible bottom).
    const QRect bottomIcon(900, 740, 22, 22);
    EXPECT_EQ(Placement::nextToAnchor(bottomIcon, {300, 200}, kVisible, 4), QPoint(622, 530));
    // Near the left screen edge the window is pushed back inside.
    const QRect leftIcon(10, 5, 22, 22);
    EXPECT_EQ(Placement::nextToAnchor(leftIcon, {300, 200}, kVisible, 4), QPoint(50, 31));
}

}  // namespace
}  // namespace platform
