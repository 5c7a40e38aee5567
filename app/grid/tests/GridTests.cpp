#include "app/base/LBSignal.h"
#include "app/grid/AutomaticScroller.h"
#include "app/tiles/DragExitFrame.h"
#include "app/tiles/DragOutActions.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/PathKey.h"
#include "app/grid/LBCItemView.h"
#include "app/grid/LBCollectionCoordinator.h"
#include "app/grid/LBCollectionView.h"
#include "app/grid/tests/GridTestSupport.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/fileops/DropProgressTracker.h"
#include "app/fileops/FileChunkedCopier.h"
#include "app/tiles/FileUndoManager.h"
#include "app/uicommon/PanelControl.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PreviewPanel.h"
#include "platform/testsupport/TempHome.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <semaphore>
#include <unordered_set>

using namespace lumbra;
using platform::IndexSet;
using platform::URL;

namespace {

URL tileURL(int i) { return URL::fileURLWithPath("/nonexistent-grid/f" + std::to_string(i) + ".txt"); }

std::vector<URL> tileURLs(int n) {
    std::vector<URL> out;
    for (int i = 0; i < n; ++i) out.push_back(tileURL(i));
    return out;
}

// The grid of the harness, with the model's filter text, drop records and warm paths.
class GridFixture : public lumbra::test::GridHarness {
protected:
    void make(std::vector<URL> first) {
        displayed = first;
        auto config = gridConfig();
        config.model.filterText = [this] { return filterText; };
        config.model.recordDroppedFiles = [this](const URL& destination,
                                                 const std::vector<std::pair<URL, URL>>& pairs, bool copied) {
            recordedDrops.push_back({destination, pairs, copied});
            dropSteps.push_back("record");
        };
        config.model.warmPaths = [this] {
            ++warmPathReads;
            return warmPaths;
        };
        config.model.index = [this, index = config.model.index](const ItemID& id) {
            ++indexAsks;
            return index(id);
        };
        show(std::move(config));
    }
    void replace(std::vector<URL> list) {
        displayed = list;
        replaced.send(list);
        platform::test::drainMainQueue();
    }

    InternalCollectionView& view() { return *grid->collectionView(); }
    NSCollectionController& controller() { return grid->controller(); }
    QPoint centre(int index) { return view().itemRect(index).center() - view().scrollOffset(); }
    void mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent event(type, QPointF(at), QPointF(view().viewport()->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(view().viewport(), &event);
    }
    void key(int qtKey, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent event(QEvent::KeyPress, qtKey, mods);
        QApplication::sendEvent(&view(), &event);
    }
    std::set<URL> held() const { return holder.selection.get(); }

    std::string filterText;
    struct RecordedDrop {
        URL destination;
        std::vector<std::pair<URL, URL>> pairs;
        bool copied = false;
        friend bool operator==(const RecordedDrop&, const RecordedDrop&) = default;
    };
    std::vector<RecordedDrop> recordedDrops;
    std::vector<std::string> dropSteps;
    std::unordered_set<std::string> warmPaths;
    int warmPathReads = 0;
    int indexAsks = 0;  // the model's identity look-ups
};

TEST_F(GridFixture, FirstListArrivesOneTurnLaterAndAnEmptyListIsSixteenPaddingCells) {
    displayed = tileURLs(3);
    LBCollectionView::Config config;
    config.items = NSCollectionController::urlArrayFromSequence(displayed);
    config.selectionHolder = &holder;
    config.services = services();
    grid = new LBCollectionView(std::move(config));
    grid->resize(1210, 475);
    EXPECT_EQ(view().numberOfItems(), 0) << "an empty snapshot first";
    platform::test::drainMainQueue();
    EXPECT_EQ(view().numberOfItems(), 3);
    auto* cell = qobject_cast<LBCItemView*>(view().cellForIndex(1));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->url, tileURL(1));
    EXPECT_TRUE(cell->content()) << "the least tile";

    EXPECT_EQ(NSCollectionController::urlArrayFromSequence({}),
              std::vector<std::optional<URL>>(NSCollectionController::paddingCellCount));
    delete grid;
    grid = nullptr;
    make({});
    EXPECT_EQ(view().numberOfItems(), 16);
    EXPECT_FALSE(controller().url(3));
    EXPECT_FALSE(controller().url(99)) << "outside the list reads as padding";
}

TEST_F(GridFixture, ALaterDuplicateIdentityKeepsItsOwnCell) {
    char pattern[] = "/tmp/grid-dup-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "c.txt") << "c";
    std::filesystem::create_hard_link(dir / "a.txt", dir / "a-link.txt");
    const URL a = URL::fileURLWithPath((dir / "a.txt").string());
    const URL link = URL::fileURLWithPath((dir / "a-link.txt").string());
    const URL c = URL::fileURLWithPath((dir / "c.txt").string());
    ASSERT_EQ(ItemID(a), ItemID(link));

    platform::ScopedLogCapture log;
    make({a, link, c});
    EXPECT_EQ(view().numberOfItems(), 3);
    const auto& snapshot = controller().snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[1], NSCollectionController::LBItem::file(ItemID(link.path(), true)));
    EXPECT_NE(snapshot[0], snapshot[1]);
    for (int i = 0; i < 3; ++i) {
        auto* cell = qobject_cast<LBCItemView*>(view().cellForIndex(i));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->url, (std::vector<URL>{a, link, c})[std::size_t(i)]);
    }
    EXPECT_TRUE(log.contains("applySnapshot: dropped 1 duplicate item identifiers"));
    std::filesystem::remove_all(dir);
}

// Later lists take over the identities of the entries that stay; what they give must be what a
// fresh snapshot of the same list gives.
TEST_F(GridFixture, ASnapshotOfANewListMatchesAFreshOne) {
    char pattern[] = "/tmp/grid-next-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "b.txt") << "b";
    std::ofstream(dir / "c.txt") << "c";
    std::filesystem::create_hard_link(dir / "a.txt", dir / "a-link.txt");
    const URL a = URL::fileURLWithPath((dir / "a.txt").string());
    const URL link = URL::fileURLWithPath((dir / "a-link.txt").string());
    const URL b = URL::fileURLWithPath((dir / "b.txt").string());
    const URL c = URL::fileURLWithPath((dir / "c.txt").string());
    const URL missing = URL::fileURLWithPath("/nonexistent-grid/missing.txt");
    // The snapshot made from nothing before: every entry looked up, a repeated identity under its path.
    const auto fresh = [](const std::vector<URL>& list) {
        std::vector<NSCollectionController::LBItem> out;
        std::unordered_set<ItemID> seen;
        for (const auto& url : list) {
            ItemID id(url);
            if (!seen.insert(id).second) seen.insert(id = ItemID(url.path(), true));
            out.push_back(NSCollectionController::LBItem::file(id));
        }
        return out;
    };

    make({a, link, missing, tileURL(0), tileURL(1), tileURL(2)});
    ASSERT_EQ(controller().snapshot(), fresh(displayed));
    const struct {
        const char* what;
        std::vector<URL> list;
    } steps[] = {
        {"new entries on top, the last one gone", {tileURL(7), tileURL(8), a, link, missing, tileURL(0), tileURL(1)}},
        {"the link's twin gone: the link has its file's identity again", {tileURL(7), link, missing, tileURL(0), tileURL(1)}},
        {"the twin back after the link", {tileURL(7), link, a, missing, tileURL(0), tileURL(1)}},
        {"moved to the top, two dropped in the middle", {tileURL(1), tileURL(7), b, missing, tileURL(0)}},
    };
    for (const auto& step : steps) {
        replace(step.list);
        EXPECT_EQ(controller().snapshot(), fresh(step.list)) << step.what;
    }
    // A cell renamed in place and then a new list: the renamed entry is looked up under its new
    // path (here another file's), not given the identity its old path had.
    displayed[2] = c;
    renames.send({{}, {{b, c}}});
    platform::test::drainMainQueue();
    const std::vector<URL> after = {tileURL(9), tileURL(1), tileURL(7), c, missing, tileURL(0)};
    replace(after);
    EXPECT_EQ(controller().snapshot(), fresh(after));

    // Lists shown a moment ago come back whole (tab switches back): the one kept for the same
    // list is taken while the path cache has not moved; once a file behind one of its paths was
    // replaced and the cache forgot the path, its identities are looked up again.
    const std::vector<URL> earlier = {tileURL(7), link, missing, tileURL(0), tileURL(1)};
    const std::vector<URL> withA = {tileURL(7), link, a, missing, tileURL(0), tileURL(1)};
    replace(earlier);
    EXPECT_EQ(controller().snapshot(), fresh(earlier)) << "a list shown before";
    replace(withA);
    EXPECT_EQ(controller().snapshot(), fresh(withA)) << "the list shown before it";
    std::ofstream(dir / "a.next") << "another";
    std::filesystem::rename(dir / "a.next", dir / "a.txt");
    lumbra::ItemIDPathCache::shared().remove(a.path());
    replace(earlier);
    replace(withA);
    EXPECT_EQ(controller().snapshot(), fresh(withA)) << "a path of it holds another file now";
    EXPECT_NE(ItemID(a), ItemID(link));
    std::filesystem::remove_all(dir);
}

TEST_F(GridFixture, UpdatesSkipAnEqualListHoldBackDuringAPressAndKeepTheScrollInRange) {
    make(tileURLs(200));
    const auto generation = controller().dataGeneration;
    replace(tileURLs(200));
    EXPECT_EQ(controller().dataGeneration, generation) << "an unchanged list costs one comparison";

    // Two replacements while the button is held in the grid: neither applies; at release only the second.
    mouse(QEvent::MouseButtonPress, centre(2));
    replace(tileURLs(150));
    replace(tileURLs(120));
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(view().numberOfItems(), 200);
    mouse(QEvent::MouseButtonRelease, centre(2));
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(view().numberOfItems(), 120);
    EXPECT_EQ(controller().dataGeneration, generation + 1);

    // Scrolled near the end, a shorter list clamps the offset.
    view().scrollToPoint({0, view().maximumScrollY()});
    replace(tileURLs(30));
    EXPECT_EQ(view().scrollOffset().y(), view().maximumScrollY());
    EXPECT_GE(view().scrollOffset().y(), 0);
}

TEST_F(GridFixture, ScrollToTopSelectsTheFirstFileAndFocusIsKept) {
    make(tileURLs(100));
    view().setFocus();
    const bool focused = view().hasFocus();
    view().scrollToPoint({0, 800});
    holder.setSelection({tileURL(50)});
    gate.pendingScrollToTop = true;
    auto list = tileURLs(100);
    std::rotate(list.begin(), list.begin() + 1, list.end());
    replace(list);
    EXPECT_EQ(view().scrollOffset().y(), 0);
    EXPECT_EQ(held(), (std::set<URL>{list[0]}));
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{0}));
    EXPECT_FALSE(gate.pendingScrollToTop);
    EXPECT_EQ(view().hasFocus(), focused);
}

TEST_F(GridFixture, RenamesApplyInPlaceAndReloadOnlyTheRenamedCell) {
    make(tileURLs(10));
    const auto generation = controller().dataGeneration;
    const URL renamed = URL::fileURLWithPath("/nonexistent-grid/renamed.txt");
    displayed[4] = renamed;
    renames.send({{ItemID(renamed)}, {{tileURL(4), renamed}, {URL::fileURLWithPath("/elsewhere/x"), renamed}}});
    platform::test::drainMainQueue();
    EXPECT_EQ(controller().url(4), renamed);
    EXPECT_EQ(controller().dataGeneration, generation + 1);
    auto* cell = qobject_cast<LBCItemView*>(view().cellForIndex(4));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->url, renamed);
    EXPECT_EQ(view().numberOfItems(), 10);

    // Pairs apply in order: a name renamed twice in one batch ends at its last name, and two
    // files trading names through a third trade cells.
    const URL tmp = URL::fileURLWithPath("/nonexistent-grid/tmp.txt");
    const URL last = URL::fileURLWithPath("/nonexistent-grid/last.txt");
    renames.send({{}, {{tileURL(1), tmp}, {tmp, last}}});
    platform::test::drainMainQueue();
    EXPECT_EQ(controller().url(1), last);
    renames.send({{}, {{tileURL(2), tmp}, {tileURL(3), tileURL(2)}, {tmp, tileURL(3)}}});
    platform::test::drainMainQueue();
    EXPECT_EQ(controller().url(2), tileURL(3));
    EXPECT_EQ(controller().url(3), tileURL(2));
}

// A batch whose old or new names all show in the grid (a list published before its renames shows
// the new ones) reloads their cells by their positions here and asks nothing of the model, whose
// index of the whole list would be built for the same cells; a pair with neither name in the grid
// still reloads the cell the model knows the file at.
TEST_F(GridFixture, RenamesFoundInTheGridAskTheModelNothing) {
    make(tileURLs(10));
    const URL renamed = URL::fileURLWithPath("/nonexistent-grid/renamed.txt");
    const URL moved = URL::fileURLWithPath("/nonexistent-grid/moved.txt");
    const URL unseen = URL::fileURLWithPath("/nonexistent-grid/unseen.txt");
    struct Case {
        const char* what;
        lumbra::GridRenames batch;
        bool listFirst;  // the model's list with the new name reaches the grid before the renames
        std::size_t at;  // the cell the file is at
        URL shown;       // what that cell shows after the renames
        bool asks;
    } cases[] = {
        {"every old name shown", {{ItemID(renamed)}, {{tileURL(4), renamed}}}, false, 4, renamed, false},
        {"the new name shown already", {{ItemID(moved)}, {{tileURL(6), moved}}}, true, 6, moved, false},
        {"neither name shown", {{ItemID(unseen)}, {{URL::fileURLWithPath("/elsewhere/x"), unseen}}}, false, 8, tileURL(8), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        displayed[c.at] = c.batch.mapping.back().second;
        if (c.listFirst) replace(displayed);
        indexAsks = 0;
        renames.send(c.batch);
        platform::test::drainMainQueue();
        EXPECT_EQ(indexAsks > 0, c.asks);
        EXPECT_EQ(controller().url(int(c.at)), c.shown);
        auto* cell = qobject_cast<LBCItemView*>(view().cellForIndex(int(c.at)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->url, c.shown);
    }
}

TEST_F(GridFixture, ARenameAheadOfTheModelsListReloadsItsCellAndKeepsTheSelection) {
    // The order of a rename made in the panel: the selection follows the new name first, the
    // renames reach the grid while the model still shows the old list (its index knows no new
    // name), and the model's list with the new name comes a turn later, equal to the grid's.
    make(tileURLs(10));
    holder.setSelection({tileURL(4)});
    platform::test::drainMainQueue();
    ASSERT_EQ(view().selectionIndexes(), (IndexSet{4}));
    const URL renamed = URL::fileURLWithPath("/nonexistent-grid/renamed.txt");
    holder.setSelection({renamed});
    renames.send({{ItemID(renamed)}, {{tileURL(4), renamed}}});
    platform::test::drainMainQueue();
    displayed[4] = renamed;
    replace(displayed);
    auto* cell = qobject_cast<LBCItemView*>(view().cellForIndex(4));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->url, renamed) << "the tile shows the new name";
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{4})) << "the renamed tile stays selected";
    EXPECT_EQ(held(), (std::set<URL>{renamed}));
}

TEST_F(GridFixture, HolderAndGridFollowEachOtherWithTheFirstFileRule) {
    make(tileURLs(10));
    clock->advanceSeconds(0.1);
    platform::test::drainMainQueue();
    // An empty holder with files shown: cell 0 at once, the holder one turn later.
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{0}));
    EXPECT_EQ(held(), (std::set<URL>{tileURL(0)}));

    holder.setSelection({tileURL(3), tileURL(5)});
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{3, 5})) << "the grid follows the announced value at once";
    holder.setSelection({URL::fileURLWithPath("/not/shown")});
    EXPECT_TRUE(view().selectionIndexes().empty());

    struct Case {
        const char* what;
        std::function<void()> arrange, undo;
    } blocked[] = {
        {"gate locked", [this] { gate.lock(RefreshGate::LockReason::tabSwitch); },
         [this] { gate.activeLocks.clear(); }},
        {"burst open", [this] { batch.isBatchUpdate = true; }, [this] { batch.isBatchUpdate = false; }},
        {"drop target 1.5 s ago", [this] { gate.dropTargetAppliedAt = clock->now() - 1.5; },
         [this] { gate.dropTargetAppliedAt.reset(); }},
    };
    for (const auto& c : blocked) {
        holder.setSelection({tileURL(2)});
        c.arrange();
        holder.setSelection({});
        grid->coordinator()->applyHolderSelection();
        platform::test::drainMainQueue();
        EXPECT_TRUE(view().selectionIndexes().empty()) << c.what;
        EXPECT_TRUE(held().empty()) << c.what;
        c.undo();
    }

    // A click while a drag lock is held leaves the holder alone.
    holder.setSelection({tileURL(1)});
    gate.lock(RefreshGate::LockReason::drag);
    mouse(QEvent::MouseButtonPress, centre(6));
    mouse(QEvent::MouseButtonRelease, centre(6));
    EXPECT_EQ(held(), (std::set<URL>{tileURL(1)}));
    gate.activeLocks.clear();
}

TEST_F(GridFixture, MouseSelectsLikeAFileManager) {
    make(tileURLs(40));
    struct Step {
        const char* what;
        int index;
        Qt::KeyboardModifiers mods;
        QPoint moveBy;  // before the release
        IndexSet afterPress, afterRelease;
        std::optional<int> anchor;
    } steps[] = {
        {"plain click", 2, {}, {}, {2}, {2}, 2},
        {"Ctrl adds", 5, Qt::ControlModifier, {}, {2, 5}, {2, 5}, 2},
        {"Ctrl adds another", 7, Qt::ControlModifier, {}, {2, 5, 7}, {2, 5, 7}, 2},
        {"plain click in the group keeps it until release", 5, {}, {}, {2, 5, 7}, {5}, 5},
        {"Ctrl adds", 9, Qt::ControlModifier, {}, {5, 9}, {5, 9}, 5},
        {"Ctrl on a selected item: toggled off at release", 9, Qt::ControlModifier, {3, 0}, {5, 9}, {5}, 5},
        {"Shift extends from the anchor", 8, Qt::ShiftModifier, {}, {5, 6, 7, 8}, {5, 6, 7, 8}, 5},
        {"a group click moved 3.1 points keeps the group", 6, {}, {3, 1}, {5, 6, 7, 8}, {5, 6, 7, 8}, 5},
    };
    for (const auto& s : steps) {
        mouse(QEvent::MouseButtonPress, centre(s.index), s.mods);
        EXPECT_EQ(view().selectionIndexes(), s.afterPress) << s.what;
        if (!s.moveBy.isNull()) mouse(QEvent::MouseMove, centre(s.index) + s.moveBy, s.mods);
        mouse(QEvent::MouseButtonRelease, centre(s.index) + s.moveBy, s.mods);
        EXPECT_EQ(view().selectionIndexes(), s.afterRelease) << s.what;
        std::set<URL> urls;
        for (int i : s.afterRelease) urls.insert(tileURL(i));
        EXPECT_EQ(held(), urls) << s.what;
        EXPECT_EQ(controller().selectionAnchor, s.anchor) << s.what;
    }

    // Empty space keeps the selection; Select All selects nothing.
    mouse(QEvent::MouseButtonPress, QPoint(5, 3));
    mouse(QEvent::MouseButtonRelease, QPoint(5, 3));
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{5, 6, 7, 8}));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{5, 6, 7, 8}));

    // A list replacement during the gesture makes the release do nothing.
    mouse(QEvent::MouseButtonPress, centre(1));
    EXPECT_EQ(view().selectionIndexes(), (IndexSet{1}));
    controller().updateItems(tileURLs(41), true);
    holder.setSelection({tileURL(3)});
    mouse(QEvent::MouseButtonRelease, centre(1));
    EXPECT_EQ(held(), (std::set<URL>{tileURL(3)}));
}

// A list change around the anchor (an item arriving in front of it) leaves the anchor on its item,
// so a Shift-click after it selects from that item; an anchor whose item left the list is gone.
TEST_F(GridFixture, TheShiftClickAnchorStaysOnItsItemWhenTheListChanges) {
    make(tileURLs(6));
    mouse(QEvent::MouseButtonPress, centre(4));
    mouse(QEvent::MouseButtonRelease, centre(4));
    ASSERT_EQ(controller().selectionAnchor, std::optional<int>(4));
    std::vector<URL> grown{tileURL(100)};
    for (const auto& url : tileURLs(6)) grown.push_back(url);
    controller().updateItems(grown, false);
    EXPECT_EQ(controller().selectionAnchor, std::optional<int>(5)) << "the anchor follows its item";
    mouse(QEvent::MouseButtonPress, centre(2), Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, centre(2), Qt::ShiftModifier);
    EXPECT_EQ(held(), (std::set<URL>{tileURL(1), tileURL(2), tileURL(3), tileURL(4)}));

    std::vector<URL> without;
    for (const auto& url : grown)
        if (url != tileURL(4)) without.push_back(url);
    controller().updateItems(without, false);
    EXPECT_EQ(controller().selectionAnchor, std::nullopt) << "the anchor's item left the list";
}

// The tiles read the keyboard focus from the holder they are given, which is the grid's: the focus
// goes there, not to the process's holder.
TEST_F(GridFixture, KeyboardFocusIsKeptInTheGridsOwnHolder) {
    EXPECT_TRUE(SelectionHolder().gridHasKeyboardFocus.get()) << "a new holder starts focused";
    make(tileURLs(4));
    SelectionHolder::shared().gridHasKeyboardFocus.set(false);
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&view(), &in);
    EXPECT_TRUE(holder.gridHasKeyboardFocus.get());
    EXPECT_FALSE(SelectionHolder::shared().gridHasKeyboardFocus.get()) << "the grid's holder, not the process's";
    SelectionHolder::shared().gridHasKeyboardFocus.set(true);

    // A tile's menu (a popup) or another window taking the activation leaves the grid its window's
    // focus widget: the selected tiles keep their look. Any other loss clears the flag.
    struct Case {
        Qt::FocusReason reason;
        bool kept;
    } cases[] = {
        {Qt::PopupFocusReason, true},
        {Qt::ActiveWindowFocusReason, true},
        {Qt::TabFocusReason, false},
        {Qt::MouseFocusReason, false},
        {Qt::OtherFocusReason, false},
    };
    for (const auto& c : cases) {
        holder.gridHasKeyboardFocus.set(true);
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(&view(), &out);
        EXPECT_EQ(holder.gridHasKeyboardFocus.get(), c.kept) << int(c.reason);
    }
}

// Shift-click selects from the controller's anchor to the tile pressed, trimming what lies
// outside, upwards as downwards and inside the selection; the view's own anchor plays no part.
TEST_F(GridFixture, ShiftClickSelectsFromTheAnchorToThePressedTile) {
    make(tileURLs(40));
    // The view's own anchor drifts to 20 with a plain click there.
    mouse(QEvent::MouseButtonPress, centre(20));
    mouse(QEvent::MouseButtonRelease, centre(20));
    struct Case {
        IndexSet selection;
        std::optional<int> anchor;
        int clicked;
        IndexSet after;
        int anchorAfter;
    } cases[] = {
        {{8}, 8, 5, {5, 6, 7, 8}, 8},
        {{5, 6, 7, 8}, 5, 3, {3, 4, 5}, 5},
        {{2, 3, 4, 5, 6, 7, 8, 9}, 4, 6, {4, 5, 6}, 4},
        {{5, 9}, std::nullopt, 7, {5, 6, 7}, 5},
        {{5}, 5, 8, {5, 6, 7, 8}, 5},
        {{12, 13}, 13, 13, {13}, 13},
    };
    for (const auto& c : cases) {
        std::set<URL> urls;
        for (int i : c.selection) urls.insert(tileURL(i));
        holder.setSelection(urls);
        ASSERT_EQ(view().selectionIndexes(), c.selection);
        controller().selectionAnchor = c.anchor;
        mouse(QEvent::MouseButtonPress, centre(c.clicked), Qt::ShiftModifier);
        mouse(QEvent::MouseButtonRelease, centre(c.clicked), Qt::ShiftModifier);
        const std::string what = "Shift-click " + std::to_string(c.clicked) + " from anchor " +
                                 (c.anchor ? std::to_string(*c.anchor) : std::string("none"));
        EXPECT_EQ(view().selectionIndexes(), c.after) << what;
        std::set<URL> expected;
        for (int i : c.after) expected.insert(tileURL(i));
        EXPECT_EQ(held(), expected) << what;
        EXPECT_EQ(controller().selectionAnchor, c.anchorAfter) << what;
    }
}

TEST_F(GridFixture, ARubberBandSelectionReachesTheHolderAtTheRelease) {
    make(tileURLs(40));
    mouse(QEvent::MouseButtonPress, centre(2));
    mouse(QEvent::MouseButtonRelease, centre(2));
    ASSERT_EQ(held(), (std::set<URL>{tileURL(2)}));

    // The gap under the first row, left of the first column: empty space.
    const QPoint gapUnderRow0(8, view().itemRect(0).bottom() + 10);
    const QPoint gapUnderRow1(8, view().itemRect(8).bottom() + 10);
    ASSERT_LT(view().indexAt(gapUnderRow0 + view().scrollOffset()), 0);
    struct Band {
        const char* what;
        QPoint from;
        int to;  // the band ends on this cell's centre
        Qt::KeyboardModifiers mods;
        IndexSet held;
    } bands[] = {
        // A press on empty space keeps the selection, so a band adds what it covers.
        {"a plain band", gapUnderRow0, 10, {}, {2, 8, 9, 10}},
        {"a Ctrl band", gapUnderRow1, 17, Qt::ControlModifier, {2, 8, 9, 10, 16, 17}},
    };
    for (const auto& b : bands) {
        mouse(QEvent::MouseButtonPress, b.from, b.mods);
        mouse(QEvent::MouseMove, (b.from + centre(b.to)) / 2, b.mods);
        mouse(QEvent::MouseMove, centre(b.to), b.mods);
        mouse(QEvent::MouseButtonRelease, centre(b.to), b.mods);
        std::set<URL> urls;
        for (int i : b.held) urls.insert(tileURL(i));
        EXPECT_EQ(held(), urls) << b.what;
        EXPECT_EQ(view().selectionIndexes(), b.held) << b.what;
    }
}

TEST_F(GridFixture, ArrowsMoveWithTheAnchorRulesAndBeepAtTheEdges) {
    make(tileURLs(20));
    struct Step {
        const char* what;
        IndexSet selection;
        std::optional<int> anchor;
        int key;
        Qt::KeyboardModifiers mods;
        IndexSet expected;
        std::optional<int> anchorAfter;
    } steps[] = {
        {"Down past the end beeps", {19}, std::nullopt, Qt::Key_Down, {}, {19}, std::nullopt},
        {"Left at 0 beeps", {0}, std::nullopt, Qt::Key_Left, {}, {0}, std::nullopt},
        {"Up in the first row beeps", {7}, std::nullopt, Qt::Key_Up, {}, {7}, std::nullopt},
        {"Down steps by eight", {3}, std::nullopt, Qt::Key_Down, {}, {11}, std::nullopt},
        {"Shift+Right grows from the far end", {5, 6, 7}, 5, Qt::Key_Right, Qt::ShiftModifier, {5, 6, 7, 8}, 5},
        {"Shift+Right from a left range", {3, 4, 5}, 5, Qt::Key_Right, Qt::ShiftModifier, {4, 5}, 5},
        {"plain Left uses the anchor of a right range", {5, 6, 7}, 5, Qt::Key_Left, {}, {4}, std::nullopt},
        {"plain Right uses its last", {5, 6, 7}, 5, Qt::Key_Right, {}, {8}, std::nullopt},
        {"no anchor: the last", {2, 9, 11}, std::nullopt, Qt::Key_Down, {}, {19}, std::nullopt},
        {"nothing selected counts as 0", {}, std::nullopt, Qt::Key_Right, {}, {1}, std::nullopt},
    };
    for (const auto& s : steps) {
        std::set<URL> urls;
        for (int i : s.selection) urls.insert(tileURL(i));
        holder.setSelection(urls);
        view().setSelectionIndexes(s.selection);
        controller().selectionAnchor = s.anchor;
        key(s.key, s.mods);
        EXPECT_EQ(view().selectionIndexes(), s.expected) << s.what;
        std::set<URL> expected;
        for (int i : s.expected) expected.insert(tileURL(i));
        if (!s.expected.empty()) {
            EXPECT_EQ(held(), expected) << s.what;
        }
        EXPECT_EQ(controller().selectionAnchor, s.anchorAfter) << s.what;
    }

    // Up from the first row goes to the search field while a search text is set (consumed, no move).
    filterText = "rep";
    holder.setSelection({tileURL(3)});
    key(Qt::Key_Up);
    EXPECT_EQ(held(), (std::set<URL>{tileURL(3)}));
}

TEST_F(GridFixture, CommandsAreDebouncedAndScrollToTopWaitsForNoLock) {
    make(tileURLs(300));
    view().scrollToPoint({0, 2000});
    actions.send(LBCAction::ScrollToTop());
    actions.send(LBCAction::ReloadData());
    actions.send(LBCAction::ScrollToItem(tileURL(250)));
    clock->advanceSeconds(0.4);
    platform::test::drainMainQueue();
    EXPECT_EQ(held(), (std::set<URL>{tileURL(250)})) << "only the last command ran";
    EXPECT_TRUE(view().visibleRect().contains(view().itemRect(250)));
    EXPECT_NE(view().scrollOffset().y(), 0);

    gate.lock(RefreshGate::LockReason::drag);
    platform::ScopedLogCapture log;
    divodizara::BasicLogger::setPublicReleaseLogging(true);
    actions.send(LBCAction::ScrollToTop());
    clock->advanceSeconds(0.4);
    platform::test::drainMainQueue();
    EXPECT_NE(view().scrollOffset().y(), 0);
    EXPECT_TRUE(log.contains(".ScrollToTop SUPPRESSED (drag:1)"));
    gate.unlock(RefreshGate::LockReason::drag);
    platform::test::drainMainQueue();
    EXPECT_NE(view().scrollOffset().y(), 0) << "a suppressed command is dropped, not parked";

    // A reveal while the grid lags behind the list retries every 0.05 s.
    displayed = tileURLs(301);
    grid->revealItem(URL::fileURLWithPath("/nonexistent-grid/./f300.txt"), true, 0);
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    replace(tileURLs(301));
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(held(), (std::set<URL>{URL::fileURLWithPath("/nonexistent-grid/./f300.txt")})) << "the URL as given";
    EXPECT_TRUE(log.contains("reveal done at 300 focus=true (attempt 2)"));
    divodizara::BasicLogger::setPublicReleaseLogging(false);
}

TEST_F(GridFixture, ScrollBackSelectsTheFirstFileAfterFiveMinutesHidden) {
    std::vector<std::pair<LBCAction, bool>> sent;
    basalt::SignalsService signals;
    signals.setHook([&](const std::any& value) {
        if (const auto* signal = std::any_cast<LBSignal::Recents::Action>(&value))
            sent.emplace_back(signal->action, signal->filterStrClean);
    });
    AutomaticScroller scroller(300, {&signals, &gate, &holder});
    displayed = tileURLs(5);
    holder.setSelection({tileURL(3)});
    scroller.reset(false);
    clock->advanceSeconds(200);
    scroller.reset(false);  // hidden again: the five minutes restart
    clock->advanceSeconds(299);
    platform::test::drainMainQueue();
    EXPECT_TRUE(sent.empty());
    clock->advanceSeconds(1);
    platform::test::drainMainQueue();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, LBCAction::ScrollToTop());
    EXPECT_TRUE(sent[0].second);
    EXPECT_EQ(holder.selection.get(), (std::set<URL>{tileURL(0)}));

    displayed.clear();
    scroller.reset(false);
    clock->advanceSeconds(300);
    platform::test::drainMainQueue();
    EXPECT_TRUE(holder.selection.get().empty()) << "an empty list clears the selection";
    scroller.reset(false);
    scroller.reset(true);
    clock->advanceSeconds(301);
    platform::test::drainMainQueue();
    EXPECT_EQ(sent.size(), 2u) << "a show disarms";
}

TEST_F(GridFixture, SpaceOpensThePreviewAndThePanelsArrowsMoveTheSelectionWithoutWrapping) {
    make(tileURLs(20));
    holder.setSelection({tileURL(5)});
    view().setSelectionIndexes({5});
    key(Qt::Key_Space);
    auto& panel = platform::PreviewPanel::shared();
    ASSERT_TRUE(controller().isQuickLookOpen());
    EXPECT_EQ(panel.currentPreviewItemIndex(), 5);

    const auto panelKey = [&](int k, QEvent::Type type) {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    };
    struct Step {
        const char* what;
        int key;
        int from;
        int expected;
    } steps[] = {
        {"Up from 5 to 0", Qt::Key_Up, 5, 0},
        {"Up from 13 to 5", Qt::Key_Up, 13, 5},
        {"Down near the end goes to the last", Qt::Key_Down, 15, 19},
        {"Down on the last stays", Qt::Key_Down, 19, 19},
    };
    for (const auto& s : steps) {
        panel.setCurrentPreviewItemIndex(s.from);
        panelKey(s.key, QEvent::KeyPress);
        EXPECT_EQ(panel.currentPreviewItemIndex(), s.expected) << s.what;
        if (s.expected != s.from) {
            EXPECT_EQ(held(), (std::set<URL>{tileURL(s.expected)})) << s.what;
        }
    }

    // Right on the last file: the panel wraps on the press, the release takes it back.
    controller().lastQuickLookIndex = 19;
    panel.setCurrentPreviewItemIndex(19);
    holder.setSelection({tileURL(19)});
    panelKey(Qt::Key_Right, QEvent::KeyPress);
    EXPECT_EQ(panel.currentPreviewItemIndex(), 0);
    panelKey(Qt::Key_Right, QEvent::KeyRelease);
    EXPECT_EQ(panel.currentPreviewItemIndex(), 19);
    EXPECT_EQ(held(), (std::set<URL>{tileURL(19)}));
    // A plain step is followed by the grid.
    panelKey(Qt::Key_Left, QEvent::KeyPress);
    panelKey(Qt::Key_Left, QEvent::KeyRelease);
    EXPECT_EQ(held(), (std::set<URL>{tileURL(18)}));

    // An arrow in the grid moves the panel along; Space closes it.
    key(Qt::Key_Left);
    EXPECT_EQ(panel.currentPreviewItemIndex(), 17);
    key(Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    // The window closing hands the panel back.
    key(Qt::Key_Space);
    platform::NotificationCenter::defaultCenter().post("mainWndClosing");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.dataSource(), nullptr);
}

// Up and Down step one row of the grid as shown, in the grid and in the preview, at the panel's
// width on small screens and at large scale factors (the screen's available width in
// device-independent pixels). Before, both stepped 8 items whatever the columns: on 1024 x 768 at
// 2, three columns wide, Down went two rows and two columns further.
TEST_F(GridFixture, UpAndDownStepOneRowOfTheColumnsShownInTheGridAndInThePreview) {
    make(tileURLs(60));
    auto& panel = platform::PreviewPanel::shared();
    const auto panelKey = [&](int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    };
    struct Case {
        const char* screen;
        int width;
        int columns;
    } cases[] = {
        {"1024x768 at 1", 1024, 7},   {"1024x768 at 1.5", 682, 4},  {"1024x768 at 2", 512, 3},
        {"1366x768 at 1.25", 1092, 7}, {"1600x900 at 1.5", 1066, 7}, {"the full panel", 1210, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        grid->resize(c.width, 475);
        platform::test::drainMainQueue();
        ASSERT_EQ(view().collectionLayout().columns(), c.columns);
        const int from = 2 * c.columns + 1;
        holder.setSelection({tileURL(from)});
        view().setSelectionIndexes({from});
        key(Qt::Key_Down);
        EXPECT_EQ(held(), (std::set<URL>{tileURL(from + c.columns)})) << "Down in the grid";
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        EXPECT_EQ(held(), (std::set<URL>{tileURL(from - c.columns)})) << "Up in the grid";

        key(Qt::Key_Space);
        ASSERT_TRUE(controller().isQuickLookOpen());
        panelKey(Qt::Key_Down);
        EXPECT_EQ(panel.currentPreviewItemIndex(), from);
        EXPECT_EQ(held(), (std::set<URL>{tileURL(from)})) << "Down in the preview";
        panelKey(Qt::Key_Up);
        EXPECT_EQ(panel.currentPreviewItemIndex(), from - c.columns);
        EXPECT_EQ(held(), (std::set<URL>{tileURL(from - c.columns)})) << "Up in the preview";
        key(Qt::Key_Space);
        ASSERT_FALSE(panel.isVisible());
    }
}

TEST_F(GridFixture, ADragFreezesTheGridMarksTheFilesAndAcknowledgesAnExport) {
    // Readable items (an unreadable one refuses the drag): a file and a folder, which the registry
    // answers for.
    char pattern[] = "/tmp/grid-drag-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    std::filesystem::create_directory(dir / "Folder");
    std::ofstream(dir / "a.txt") << "a";
    auto list = tileURLs(10);
    list[2] = URL::fileURLWithPath((dir / "a.txt").string());
    list[3] = URL::fileURLWithPath((dir / "Folder").string(), true);
    make(list);
    holder.setSelection({list[2], list[3]});
    view().setSelectionIndexes({2, 3});
    bool lockedDuringDrag = false;
    QByteArray carried;
    QPointer<QDrag> lastDrag;
    controller().execDrag = [&](QDrag& drag, DragOutActions) {
        lockedDuringDrag = gate.lockCount(RefreshGate::LockReason::drag) == 1;
        lastDrag = &drag;
        carried = drag.mimeData()->data("text/uri-list");
        EXPECT_EQ(controller().currentDragURLs, (std::vector<URL>{list[2], list[3]}));
        holder.setSelection({tileURL(7)});  // parked by the model meanwhile: the drag keeps the grid
        return Qt::CopyAction;
    };
    int hides = 0;
    controller().hideMainWindowForDrag = [&] { ++hides; };
    mouse(QEvent::MouseButtonPress, centre(3));
    mouse(QEvent::MouseMove, centre(3) + QPoint(10, 0));
    EXPECT_TRUE(lockedDuringDrag);
    EXPECT_EQ(carried, QByteArray::fromStdString(list[2].absoluteString() + "\r\n" + list[3].absoluteString() + "\r\n"));
    // A target on X11 asks for the data after the drop, when exec has returned: the drag stays
    // for Qt to free once the target is done.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(lastDrag);
    EXPECT_EQ(lastDrag->mimeData()->data("text/uri-list"), carried);
    EXPECT_TRUE(holder.isInFlightMove(list[2]));
    EXPECT_FALSE(SelectionHolder::shared().isInFlightMove(list[2])) << "the grid's holder, not the process's";
    EXPECT_TRUE(controller().currentDragURLs.empty());
    EXPECT_TRUE(exportAcks.isAcknowledged("Folder", clock->now()));
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(gate.isLocked()) << "the freeze lasts 0.5 s after the end";
    clock->advanceSeconds(0.5);
    platform::test::drainMainQueue();
    EXPECT_FALSE(gate.isLocked());

    // The exit strip: inside nothing happens, the first move outside hides once.
    controller().cachedDragExitFrame = QRect(100, 100, 1210, 270);
    grid->window()->show();
    controller().draggingSessionMoved({1309, 369});
    EXPECT_EQ(hides, 0);
    controller().draggingSessionMoved({1310, 369});  // the right edge is outside
    controller().draggingSessionMoved({5000, 5000});
    EXPECT_EQ(hides, 1);
}

// The running application as a drag out of the grid sees it: its panel window.
class PanelShown : public lumbra::PanelControl {
public:
    explicit PanelShown(QWidget* panel) : panel_(panel) { install(this); }
    ~PanelShown() { install(nullptr); }
    QWidget* panelWindow() override { return panel_; }
    QWidget* onboardingWindow() override { return nullptr; }
    void hidePanel(const std::string&) override {}
    void hidePanelForOwnWindow(const std::string&) override {}
    void togglePanel(const std::string&) override {}
    void openSettings(std::optional<lumbra::PrefTab>) override {}
    void confirmRebuildIndex() override {}
    void requestAutomaticRebuild() override {}
    void setAppIconLocation(lumbra::AppIconLocation) override {}
    QMenuBar* makeMenuBar() override { return nullptr; }
    void showGearMenu() override {}

private:
    QWidget* panel_;
};

// A drag keeps the panel while it moves over the panel as shown and hides it just past its edge:
// on a small screen or at a large scale factor the panel is narrower than 1210 and bounded by the
// screen, or taller than its mode's height with its top bar in more lines. Before, the strip was
// 1210 wide and the mode's height whatever the panel: a drag just right of a 512-wide panel kept
// it over the drop target behind, and one over the last rows of a two-line panel hid it.
TEST_F(GridFixture, ADragHidesThePanelJustPastTheEdgesItIsShownWith) {
    make(tileURLs(10));
    grid->window()->show();
    int hides = 0;
    controller().hideMainWindowForDrag = [&] { ++hides; };
    QWidget panel(nullptr, Qt::FramelessWindowHint);
    PanelShown control(&panel);
    struct Case {
        const char* what;
        QRect frame;
    } cases[] = {
        {"1024x768 at 2, large: bounded by the screen", QRect(0, 0, 512, 384)},
        {"1024x768 at 1.5, compact: its top bar in two lines", QRect(0, 130, 682, 310)},
        {"1600x900 at 1.5, large", QRect(0, 130, 1066, 475)},
        {"room for the whole panel, large", QRect(355, 130, 1210, 475)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panel.setGeometry(c.frame);
        panel.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(panel.frameGeometry(), c.frame);
        const QRect f = c.frame;
        struct Move {
            QPoint at;
            bool hides;
        } moves[] = {
            {f.topLeft(), false},
            {f.bottomRight(), false},
            {{f.right() + 1, f.top()}, true},
            {{f.left(), f.bottom() + 1}, true},
        };
        for (const Move& m : moves) {
            controller().cachedDragExitFrame = dragExitFrame();
            const int before = hides;
            controller().draggingSessionMoved(m.at);
            EXPECT_EQ(hides - before, m.hides ? 1 : 0) << "at " << m.at.x() << "," << m.at.y();
        }
    }
    panel.hide();
    EXPECT_EQ(dragExitFrame(), std::nullopt) << "no strip while the panel is hidden";
}

// A drag of a large selection carries every file in one URL list, in grid order, and pictures
// only the tiles on screen; a name that is not UTF-8 keeps its bytes in the list.
TEST_F(GridFixture, ADragOfFiveThousandTilesCarriesThemAllWithTheirExactBytes) {
    char pattern[] = "/tmp/grid-many-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    const std::string odd = "caf\xe9 r\xe9sum\xe9.txt";  // Latin-1, invalid as UTF-8
    std::vector<URL> list;
    IndexSet all;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = i == 3 ? odd : "f" + std::to_string(i) + ".txt";
        std::ofstream(dir / name) << i;
        list.push_back(URL::fileURLWithPath((dir / name).string()));
        all.insert(all.end(), i);
    }
    make(list);
    holder.setSelection(std::set<URL>(list.begin(), list.end()));
    view().setSelectionIndexes(all);
    QByteArray carried;
    QSize picture;
    controller().execDrag = [&](QDrag& drag, DragOutActions) {
        carried = drag.mimeData()->data("text/uri-list");
        picture = drag.pixmap().size();
        return Qt::CopyAction;
    };
    mouse(QEvent::MouseButtonPress, centre(3));
    mouse(QEvent::MouseMove, centre(3) + QPoint(10, 0));
    const auto back = platform::Pasteboard::parseURIList(carried);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), list.size());
    EXPECT_TRUE(*back == list) << "every file, in grid order";
    EXPECT_EQ(back->at(3).lastPathComponent(), odd);
    EXPECT_TRUE(carried.contains("caf%E9%20r%E9sum%E9.txt"));
    EXPECT_FALSE(picture.isEmpty());
    // The rows on screen, the ones cut by the edges whole: not the thousands scrolled away.
    EXPECT_LE(picture.height(), view().viewport()->height() + 2 * view().itemRect(0).height())
        << "only the tiles on screen are pictured";
    clock->advanceSeconds(0.5);
    platform::test::drainMainQueue();
    std::filesystem::remove_all(dir);
}

// The drag's loop eats the release; the gesture ends when the drag returns, however it started,
// so a list arriving afterwards applies at once and the release given back late changes nothing.
TEST_F(GridFixture, ADragEndsItsGestureSoTheNextListAppliesWithoutARelease) {
    char pattern[] = "/tmp/grid-latch-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    auto list = tileURLs(10);
    for (int i : {2, 3, 4}) {
        std::ofstream(dir / (std::to_string(i) + ".txt")) << i;
        list[std::size_t(i)] = URL::fileURLWithPath((dir / (std::to_string(i) + ".txt")).string());
    }
    make(list);
    int drags = 0;
    controller().execDrag = [&](QDrag&, DragOutActions) {
        ++drags;
        return Qt::IgnoreAction;
    };
    struct Case {
        const char* what;
        IndexSet selection;
        int pressed;
        Qt::KeyboardModifiers mods;
        bool viewNarrowedToPressed;  // the platform then offers a part of the captured selection
    } cases[] = {
        {"the platform's drag of the selection", {2, 3}, 3, {}, false},
        {"the manual drag of a Ctrl-pressed group", {2, 3}, 2, Qt::ControlModifier, false},
        {"a drag the partial check hands to the manual drag", {2, 3, 4}, 3, {}, true},
    };
    std::size_t length = list.size();
    for (const auto& c : cases) {
        std::set<URL> urls;
        for (int i : c.selection) urls.insert(list[std::size_t(i)]);
        holder.setSelection(urls);
        const int before = drags;
        mouse(QEvent::MouseButtonPress, centre(c.pressed), c.mods);
        if (c.viewNarrowedToPressed) view().setSelectionIndexes({c.pressed});
        mouse(QEvent::MouseMove, centre(c.pressed) + QPoint(10, 0), c.mods);
        EXPECT_EQ(drags, before + 1) << c.what;
        EXPECT_FALSE(view().isMousePressedInGrid()) << c.what;
        clock->advanceSeconds(0.5);
        platform::test::drainMainQueue();
        list.push_back(tileURL(int(++length)));
        replace(list);
        EXPECT_EQ(view().numberOfItems(), int(list.size())) << c.what;
        const auto selected = view().selectionIndexes();
        mouse(QEvent::MouseButtonRelease, centre(c.pressed) + QPoint(10, 0), c.mods);
        EXPECT_EQ(view().selectionIndexes(), selected) << c.what << ": the late release does nothing";
    }
    std::filesystem::remove_all(dir);
}

TEST_F(GridFixture, TheCacheKeepsFiftyCellsAroundTheVisibleOnesAndSeenFoldersWaitThreeMinutes) {
    make(tileURLs(500));
    view().scrollToPoint({0, 8 + 7 * 195});  // rows 7 to 9 visible: cells 56 to 79
    const auto visible = view().visibleIndexes();
    ASSERT_EQ(visible.front(), 56);
    ASSERT_EQ(visible.back(), 79);
    auto paths = controller().protectedPaths();
    EXPECT_EQ(paths.size(), std::size_t(129 - 6 + 1));
    EXPECT_TRUE(paths.count(tileURL(6).path()));
    EXPECT_FALSE(paths.count(tileURL(5).path()));
    EXPECT_TRUE(paths.count(tileURL(129).path()));
    EXPECT_FALSE(paths.count(tileURL(130).path()));
    replace(tileURLs(30));
    EXPECT_EQ(controller().protectedPaths().size(), 30u) << "the window ends at the last cell";

    // The model's first items of every kind are kept too, also when they are far from the cells on
    // screen. They are read once per list, not at every scroll step.
    warmPaths = {tileURL(400).path(), "/elsewhere/first-image.png", tileURL(3).path()};
    replace(tileURLs(31));
    const int reads = warmPathReads;
    view().scrollToPoint({0, 200});
    view().scrollToPoint({0, 0});
    const auto kept = controller().protectedPaths();
    EXPECT_EQ(kept.size(), 33u);
    EXPECT_TRUE(kept.count("/elsewhere/first-image.png"));
    EXPECT_TRUE(kept.count(tileURL(400).path()));
    EXPECT_EQ(warmPathReads, reads);
    warmPaths.clear();

    // Folders on screen when the window closes are marked seen 180 s later, unless it is shown again.
    char pattern[] = "/tmp/grid-seen-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir(pattern);
    std::filesystem::create_directory(dir / "F");
    const URL folder = URL::fileURLWithPath((dir / "F").string(), true);
    replace({folder, tileURL(1)});
    auto& notes = platform::NotificationCenter::defaultCenter();
    notes.post("mainWndClosing");
    ASSERT_TRUE(controller().pendingSeenCommit);
    clock->advanceSeconds(100);
    notes.post("mainWndShown");
    clock->advanceSeconds(100);
    platform::test::drainMainQueue();
    const auto seen = [&] {
        return folderSeen.state().read(
            [&](const FolderSeenStore::Map& map) { return FolderSeenStore::lastSeen(map, pathKey(folder)); });
    };
    EXPECT_FALSE(seen()) << "shown again within 180 s";
    notes.post("mainWndClosing");
    clock->advanceSeconds(180);
    platform::test::drainMainQueue();
    EXPECT_EQ(seen(), clock->now());
    std::filesystem::remove_all(dir);
}

// Folder tiles and dropped files in a private tree.
class GridDropFixture : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        char pattern[] = "/tmp/grid-drops-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        std::filesystem::create_directories(dir / "A");
        std::filesystem::create_directories(dir / "B");
        std::ofstream(dir / "A/x.pdf") << "x";
        std::ofstream(dir / "B/y.txt") << "y";
        copyProgress.set(std::nullopt);
        make({at("A"), at("A/x.pdf"), at("B"), at("B/y.txt")});
        auto& services = controller().dropServices;
        services.size = [this](const URL&) {
            sizing.acquire();  // the test decides when the sizes are known
            return std::int64_t(1);
        };
        services.perform = [this](const std::vector<URL>& sources, const URL& folder, bool move, std::int64_t,
                                  const std::vector<std::int64_t>&) {
            ++runs;
            DropRunResult result;
            for (const auto& source : sources) {
                const auto to = std::filesystem::path(folder.path()) / source.lastPathComponent();
                if (move) std::filesystem::rename(source.path(), to);
                else std::filesystem::copy(source.path(), to);
                result.operations.push_back({source, URL::fileURLWithPath(to.string()),
                                             move ? FileOperationType::move : FileOperationType::copy, {}});
            }
            return result;
        };
        services.startTracking = [this](std::function<void()> cancel, std::function<void(double)>) { onCancel = cancel; };
        services.finishTracking = [this] { onCancel = nullptr; };
        services.perform = [this, copyFiles = services.perform](const std::vector<URL>& sources, const URL& folder,
                                                                 bool move, std::int64_t total,
                                                                 const std::vector<std::int64_t>& sizes) {
            if (!failRuns) return copyFiles(sources, folder, move, total, sizes);
            ++runs;
            DropRunResult result;
            result.error = "No space left on device";
            return result;
        };
        services.failed = [this](const DropRunResult&, const URL&, bool) { ++failures; };
        services.finished = [this](const URL&, const std::vector<FileOperation>& operations, bool) {
            dropSteps.push_back("undo");
            placed.clear();
            for (const auto& op : operations) placed.emplace_back(op.sourceURL, op.destinationURL);
        };
        services.busySound = [this] { ++busySounds; };
    }
    void TearDown() override {
        for (int i = 0; i < 8; ++i) sizing.release();
        platform::test::runMainUntil([this] { return !copyProgress.get(); });
        GridFixture::TearDown();
        std::filesystem::remove_all(dir);
    }
    URL at(const std::string& rel) const { return URL::fileURLWithPath((dir / rel).string()); }
    bool drop(int index, const std::vector<URL>& urls, Qt::KeyboardModifiers mods = {},
              Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction) {
        std::unique_ptr<QMimeData> data(platform::Pasteboard::fileURLsData(urls));
        QDropEvent event(QPointF(centre(index)), possible, data.get(), Qt::LeftButton, mods);
        const auto offered = controller().validateDrop(view(), &event, index);
        if (offered == Qt::IgnoreAction) return false;
        return controller().acceptDrop(view(), &event, index);
    }
    bool finished() {
        return platform::test::runMainUntil([this] { return !copyProgress.get(); });
    }

    std::filesystem::path dir;
    std::counting_semaphore<8> sizing{0};
    std::atomic<int> runs{0};
    std::function<void()> onCancel;
    std::vector<std::pair<URL, URL>> placed;
    int busySounds = 0;
    bool failRuns = false;
    int failures = 0;
};

// A target may take any action offered, so what a drag out offers decides whether a file can leave
// its folder: only Shift alone offers a move, for the platform's drag and the manual one alike. A
// drop on the grid's own folder tile keeps its own rule, judged at the release.
TEST_F(GridDropFixture, ADragOutOffersAMoveOnlyWithShiftAloneAndAFolderTileDropStillMoves) {
    const DragOutActions copyOnly{Qt::CopyAction, Qt::CopyAction};
    const DragOutActions copyOrMove{Qt::CopyAction | Qt::MoveAction, Qt::MoveAction};
    struct Case {
        const char* what;
        Qt::KeyboardModifiers mods;
        DragOutActions offered;
    } cases[] = {
        {"nothing held", {}, copyOnly},
        {"Ctrl (the manual drag)", Qt::ControlModifier, copyOnly},
        {"Ctrl+Shift", Qt::ControlModifier | Qt::ShiftModifier, copyOnly},
        {"Shift+Alt", Qt::ShiftModifier | Qt::AltModifier, copyOnly},
        {"Meta", Qt::MetaModifier, copyOnly},
        {"Shift alone", Qt::ShiftModifier, copyOrMove},
    };
    std::optional<DragOutActions> seen;
    controller().execDrag = [&](QDrag&, DragOutActions actions) {
        seen = actions;
        return Qt::IgnoreAction;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dragOutActions(c.mods), c.offered) << c.what;
        holder.setSelection({at("A/x.pdf")});
        controller().selectionAnchor = 1;
        seen.reset();
        mouse(QEvent::MouseButtonPress, centre(1), c.mods);
        mouse(QEvent::MouseMove, centre(1) + QPoint(10, 0), c.mods);
        mouse(QEvent::MouseButtonRelease, centre(1) + QPoint(10, 0), c.mods);
        ASSERT_TRUE(seen) << c.what;
        EXPECT_EQ(*seen, c.offered) << c.what;
        clock->advanceSeconds(0.5);  // the drag's freeze ends
        platform::test::drainMainQueue();
    }

    // Dropped back on folder B with nothing held, where only a copy was offered: moved all the same.
    ASSERT_TRUE(drop(2, {at("A/x.pdf")}, {}, copyOnly.offered));
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(std::filesystem::exists(dir / "B/x.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "A/x.pdf"));
}

TEST_F(GridDropFixture, OnlyOneCopyRunsAtATimeFromTheMomentADropIsAccepted) {
    ASSERT_TRUE(drop(2, {at("A/x.pdf")}, Qt::ControlModifier));
    // Still measuring: the pill shows already, indeterminate, and a second drop is refused.
    const auto progress = copyProgress.get();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->fraction, -1.0);
    EXPECT_FALSE(drop(0, {at("B/y.txt")}));
    EXPECT_EQ(busySounds, 1);
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "B/x.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "A/x.pdf")) << "Ctrl copies";
    EXPECT_EQ(placed.size(), 1u);
}

TEST_F(GridDropFixture, AFinishedDropIsRecordedBeforeItsUndoAndAFailedOrCancelledOneIsNot) {
    // A move of two files into A: the model learns each file's new place, the copy flag off.
    std::ofstream(dir / "B/z.txt") << "z";
    ASSERT_TRUE(drop(0, {at("B/y.txt"), at("B/z.txt")}));
    sizing.release(2);
    ASSERT_TRUE(finished());
    ASSERT_EQ(recordedDrops.size(), 1u);
    EXPECT_EQ(recordedDrops.front(),
              (RecordedDrop{at("A"), {{at("B/y.txt"), at("A/y.txt")}, {at("B/z.txt"), at("A/z.txt")}}, false}));
    EXPECT_EQ(dropSteps, (std::vector<std::string>{"record", "undo"}));

    // A copy with Ctrl is recorded as one.
    ASSERT_TRUE(drop(2, {at("A/x.pdf")}, Qt::ControlModifier));
    sizing.release();
    ASSERT_TRUE(finished());
    ASSERT_EQ(recordedDrops.size(), 2u);
    EXPECT_TRUE(recordedDrops.back().copied);
    EXPECT_EQ(recordedDrops.back().pairs, (std::vector<std::pair<URL, URL>>{{at("A/x.pdf"), at("B/x.pdf")}}));

    // A failed run shows its alert and records nothing; neither does a cancelled one.
    failRuns = true;
    ASSERT_TRUE(drop(2, {at("A/y.txt")}));
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_EQ(failures, 1);
    failRuns = false;
    ASSERT_TRUE(drop(2, {at("A/z.txt")}));
    onCancel();
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_EQ(recordedDrops.size(), 2u);
    EXPECT_EQ(dropSteps.size(), 4u) << "no undo for a failed or cancelled run";
}

// A run that stops after placing some items keeps them undoable as one step, and whatever stayed
// behind or was left out is told in the banner, whatever the outcome.
TEST_F(GridDropFixture, AStoppedRunKeepsWhatItPlacedUndoableAndTellsWhatStayed) {
    std::vector<std::string> notices;
    controller().dropServices.notice = [&](const std::string& text, const URL&) { notices.push_back(text); };
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "failed");
        dropSteps.clear();
        failures = 0;
        controller().dropServices.perform = [&](const std::vector<URL>& sources, const URL& folder, bool,
                                                std::int64_t, const std::vector<std::int64_t>&) {
            DropRunResult result;
            result.operations.push_back({sources.front(), URL::fileURLWithPath(folder.path() + "/y.txt"),
                                         FileOperationType::copy, {}});
            result.kept = {"y.txt"};
            result.skipped = {"pipe"};
            result.gone = {"taken-away.txt"};
            result.changed = {"edited.txt"};
            result.incomplete = {"growing.log"};
            if (cancelled) result.cancelled = true;
            else result.error = "No space left on device";
            return result;
        };
        ASSERT_TRUE(drop(0, {at("B/y.txt")}));
        sizing.release();
        ASSERT_TRUE(finished());
        EXPECT_EQ(dropSteps, std::vector<std::string>{"undo"}) << "registered, though not recorded as a drop";
        EXPECT_EQ(failures, cancelled ? 0 : 1);
        ASSERT_EQ(notices.size(), cancelled ? 2u : 1u);
        EXPECT_NE(notices.back().find("y.txt"), std::string::npos) << notices.back();
        for (const char* name : {"pipe", "taken-away.txt", "edited.txt", "growing.log"})
            EXPECT_NE(notices.back().find(name), std::string::npos) << notices.back();
    }
    EXPECT_EQ(DropRunResult{}.notice(), std::nullopt) << "nothing to tell, no banner";
}

// A move of `sources` into `folder` through the application's drop services, on an engine with
// the given hooks.
DropRunResult moveWithStandardServices(const FileChunkedCopier::Hooks& hooks, const std::vector<URL>& sources,
                                       const URL& folder) {
    FileChunkedCopier copier(hooks);
    DropProgressTracker tracker;
    FileUndoManager undo;
    DropServices::Engines engines;
    engines.copier = &copier;
    engines.tracker = &tracker;
    engines.undo = &undo;
    return DropServices::standard(engines).perform(sources, folder, true, 0, {});
}

// The application's drop services read the engine's run: a read-only drive is said to be one (no
// grant of access can help there), and originals that stayed are named for the banner.
TEST(DropServicesStandard, AReadOnlyDriveIsNoAccessProblemAndKeptOriginalsAreNamed) {
    struct Case {
        const char* what;
        FileChunkedCopier::Step step;
        int code;
        bool readOnly, permission;
        std::vector<std::string> kept;
        // Another program takes the original away at the step; then it is named as gone, not kept.
        bool takenAway = false;
    } cases[] = {
        {"read-only target", FileChunkedCopier::Step::createFile, EROFS, true, false, {}},
        {"no write access", FileChunkedCopier::Step::createFile, EACCES, false, true, {}},
        {"a source this user cannot read", FileChunkedCopier::Step::read, EACCES, false, false, {}},
        {"an original that cannot go", FileChunkedCopier::Step::removeSource, EACCES, false, false, {"a.txt"}},
        {"an original taken away during the move", FileChunkedCopier::Step::flush, 0, false, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = platform::test::tempHome();
        const URL a = URL::fileURLWithPath(platform::test::writeFile(home + "/src/a.txt", "a"), false);
        std::filesystem::create_directories(home + "/dst");
        FileChunkedCopier::Hooks hooks;
        hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
        hooks.fault = [&](FileChunkedCopier::Step step, const std::string&) {
            if (step == c.step && c.takenAway) std::filesystem::remove(a.path());
            return step == c.step ? c.code : 0;
        };
        const auto run = moveWithStandardServices(hooks, {a}, URL::fileURLWithPath(home + "/dst", true));
        EXPECT_EQ(run.readOnly, c.readOnly);
        EXPECT_EQ(run.permissionError, c.permission);
        EXPECT_EQ(run.kept, c.kept);
        EXPECT_EQ(run.gone, c.takenAway ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
        if (c.takenAway) {
            EXPECT_EQ(platform::test::readFile(home + "/dst/a.txt"), "a") << "its copy is all that is left";
            ASSERT_TRUE(run.notice());
            EXPECT_EQ(run.notice()->find("stayed where they were"), std::string::npos) << *run.notice();
            EXPECT_NE(run.notice()->find("a.txt"), std::string::npos) << *run.notice();
        } else {
            EXPECT_EQ(platform::test::readFile(a.path()), "a") << "the original is there in every case";
        }
    }
}

// A dropped item, or an entry of it, that is there but cannot be looked at (an I/O error, a folder
// the user may list but not search) is not told as taken away by another program: the run fails as
// a source that cannot be read, saying why, asks for no access to the target, places nothing and
// leaves no banner of vanished items; the original stays.
TEST(DropServicesStandard, ASourceThatCannotBeLookedAtIsToldAsUnreadableNotAsVanished) {
    struct Case {
        const char* what;
        std::string failing;  // below src
        int code;
        std::string error;
    } cases[] = {
        {"the item, an I/O error", "box", EIO, "Could not move \"box\" into \"dst\": it cannot be read (Input/output error)"},
        {"an entry, in a folder that cannot be searched", "box/a.txt", EACCES,
         "Could not move \"box\" into \"dst\": \"box/a.txt\" cannot be read (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = platform::test::tempHome() + "/" + std::to_string(&c - cases);
        platform::test::writeFile(home + "/src/box/a.txt", "a");
        std::filesystem::create_directories(home + "/dst");
        FileChunkedCopier::Hooks hooks;
        hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
        hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
            return step == FileChunkedCopier::Step::look && path == home + "/src/" + c.failing ? c.code : 0;
        };
        const auto run = moveWithStandardServices(hooks, {URL::fileURLWithPath(home + "/src/box", true)},
                                                  URL::fileURLWithPath(home + "/dst", true));
        EXPECT_EQ(run.error.value_or("<none>"), c.error);
        EXPECT_FALSE(run.permissionError) << "no grant of access to the target helps";
        EXPECT_TRUE(run.operations.empty()) << "nothing to record or undo";
        EXPECT_TRUE(run.vanished.empty());
        EXPECT_EQ(run.notice(), std::nullopt);
        EXPECT_EQ(platform::test::readFile(home + "/src/box/a.txt"), "a");
        EXPECT_FALSE(std::filesystem::exists(home + "/dst/box")) << "no partial copy";
    }
}

// The banner is whole sentences, each ending in its full stop, in every language; an original
// removed only in part is told where its whole copy is and where the rest stayed.
TEST(DropServicesStandard, TheBannerTellsEachOutcomeInWholeSentences) {
    DropRunResult run;
    run.kept = {"K1", "K2"};
    run.partlyMoved = {{"F", "/media/stick/F", "/home/u/Docs"}};
    run.gone = {"G"};
    run.changed = {"C"};
    run.incomplete = {"I"};
    run.vanished = {"V"};
    run.skipped = {"pipe"};
    run.attributesLost = {"A"};
    run.recovered = {"/media/stick/R"};
    const auto before = pavane::forceCurrentLocale();
    for (const char* language : {"en", "de", "es", "ru", "uk"}) {
        SCOPED_TRACE(language);
        pavane::setForceCurrentLocale(std::string(language));
        const std::string text = run.notice().value_or("");
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        EXPECT_EQ(text.find("drop_notice"), std::string::npos) << "every key is in the table: " << text;
        // Each list ends its sentence.
        for (const char* end : {"K1, K2. ", "G. ", "C. ", "I. ", "V. ", "pipe. ", "A. "})
            EXPECT_NE(text.find(end), std::string::npos) << end << " in " << text;
        EXPECT_TRUE(text.ends_with("/media/stick/R.")) << text;
        for (const char* place : {"/media/stick/F", "/home/u/Docs"}) EXPECT_NE(text.find(place), std::string::npos) << text;
    }
    pavane::setForceCurrentLocale("en");
    EXPECT_EQ(run.notice()->rfind("These originals stayed where they were, beside their copies: K1, K2. "
                                  "“F” was moved only in part: its copy at /media/stick/F is whole, and what could not "
                                  "be removed of the original stayed in /home/u/Docs. ",
                                  0),
              0u)
        << *run.notice();
    pavane::setForceCurrentLocale(before);
}

// A move's copy that cannot be looked at before the originals go is no access problem of the target
// (no grant helps): the drop says the copy cannot be read, keeps the original, and records the copy,
// so Ctrl+Z can take it back.
TEST(DropServicesStandard, AMovesCopyThatCannotBeLookedAtAsksNoAccessAndStaysRecorded) {
    const std::string home = platform::test::tempHome();
    const URL a = URL::fileURLWithPath(platform::test::writeFile(home + "/src/a.txt", "a"), false);
    std::filesystem::create_directories(home + "/dst");
    FileChunkedCopier::Hooks hooks;
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
        return step == FileChunkedCopier::Step::look && path == home + "/dst/a.txt" ? EACCES : 0;
    };
    const auto run = moveWithStandardServices(hooks, {a}, URL::fileURLWithPath(home + "/dst", true));
    EXPECT_EQ(run.error.value_or("<none>"),
              "The copy of \"a.txt\" in \"dst\" cannot be read (Permission denied); every original was kept");
    EXPECT_FALSE(run.permissionError);
    ASSERT_EQ(run.operations.size(), 1u);
    EXPECT_EQ(run.operations[0].type, FileOperationType::copy);
    EXPECT_EQ(run.operations[0].destinationURL.path(), home + "/dst/a.txt");
    EXPECT_EQ(platform::test::readFile(a.path()), "a");
    EXPECT_EQ(platform::test::readFile(home + "/dst/a.txt"), "a");
}

// An original that could be removed only in part (a program wrote into it while it was removed)
// is not said to have stayed where it was: the banner says what went and where the rest is.
TEST(DropServicesStandard, AnOriginalRemovedOnlyInPartIsToldAsSuch) {
    const std::string home = platform::test::tempHome();
    platform::test::writeFile(home + "/src/box/a.txt", "a");
    platform::test::writeFile(home + "/src/box/b.txt", "b");
    std::filesystem::create_directories(home + "/dst");
    bool wrote = false;
    FileChunkedCopier::Hooks hooks;
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string&) {
        if (step == FileChunkedCopier::Step::removeEntry && !wrote) {
            wrote = true;
            platform::test::writeFile(home + "/src/box/new.txt", "new");
        }
        return 0;
    };
    const auto run = moveWithStandardServices(hooks, {URL::fileURLWithPath(home + "/src/box", true)},
                                              URL::fileURLWithPath(home + "/dst", true));
    EXPECT_TRUE(run.kept.empty());
    ASSERT_EQ(run.partlyMoved.size(), 1u);
    EXPECT_EQ(run.partlyMoved[0].name, "box");
    EXPECT_EQ(run.partlyMoved[0].copyAt, home + "/dst/box");
    EXPECT_EQ(run.partlyMoved[0].leftIn, home + "/src");
    ASSERT_EQ(run.operations.size(), 1u);
    EXPECT_EQ(run.operations[0].type, FileOperationType::copy) << "its undo finds the original not whole";
    EXPECT_EQ(platform::test::readFile(home + "/src/box/new.txt"), "new");
    EXPECT_EQ(platform::test::readFile(home + "/dst/box/a.txt"), "a");
    const auto before = pavane::forceCurrentLocale();
    pavane::setForceCurrentLocale("en");
    ASSERT_TRUE(run.notice());
    EXPECT_EQ(run.notice()->find("stayed where they were"), std::string::npos) << *run.notice();
    EXPECT_NE(run.notice()->find("“box” was moved only in part"), std::string::npos) << *run.notice();
    pavane::setForceCurrentLocale(before);
}

TEST_F(GridDropFixture, ACancelBeforeTheCopyStartsTouchesNoFile) {
    ASSERT_TRUE(drop(0, {at("B/y.txt")}));
    ASSERT_TRUE(onCancel);
    onCancel();
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "B/y.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "A/y.txt"));
    EXPECT_TRUE(placed.empty());
}

TEST_F(GridDropFixture, AMoveOntoItsOwnFolderOffersNothingAndMovesOnlyTheOthers) {
    EXPECT_FALSE(drop(0, {at("A/x.pdf")}));
    EXPECT_FALSE(copyProgress.get());
    EXPECT_FALSE(holder.dropTargetURL.get());
    // With another file the move goes ahead for that one only.
    ASSERT_TRUE(drop(0, {at("A/x.pdf"), at("B/y.txt")}));
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_EQ(placed, (std::vector<std::pair<URL, URL>>{{at("B/y.txt"), at("A/y.txt")}}));
    EXPECT_TRUE(std::filesystem::exists(dir / "A/x.pdf"));
}

TEST_F(GridDropFixture, HoveringHighlightsOnlyFolderTilesThatCanTakeTheDrop) {
    struct Case {
        const char* what;
        int index;
        std::vector<URL> urls;
        Qt::KeyboardModifiers mods;
        Qt::DropAction offered;
    } cases[] = {
        {"a folder tile, plain: move", 2, {at("A/x.pdf")}, {}, Qt::MoveAction},
        {"Ctrl: copy", 2, {at("A/x.pdf")}, Qt::ControlModifier, Qt::CopyAction},
        {"Shift: move", 2, {at("A/x.pdf")}, Qt::ShiftModifier, Qt::MoveAction},
        {"a file tile", 1, {at("B/y.txt")}, {}, Qt::IgnoreAction},
        {"between tiles", -1, {at("B/y.txt")}, {}, Qt::IgnoreAction},
        {"a folder onto itself", 0, {at("A")}, {}, Qt::IgnoreAction},
        {"another scheme in the list", 2, {at("A/x.pdf"), *URL::fromString("https://example.com/z")}, {}, Qt::IgnoreAction},
    };
    for (const auto& c : cases) {
        controller().clearDropTarget();
        std::unique_ptr<QMimeData> data(platform::Pasteboard::fileURLsData(c.urls));
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, c.mods);
        EXPECT_EQ(controller().validateDrop(view(), &event, c.index), c.offered) << c.what;
        EXPECT_EQ(holder.dropTargetURL.get().has_value(), c.offered != Qt::IgnoreAction) << c.what;
    }
    // After a drag out of the grid ended, a drop from outside uses the dropped list, not the old drag's.
    controller().currentDragURLs.clear();
    ASSERT_TRUE(drop(2, {at("A/x.pdf")}));
    sizing.release();
    ASSERT_TRUE(finished());
    EXPECT_EQ(placed, (std::vector<std::pair<URL, URL>>{{at("A/x.pdf"), at("B/x.pdf")}}));
    EXPECT_FALSE(holder.dropTargetURL.get()) << "the highlight ends with the drop";
}

TEST_F(GridDropFixture, ADragsDataAllocatedWhereAnEarlierOneWasFreedIsReadAfresh) {
    // A refused hover leaves the drop target as it was, and the next drag's data may take the freed
    // data's address (an allocator that reuses at once does): its files are its own, never the
    // earlier drag's. The storage below gives both the same address every time.
    alignas(QMimeData) unsigned char storage[sizeof(QMimeData)];
    const auto dragData = [&](const std::vector<URL>& urls) {
        std::unique_ptr<QMimeData> made(platform::Pasteboard::fileURLsData(urls));
        auto* data = new (storage) QMimeData;
        data->setData(platform::Pasteboard::uriListType, made->data(platform::Pasteboard::uriListType));
        return data;
    };
    QMimeData* first = dragData({at("A/x.pdf"), *URL::fromString("https://example.com/z")});
    EXPECT_TRUE(controller().draggedFileURLs(first).empty()) << "a foreign entry refuses the list";
    first->~QMimeData();
    QMimeData* second = dragData({at("A/x.pdf")});
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(controller().draggedFileURLs(second), std::vector<URL>{at("A/x.pdf")});
    second->~QMimeData();
}

}  // namespace

// Files arriving open a burst that holds the selection steady and puts it back at its end. While
// it is open the highlight stays on its file as others arrive in front of it, and what the person
// selects meanwhile (a click on the file that just arrived, an arrow key) is what the burst's end
// keeps; a reveal sent before the click does not take it back either.
TEST_F(GridFixture, WhatThePersonSelectsDuringABurstIsWhatItsEndKeeps) {
    const URL arrived = URL::fileURLWithPath("/nonexistent-grid/arrived.txt");
    struct Case {
        const char* what;
        std::function<void()> choose;
        IndexSet shown;
        URL kept;
    } cases[] = {
        {"a click on the file that arrived", [this] {
             mouse(QEvent::MouseButtonPress, centre(0));
             mouse(QEvent::MouseButtonRelease, centre(0));
         }, {0}, arrived},
        {"Right from the held file", [this] { key(Qt::Key_Right); }, {2}, tileURL(1)},
        {"a reveal sent just before a click", [this] {
             actions.send(LBCAction::RevealItem(tileURL(0)));
             mouse(QEvent::MouseButtonPress, centre(3));
             mouse(QEvent::MouseButtonRelease, centre(3));
         }, {3}, tileURL(2)},
    };
    for (const auto& c : cases) {
        make(tileURLs(6));
        holder.setSelection({tileURL(0)});
        platform::test::drainMainQueue();
        ASSERT_EQ(view().selectionIndexes(), (IndexSet{0})) << c.what;

        batch.beginBatch();
        batch.scheduleFlush();
        std::vector<URL> grown{arrived};
        for (const auto& url : tileURLs(6)) grown.push_back(url);
        replace(grown);
        EXPECT_EQ(view().selectionIndexes(), (IndexSet{1})) << c.what << ": the highlight follows its file";

        c.choose();
        clock->advanceSeconds(0.4);
        platform::test::drainMainQueue();
        EXPECT_FALSE(batch.isBatchUpdate) << c.what;
        EXPECT_EQ(held(), (std::set<URL>{c.kept})) << c.what;
        EXPECT_EQ(view().selectionIndexes(), c.shown) << c.what;
        delete grid;
        grid = nullptr;
        platform::test::drainMainQueue();
    }
}
