/*
 * Checks the width of a progress bar's fill, first as a number and then in grabbed pixels.
 */
#include "Pavane/foundation/ProgressLine.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PavaneProgressLineTest, FillWidthIsClampedToTheTrack) {
    // NAN needs its own case because comparisons with it are false, so a plain range check could
    // let it through.
    const std::pair<double, double> cases[] = {{0.5, 100}, {1.3, 200}, {1.0, 200}, {0.0, 0}, {-0.4, 0}, {NAN, 0}};
    for (auto [ratio, expected] : cases) {
        SCOPED_TRACE(ratio);
        EXPECT_DOUBLE_EQ(pavane::ProgressLine::fillWidthFor(200, ratio), expected);
        pavane::ProgressLine line(ratio, Qt::red);
        line.resize(200, 6);
        EXPECT_DOUBLE_EQ(line.paintedFillWidth(), expected);
    }
}

TEST(PavaneProgressLineTest, PaintsFillFromTheLeadingEdge) {
    pavane::ProgressLine line(0.0, QColor(255, 0, 0));
    line.resize(200, 20);
    line.setProgressRatio(-2);  // clamped: nothing filled
    QImage empty = line.grab().toImage();
    EXPECT_GT(QColor(empty.pixel(20, 10)).green(), 100);  // track only, no red fill
    line.setProgressRatio(0.5);
    QImage half = line.grab().toImage();
    // Half of 200 puts the end of the fill at column 100, between the two columns probed here.
    EXPECT_EQ(QColor(half.pixel(50, 10)), QColor(255, 0, 0));
    EXPECT_NE(QColor(half.pixel(150, 10)), QColor(255, 0, 0));
    line.setProgressRatio(7);
    QImage full = line.grab().toImage();
    EXPECT_EQ(QColor(full.pixel(150, 10)), QColor(255, 0, 0));
    // The ratio is kept as it was set; clamping applies to the painted width, not to the stored
    // value.
    EXPECT_DOUBLE_EQ(line.progressRatio(), 7);
}

}  // namespace
