#include "app/model/BurstDetector.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

using namespace lumbra;
using platform::Date;

namespace {

class BurstDetectorTest : public ::testing::Test {
protected:
    EditBatchTracker batches;
    BurstDetector detector{batches};
    Date t0 = Date::fromTimeIntervalSinceReferenceDate(800000000);
};

}  // namespace

TEST_F(BurstDetectorTest, SixAppearancesWithinNinetySecondsAreABurst) {
    struct Case {
        const char* what;
        std::vector<double> offsets;  // seconds before now
        std::optional<int> count;
    };
    const std::vector<Case> cases = {
        {"six within the window", {80, 60, 40, 20, 10, 0}, 6},
        {"exactly 90 s counts", {90, 60, 40, 20, 10, 0}, 6},
        {"91 s does not", {91, 60, 40, 20, 10, 0}, std::nullopt},
        {"five are no burst", {60, 40, 20, 10, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        BurstDetector d(batches);
        const Date now = t0;
        for (double o : c.offsets) d.record("/u/Downloads/f" + std::to_string(int(o)), BurstKind::appearance, now - o);
        const auto v = d.userInterestOverride("/u/Downloads/any.txt", now);
        if (!c.count) {
            EXPECT_FALSE(v.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(v.has_value()) << c.what;
        EXPECT_EQ(*v, (BurstVerdict{BurstKind::appearance, "/u/Downloads", *c.count, 90})) << c.what;
    }
}

TEST_F(BurstDetectorTest, EditBatchAnswersWhenNoBurst) {
    platform::ScopedManualClock clock(t0 + 10);
    // Eight saves in one folder within two minutes make a batch.
    for (int i = 0; i < 7; ++i) batches.recordEdit("/u/proj/e" + std::to_string(i) + ".c", t0 + i);
    batches.recordEdit("/u/proj/a.c", t0 + 8);
    EXPECT_EQ(detector.userInterestOverride("/u/proj/a.c", t0 + 10),
              (BurstVerdict{BurstKind::edit, "/u/proj", 0, 120}));
    EXPECT_FALSE(detector.userInterestOverride("/u/other/b.c", t0 + 10).has_value());
}

TEST_F(BurstDetectorTest, EditStormNeedsHundredEventsOverTenFolders) {
    struct Case {
        int events;
        int folders;
        bool storm;
    };
    for (const auto& c : std::vector<Case>{{100, 10, true}, {99, 10, false}, {100, 9, false}, {150, 12, true}}) {
        BurstDetector d(batches);
        for (int i = 0; i < c.events; ++i)
            d.record("/f" + std::to_string(i % c.folders) + "/x", i % 2 ? BurstKind::edit : BurstKind::appearance,
                     t0 - 50 + i * 0.1);
        EXPECT_EQ(d.isEditStorm(t0), c.storm) << c.events << " events, " << c.folders << " folders";
    }
}

TEST_F(BurstDetectorTest, OldStormEventsArePrunedPastTwoHundred) {
    for (int i = 0; i < 200; ++i) detector.record("/f" + std::to_string(i % 20) + "/x", BurstKind::edit, t0 - 120);
    // The 201st event drops every event older than a minute; 99 fresh ones then make no storm.
    for (int i = 0; i < 99; ++i) detector.record("/g" + std::to_string(i % 20) + "/x", BurstKind::edit, t0);
    EXPECT_FALSE(detector.isEditStorm(t0));
    detector.record("/g0/y", BurstKind::edit, t0);
    EXPECT_TRUE(detector.isEditStorm(t0));
    // Events older than a minute never count, pruned or not.
    EXPECT_FALSE(detector.isEditStorm(t0 + 61));
}
