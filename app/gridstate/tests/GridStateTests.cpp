/*
 * Exercises the selection holder, the refresh gate and the burst controller together, on a manual
 * clock and a four-item displayed list. The fixture wires the gate to a private holder and
 * controller and records grid commands instead of sending them, so the tests read outcomes from
 * the selection, the sent commands and the flush count. Delayed work takes two steps here: advance
 * the clock, then drain the main queue.
 */
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace lumbra;
using platform::URL;
using Reason = RefreshGate::LockReason;

namespace {

URL gridURL(const std::string& name) { return URL::fileURLWithPath("/nonexistent-grid-state/" + name); }

// A gate and batch controller of the test's own, with a private holder and a displayed list.
class GridStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        gate().holder = &holder;
        // Without this pointer, releasing the last drag lock would not run the flush that waits
        // for it.
        gate().batch = &batch_;
        // Reads the member on each call, so a test that reassigns the list changes what the gate
        // sees at once.
        gate().displayed.urls = [this]() -> const std::vector<URL>& { return list; };
        gate().displayed.index = [this](const ItemID& id) -> std::optional<long> {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (ItemID(list[i]) == id) return long(i);
            return std::nullopt;
        };
        gate().sendAction = [this](const LBCAction& action) { sent.push_back(action); };
        batch().batchFlushed = [this] { ++flushedSignals; };
    }
    // Work left on the main queue runs while the fixture's members still exist, since its
    // callbacks capture the fixture.
    void TearDown() override { platform::test::drainMainQueue(); }
    RefreshGate& gate() { return gate_; }
    BatchUpdateController& batch() { return batch_; }
    std::set<URL> selection() const { return holder.selection.get(); }

    // The order matters: batch_ keeps a reference to gate_, so gate_ has to be built before it and
    // destroyed after it.
    platform::ScopedManualClock clock;
    SelectionHolder holder;
    RefreshGate gate_;
    BatchUpdateController batch_{gate_};
    std::vector<URL> list{gridURL("a"), gridURL("b"), gridURL("c"), gridURL("d")};
    std::vector<LBCAction> sent;
    int flushedSignals = 0;
};

TEST_F(GridStateTest, HolderAnnouncesEverySetAndRepublishesIdentitiesOnlyOnChange) {
    // dropFirst() skips the value delivered on subscribing, so both counters start from zero.
    int selectionSends = 0, idSends = 0;
    auto a = holder.selection.publisher().dropFirst().sink([&](const std::set<URL>&) { ++selectionSends; });
    auto b = holder.selectedIDs.publisher().dropFirst().sink([&](const SelectionHolder::IDSet&) { ++idSends; });

    holder.setSelection({gridURL("a")});
    holder.setSelection({gridURL("a")});
    // The second assignment of {a} publishes its URLs again, but it derives the same identity set
    // and stops before storing it: two sends against one.
    EXPECT_EQ(selectionSends, 2);
    EXPECT_EQ(idSends, 1);
    EXPECT_EQ(holder.selectedIDs.get(), (SelectionHolder::IDSet{ItemID(gridURL("a"))}));

    // Two spellings of one file are one identity (a hard link on disk is the same).
    char pattern[] = "/tmp/grid-state-XXXXXX";
    // mkdtemp() writes the generated name into its argument, so the pattern is a writable array.
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    std::ofstream(dir / "x.txt") << "x";
    std::filesystem::create_hard_link(dir / "x.txt", dir / "link.txt");
    holder.setSelection({URL::fileURLWithPath((dir / "x.txt").string()), URL::fileURLWithPath((dir / "link.txt").string())});
    // The selection keeps both paths, while the identity set folds them into one.
    EXPECT_EQ(holder.selection.get().size(), 2u);
    EXPECT_EQ(holder.selectedIDs.get().size(), 1u);
    std::filesystem::remove_all(dir);

    // An assignment from inside an identities observer keeps the outer identities.
    auto nested = holder.selectedIDs.publisher().dropFirst().sink([&](const SelectionHolder::IDSet& ids) {
        if (ids.count(ItemID(gridURL("b")))) holder.setSelection({gridURL("c")});
    });
    // Storing {b} publishes its identities, and the observer then assigns {c}. That nested call
    // stores its URLs but returns early from syncSelectedIDs(), and the outer call finishes with
    // b's identity, so URLs and identities differ on purpose at the end.
    holder.setSelection({gridURL("b")});
    EXPECT_EQ(holder.selection.get(), (std::set<URL>{gridURL("c")}));
    EXPECT_EQ(holder.selectedIDs.get(), (SelectionHolder::IDSet{ItemID(gridURL("b"))}));
}

TEST_F(GridStateTest, InFlightMovesKeepTheLaterDeadlineAndCompareStandardisedPaths) {
    // Both spellings standardise to /tmp/y/a.pdf: one drops "x/..", the other ".".
    holder.markInFlightMove({URL::fileURLWithPath("/tmp/x/../y/a.pdf")}, 30);
    EXPECT_TRUE(holder.isInFlightMove(URL::fileURLWithPath("/tmp/y/./a.pdf")));
    holder.markInFlightMove({URL::fileURLWithPath("/tmp/b.pdf")}, 5);  // shorter: the 30 s stay
    clock->advanceSeconds(29);
    // b.pdf was marked for 5 s only, yet it still counts at 29 s because all marks share the one
    // deadline.
    EXPECT_TRUE(holder.isInFlightMove(URL::fileURLWithPath("/tmp/b.pdf")));
    clock->advanceSeconds(1);
    EXPECT_FALSE(holder.isInFlightMove(URL::fileURLWithPath("/tmp/y/a.pdf"))) << "the deadline is exclusive";
    holder.markInFlightMove({URL::fileURLWithPath("/tmp/c.pdf")}, 5);  // brings the older marks back
    // Expired URLs stay in the set. The new mark moves the deadline from 30 s to 35 s, so a.pdf
    // counts again.
    EXPECT_TRUE(holder.isInFlightMove(URL::fileURLWithPath("/tmp/y/a.pdf")));
}

TEST_F(GridStateTest, LocksCountPerReasonAndTheFirstLockTakesTheSnapshot) {
    holder.setSelection({list[1]});
    gate().lock(Reason::drag);
    holder.setSelection({list[2]});
    gate().lock(Reason::drag);  // already locked: the first snapshot stays
    gate().lock(Reason::tabSwitch);
    // The selection is c by now, but the snapshot holds b, which was selected when the first lock
    // was taken.
    EXPECT_EQ(gate().selectionSnapshot, (std::set<URL>{list[1]}));
    // The reasons come out in enum order, the key order of the map, not in the order they were
    // locked.
    EXPECT_EQ(gate().lockDescription(), "drag:2,tabSwitch:1");

    gate().unlock(Reason::restoreSelection);  // never taken: nothing
    // The drag count goes from 2 to 1; with tabSwitch released next, that one drag lock still
    // keeps the gate closed.
    gate().unlock(Reason::drag);
    gate().unlock(Reason::tabSwitch);
    EXPECT_TRUE(gate().isLocked());
    EXPECT_EQ(selection(), (std::set<URL>{list[2]})) << "nothing applies while a drag lock is left";
    gate().unlock(Reason::drag);
    EXPECT_FALSE(gate().isLocked());
    EXPECT_EQ(gate().lockDescription(), "unlocked");
    EXPECT_EQ(selection(), (std::set<URL>{list[1]})) << "the snapshot comes back";
    gate().unlock(Reason::drag);  // unbalanced: ignored, no count below zero
    EXPECT_EQ(gate().lockCount(Reason::drag), 0);

    EXPECT_EQ(RefreshGate::reason("tabSwitch"), Reason::tabSwitch);
    // The text must match exactly, including case.
    EXPECT_EQ(RefreshGate::reason("TabSwitch"), std::nullopt);
}

// Every case starts with a selected, so the lock puts a in both snapshots, and each case then
// parks values that compete with it. The cases follow the gate's order of preference and share one
// gate, so each also relies on the one before having left nothing parked.
TEST_F(GridStateTest, ApplyPendingTakesTheFirstSourceThatYieldsSomething) {
    const URL gone = gridURL("gone");
    struct Case {
        const char* what;
        std::function<void(RefreshGate&)> park;
        std::set<URL> expected;
    } cases[] = {
        {"drop target first", [&](RefreshGate& g) {
             // Identity and URL are both set because the gate tries a drop target only when it has
             // the two.
             g.pendingDropTargetID = ItemID(list[3]);
             g.pendingDropTargetURL = list[3];
             g.pendingSelectionIDs = std::unordered_set<ItemID>{ItemID(list[2])};
         }, {list[3]}},
        {"burst identities before the snapshot", [&](RefreshGate& g) {
             g.pendingSelectionIDs = std::unordered_set<ItemID>{ItemID(list[2])};
             // The parked URL d ranks below identities, so it loses to c.
             g.pendingSelectionUpdate = std::set<URL>{list[3]};
         }, {list[2]}},
        {"identities all gone: the snapshot's identities", [&](RefreshGate& g) {
             // The vanished identity maps to nothing, and the snapshot's identity a is tried next.
             g.pendingSelectionIDs = std::unordered_set<ItemID>{ItemID(gone)};
         }, {list[0]}},
        {"parked URLs narrowed to the list", [&](RefreshGate& g) {
             // Replaces the identity a that the lock stored, which would otherwise win before the
             // parked URLs are reached.
             g.selectionSnapshotIDs = std::unordered_set<ItemID>{ItemID(gone)};
             g.pendingSelectionUpdate = std::set<URL>{list[3], gone};
         }, {list[3]}},
        {"nothing maps: the selection stays", [&](RefreshGate& g) {
             g.selectionSnapshotIDs = std::unordered_set<ItemID>{ItemID(gone)};
             g.selectionSnapshot = std::set<URL>{gone};
             // A set that is present but empty is skipped like an absent one, so no step clears
             // the selection.
             g.pendingSelectionUpdate = std::set<URL>{};
         }, {list[0]}},
        {"the drag's source folder last", [&](RefreshGate& g) {
             // Both snapshots have to go, or a would be restored before the source folder gets its
             // turn.
             g.selectionSnapshotIDs.reset();
             g.selectionSnapshot.reset();
             g.sourceFolderForExternalDrag = list[1];
             g.sourceFolderIDForExternalDrag = ItemID(list[1]);
         }, {list[1]}},
    };
    for (const auto& c : cases) {
        holder.setSelection({list[0]});
        gate().lock(Reason::tabSwitch);
        // Parking comes after the lock because lock() fills the snapshots that some cases
        // overwrite.
        c.park(gate());
        gate().unlock(Reason::tabSwitch);
        EXPECT_EQ(selection(), c.expected) << c.what;
        EXPECT_FALSE(gate().pendingSelectionUpdate || gate().pendingSelectionIDs || gate().selectionSnapshot ||
                     gate().pendingDropTargetID || gate().sourceFolderIDForExternalDrag)
            << c.what << ": everything parked is cleared";
    }
}

TEST_F(GridStateTest, AnAppliedDropTargetScrollsToItAfterFiftyMilliseconds) {
    gate().lock(Reason::restoreSelection);
    gate().pendingDropTargetID = ItemID(list[2]);
    gate().pendingDropTargetURL = list[2];
    gate().unlock(Reason::restoreSelection);
    EXPECT_EQ(selection(), (std::set<URL>{list[2]}));
    // The manual clock stands still between the unlock and this check, so the times can be
    // compared for equality.
    EXPECT_EQ(gate().dropTargetAppliedAt, clock->now());
    // This drain comes at 0 ms, when the scroll is queued but not yet due; the selection itself
    // changed inside unlock().
    platform::test::drainMainQueue();
    EXPECT_TRUE(sent.empty());
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(sent, (std::vector<LBCAction>{LBCAction::ScrollToItem(list[2])}));
}

// Identities are frozen at the first event only, so later changes to the selection or to the list
// order do not alter what is restored.
TEST_F(GridStateTest, BurstFreezesTheSelectionAndFlushesAfterTheLastEventsDebounce) {
    holder.setSelection({list[2]});
    batch().beginBatch();
    batch().scheduleFlush();
    holder.setSelection({list[0]});  // the model moved the selection meanwhile
    // Counts the event but freezes nothing again: the frozen selection is still c, not a.
    batch().beginBatch();
    EXPECT_EQ(batch().batchEventCount, 2);
    clock->advanceSeconds(0.3);
    // The first flush was due at 0.35 s. This call at 0.3 s cancels it and sets a new one for 0.65
    // s, so the drain at 0.6 s finds nothing to run.
    batch().scheduleFlush();  // postpones
    clock->advanceSeconds(0.3);
    platform::test::drainMainQueue();
    EXPECT_TRUE(batch().isBatchUpdate);
    EXPECT_TRUE(gate().isLocked());
    // The list changes under the burst: c moves to the front.
    list = {list[2], list[0], list[1]};
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_FALSE(batch().isBatchUpdate);
    EXPECT_FALSE(gate().isLocked());
    // Named directly because the list was reordered: list[2] is b now, while the frozen identity
    // of c maps to position 0.
    EXPECT_EQ(selection(), (std::set<URL>{gridURL("c")}));
    EXPECT_EQ(flushedSignals, 1);
    batch().flush();  // no burst: nothing more
    EXPECT_EQ(flushedSignals, 1);
}

TEST_F(GridStateTest, AFlushDuringADragWaitsForTheDragAndRestoresOnce) {
    holder.setSelection({list[1]});
    gate().lock(Reason::drag);
    // The drag lock already took the snapshot {b}. The burst freezes the same selection and adds
    // its own restoreSelection lock.
    batch().beginBatch();
    holder.setSelection({list[3]});
    // No debounce was scheduled, so this goes straight to flush(), which meets the drag lock and
    // only sets the waiting flag.
    batch().flushNow();
    EXPECT_TRUE(batch().pendingFlushAfterDrag);
    EXPECT_TRUE(batch().isBatchUpdate);
    EXPECT_EQ(flushedSignals, 0);
    int assignments = 0;
    // Subscribed after the move to d, so only assignments made by the restore are counted.
    auto counting = holder.selection.publisher().dropFirst().sink([&](const std::set<URL>&) { ++assignments; });
    // The drag count drops to 0 and the waiting flush runs: it parks b and releases
    // restoreSelection, which selects b. Back in the outer unlock() nothing is parked any more, so
    // b is assigned once and not twice.
    gate().unlock(Reason::drag);
    EXPECT_FALSE(batch().pendingFlushAfterDrag);
    EXPECT_FALSE(gate().isLocked());
    EXPECT_EQ(selection(), (std::set<URL>{list[1]}));
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(flushedSignals, 1);
}

}  // namespace
