/*
 * Exercises the burst detector by feeding it paths, kinds and made-up dates, then asking two
 * questions: which burst, if any, covers a file's folder, and whether the events as a whole form
 * an edit storm. Small tables pin the limits of each window, and one test covers the fallback to
 * the edit batch tracker. The last test runs the detector beside a naive model that receives the
 * same events, and compares the answers at many moments. Dates hang off one fixed instant, so
 * results don't depend on when the tests run.
 */
#include "app/model/BurstDetector.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace lumbra;
using platform::Date;

namespace {

class BurstDetectorTest : public ::testing::Test {
protected:
    // Must stay above the detector, which is built from it: members are initialised in declaration
    // order. The detector sees edits recorded here after its construction.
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
    // Offsets run from oldest to newest, so events arrive in date order. The window includes its
    // far edge: at 90 s the oldest event still makes six, at 91 s it leaves five, one too few.
    const std::vector<Case> cases = {
        {"six within the window", {80, 60, 40, 20, 10, 0}, 6},
        {"exactly 90 s counts", {90, 60, 40, 20, 10, 0}, 6},
        {"91 s does not", {91, 60, 40, 20, 10, 0}, std::nullopt},
        {"five are no burst", {60, 40, 20, 10, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh detector for each case, or appearances from the previous row would add to this
        // row's count.
        BurstDetector d(batches);
        const Date now = t0;
        for (double o : c.offsets) d.record("/u/Downloads/f" + std::to_string(int(o)), BurstKind::appearance, now - o);
        // The file asked about was never recorded: the verdict belongs to its folder.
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
    // The eighth save, after e0 to e6. These go straight to the tracker, so the detector itself
    // holds no event and has to answer from the batch.
    batches.recordEdit("/u/proj/a.c", t0 + 8);
    // An edit verdict carries count 0 and the batch's 120 s span, unlike an appearance verdict,
    // which carries the real count.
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
        // Events start 50 s before the question and come 0.1 s apart, so even 150 of them end at
        // 35.1 s before it, inside the minute. Kinds alternate because edits and appearances count
        // towards a storm together.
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
    // The 100th fresh event. Its folder is already among the 20 seen, so the event count alone
    // tips the answer.
    detector.record("/g0/y", BurstKind::edit, t0);
    EXPECT_TRUE(detector.isEditStorm(t0));
    // Events older than a minute never count, pruned or not.
    EXPECT_FALSE(detector.isEditStorm(t0 + 61));
}

// The answers are those of a walk over every event kept as it came, whatever the order of the
// events' dates (a late report of an earlier event), across the storm list's pruning and in
// bursts of one folder and of many: the kept order and the per-folder counts change the cost of
// a question, never its answer.
TEST_F(BurstDetectorTest, AnswersAsAWalkOfEveryEventDoesInAnyOrder) {
    // The walk, as a plain list of what came.
    struct Walk {
        std::vector<std::pair<Date, std::string>> storm;
        std::map<std::string, std::vector<Date>> appearances;
        void record(const std::string& folder, BurstKind kind, Date time) {
            storm.emplace_back(time, folder);
            // The cutoff follows the arriving event's own date, not the latest date seen, so a
            // late report drops less than a current one would.
            if (storm.size() > BurstDetector::pruneAbove)
                std::erase_if(storm, [&](const auto& e) { return e.first < time - BurstDetector::stormWindow; });
            if (kind != BurstKind::appearance) return;
            auto& dates = appearances[folder];
            // Trimmed on each appearance, whatever the list's length. What goes here is lost even
            // to a later question about an earlier moment.
            std::erase_if(dates, [&](Date d) { return d < time - BurstDetector::appearanceWindow; });
            dates.push_back(time);
        }
        bool storming(Date now) const {
            std::set<std::string> folders;
            std::size_t events = 0;
            // No upper bound: an event dated after the moment asked about counts too, which
            // matters for the question set 20 s back.
            for (const auto& [date, folder] : storm)
                if (!(date < now - BurstDetector::stormWindow)) ++events, folders.insert(folder);
            return events >= BurstDetector::stormEvents && folders.size() >= BurstDetector::stormFolders;
        }
        int appeared(const std::string& folder, Date now) const {
            const auto it = appearances.find(folder);
            if (it == appearances.end()) return 0;
            return int(std::count_if(it->second.begin(), it->second.end(),
                                     [&](Date d) { return !(d < now - BurstDetector::appearanceWindow); }));
        }
    };
    struct Case {
        const char* what;
        int events, folders;
        double step, jitter;  // seconds between events, and how far a date may fall behind
    };
    // The first case stays at one folder, so it can never be a storm. In the third, dates fall up
    // to 99.9 s behind, past both windows on arrival. In the last, every date is equal, so the
    // list grows beyond the pruning size with nothing old enough to drop.
    const Case cases[] = {
        {"a burst into one folder, in order", 900, 1, 0.05, 0},
        {"a storm over many folders, late reports among them", 1200, 40, 0.02, 30},
        {"a slow trickle over a few folders, out of order", 700, 12, 0.9, 100},
        {"same-second events across the pruning", 450, 15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BurstDetector d(batches);
        Walk walk;
        std::uint32_t seed = 12345;
        // A fixed seed repeats the same sequence on each run. The product wraps at 32 bits, and
        // the shift discards the low bits, which cycle quickly in such a generator.
        const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        for (int i = 0; i < c.events; ++i) {
            const std::string folder = "/b/f" + std::to_string(next() % c.folders);
            const BurstKind kind = next() % 3 ? BurstKind::appearance : BurstKind::edit;
            const Date time = t0 + i * c.step - (c.jitter > 0 ? double(next() % 1000) / 1000 * c.jitter : 0);
            d.record(folder + "/x" + std::to_string(i), kind, time);
            walk.record(folder, kind, time);
            if (i % 37 != 0) continue;
            // 59.9 and 61 fall on either side of the storm window, 95 lies past the appearance
            // window, and -20 asks about a moment already gone by.
            for (const double ahead : {0.0, 30.0, 59.9, 61.0, 95.0, -20.0}) {
                const Date now = t0 + i * c.step + ahead;
                ASSERT_EQ(d.isEditStorm(now), walk.storming(now)) << "event " << i << ", " << ahead << " s on";
                for (const std::string& probe : {folder, std::string("/b/f0"), std::string("/b/none")}) {
                    const auto verdict = d.userInterestOverride(probe + "/any", now);
                    const int count = walk.appeared(probe, now);
                    // Below the burst size the detector gives no appearance verdict, so both sides
                    // reduce to 0 there. A verdict of another kind also reads as 0.
                    ASSERT_EQ(verdict.has_value() && verdict->kind == BurstKind::appearance ? verdict->count : 0,
                              count >= BurstDetector::burstSize ? count : 0)
                        << probe << " at event " << i << ", " << ahead << " s on";
                }
            }
        }
    }
}
