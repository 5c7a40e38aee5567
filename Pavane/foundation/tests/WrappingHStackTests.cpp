/*
 * Checks a wrapping row layout: the size it reports for an offered width, how it answers with no
 * items or with too little room, and where it puts items under three alignments. The tests build
 * their children through make(), so the expected numbers follow from the fixed sizes given there,
 * a horizontal gap of 10 and a vertical gap of 5. Most tests ask the layout directly, while the
 * last one asks the host widget, which passes the question on to its layout.
 */
#include "Pavane/foundation/WrappingHStack.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using pavane::WrappingHStack;

class PavaneFlowTest : public ::testing::Test {
protected:
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    // Null until make() has run, so a test must call that first.
    WrappingHStack* flow = nullptr;

    void make(std::vector<QSize> sizes, Qt::Alignment alignment = Qt::AlignCenter, std::optional<double> h = 10,
              std::optional<double> v = 5, bool fit = false) {
        flow = new WrappingHStack(host.get(), alignment, h, v, fit);
        for (QSize s : sizes) {
            auto* w = new QWidget(host.get());
            // A bare QWidget has no valid size hint, so the fixed size is what gives the layout
            // something to measure.
            w->setFixedSize(s);
            flow->addWidget(w);
        }
    }
    QRect geometryOf(int i) { return flow->itemAt(i)->geometry(); }
};

TEST_F(PavaneFlowTest, SizesForGivenWidths) {
    make({{40, 20}, {40, 30}, {40, 20}});
    struct Case {
        std::optional<double> width;
        QSizeF expected;
    } cases[] = {
        {100, {100, 30 + 5 + 20}},  // 40+10+40 = 90 fits, the third wraps
        {140, {140, 30}},           // exactly fits: equality does not break
        {139, {139, 55}},
        {30, {40, 20 + 5 + 30 + 5 + 20}},  // narrower than one item: one per row, reported wider
        {std::nullopt, {140, 30}},         // no width offered: one row
        {300, {300, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width ? *c.width : -1);
        EXPECT_EQ(flow->sizeThatFits(c.width, std::nullopt), c.expected);
    }
    // The whole-number call must agree with the table: 30 + 5 + 20 = 55.
    EXPECT_EQ(flow->heightForWidth(100), 55);
    EXPECT_EQ(flow->sizeHint(), QSize(140, 30));
}

TEST_F(PavaneFlowTest, FitContentWidthAndInfiniteWidths) {
    make({{60, 10}, {50, 10}}, Qt::AlignCenter, 10, 5, /*fit*/ true);
    // With fitting on, the width is that of the row, 60 + 10 + 50 = 120, not the 300 offered.
    EXPECT_EQ(flow->sizeThatFits(300, std::nullopt).width(), 120);
    EXPECT_EQ(flow->sizeThatFits(std::numeric_limits<double>::infinity(), std::nullopt).width(), 120);
    flow->setFitContentWidth(false);
    EXPECT_EQ(flow->sizeThatFits(300, std::nullopt).width(), 300);
    EXPECT_TRUE(std::isinf(flow->sizeThatFits(std::numeric_limits<double>::infinity(), std::nullopt).width()));
}

TEST_F(PavaneFlowTest, EmptyAndTooSmallProposals) {
    make({});
    // No items means no size, even though fitting is off and 100 was offered.
    EXPECT_EQ(flow->sizeThatFits(100, 100), QSizeF(0, 0));
    auto* w = new QWidget(host.get());
    w->setFixedSize(50, 40);
    flow->addWidget(w);
    // Smaller than every item in both dimensions: the minimum size, nothing placed.
    EXPECT_TRUE(flow->rows(10, 10).empty());
    EXPECT_EQ(flow->sizeThatFits(10, 10), QSizeF(50, 40));
    // Too small in one dimension only: rows as usual.
    EXPECT_EQ(flow->rows(10, 100).size(), 1u);
}

TEST_F(PavaneFlowTest, PlacementFollowsTheAlignment) {
    make({{40, 20}, {40, 30}, {40, 20}}, Qt::AlignTop | Qt::AlignLeft);
    flow->setGeometry(QRect(0, 0, 100, 60));
    EXPECT_EQ(geometryOf(0), QRect(0, 0, 40, 20));
    EXPECT_EQ(geometryOf(1), QRect(50, 0, 40, 30));
    EXPECT_EQ(geometryOf(2), QRect(0, 35, 40, 20));

    const int builds = flow->rowBuilds();
    flow->setStackAlignment(Qt::AlignBottom | Qt::AlignRight);
    flow->setGeometry(QRect(0, 0, 100, 60));
    EXPECT_EQ(flow->rowBuilds(), builds);  // same key: rows reused
    EXPECT_EQ(geometryOf(0), QRect(10, 10, 40, 20));  // row width 90 pushed right; shorter item pushed down
    EXPECT_EQ(geometryOf(1), QRect(60, 0, 40, 30));
    EXPECT_EQ(geometryOf(2), QRect(60, 35, 40, 20));

    flow->setStackAlignment(Qt::AlignCenter);
    flow->setGeometry(QRect(0, 0, 100, 60));
    // The row is 90 wide in 100, so it starts at 5; the 20 high item sits 5 down in its 30 high
    // row.
    EXPECT_EQ(geometryOf(0), QRect(5, 5, 40, 20));
    EXPECT_EQ(geometryOf(2), QRect(30, 35, 40, 20));
}

TEST_F(PavaneFlowTest, WrapsInsideAWindowThatNarrows) {
    make({{40, 20}, {40, 20}, {40, 20}});
    host->resize(200, 100);
    host->show();
    // Two items take 90 and the third wraps: 20 + 5 + 20 = 45, which leaves no room for layout
    // margins.
    EXPECT_EQ(host->heightForWidth(95), 45);
    EXPECT_EQ(host->heightForWidth(200), 20);
}

}  // namespace
