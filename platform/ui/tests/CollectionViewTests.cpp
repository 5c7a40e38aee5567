#include "platform/ui/CollectionLayout.h"
#include "platform/ui/CollectionView.h"

#include "platform/dispatch/DispatchTesting.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
// Qt's entry for a mouse event from the window system (what its X11 back end calls for each one).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace platform {
namespace {

TEST(CollectionLayoutTests, PanelWidthGivesEightColumnsAndRectsFollowTheInsets) {
    CollectionLayout layout;
    layout.setWidth(1210);
    layout.setCount(20);
    EXPECT_EQ(layout.columns(), 8);
    EXPECT_EQ(layout.rows(), 3);
    EXPECT_EQ(layout.itemRect(0), QRect(20, 8, 130, 173));
    // The spare width is spread between the columns: the last column ends on the right inset.
    EXPECT_EQ(layout.itemRect(7).right() + 1, 1210 - 20);
    EXPECT_EQ(layout.itemRect(8).topLeft(), QPoint(20, 8 + 173 + 22));
    EXPECT_EQ(layout.contentHeight(), 8 + 3 * 173 + 2 * 22 + 26);
    EXPECT_TRUE(layout.itemRect(20).isEmpty());
    EXPECT_TRUE(layout.itemRect(-1).isEmpty());

    struct Case {
        QPoint point;
        int index;
    } cases[] = {
        {{20, 8}, 0},            // first point of the first item
        {{19, 8}, -1},           // left inset
        {{20, 7}, -1},           // top inset
        {{149, 180}, 0},         // last point of the first item
        {{60, 8 + 173 + 5}, -1}, // line gap
        {{60, 8 + 195 + 1}, 8},  // second row
        {{60, 8 + 2 * 195 + 1}, 16},
        {{400, 8 + 2 * 195 + 1}, 18},
        {{1100, 8 + 2 * 195 + 1}, -1},  // row 3 has only 4 items
    };
    for (const auto& c : cases) EXPECT_EQ(layout.indexAt(c.point), c.index) << c.point.x() << "," << c.point.y();

    EXPECT_EQ(layout.rangeInRows(0, 100), (std::pair<int, int>{0, 8}));
    EXPECT_EQ(layout.rangeInRows(205, 390), (std::pair<int, int>{8, 16}));
    EXPECT_EQ(layout.rangeInRows(5000, 6000), (std::pair<int, int>{20, 20}));
    EXPECT_EQ(layout.indexesIn(QRect(140, 170, 30, 40)), (std::vector<int>{0, 1, 8, 9}));

    layout.setWidth(100);  // too narrow for one item: still one column
    EXPECT_EQ(layout.columns(), 1);
    layout.setCount(0);
    EXPECT_EQ(layout.indexAt({20, 8}), -1);
    EXPECT_EQ(layout.contentHeight(), 8 + 26);
}

class GridCellSource : public CollectionViewDataSource {
public:
    int count = 0;
    int configured = 0;
    int numberOfItems(CollectionView&) override { return count; }
    QWidget* cellForItem(CollectionView& view, int index, QWidget* reused) override {
        ++configured;
        QWidget* cell = reused ? reused : new QWidget(view.viewport());
        cell->setProperty("index", index);
        return cell;
    }
};

// Records what the view asks, in order, as text.
class GridAskLog : public CollectionViewDelegate {
public:
    std::vector<std::string> calls;
    bool allowDrag = true;
    std::vector<int> prefetched, cancelled;

    static std::string text(const IndexSet& set) {
        std::string out;
        for (int i : set) out += (out.empty() ? "" : ",") + std::to_string(i);
        return out;
    }
    // A Shift question also names the clicked item, in parentheses.
    static std::string clicked(CollectionView& view) {
        return view.currentEventModifiers() & Qt::ShiftModifier ? " (" + std::to_string(view.clickedIndex()) + ")" : "";
    }
    IndexSet shouldSelect(CollectionView& view, const IndexSet& proposed) override {
        calls.push_back("select " + text(proposed) + clicked(view));
        if (auto ask = std::exchange(whileSelecting, nullptr)) ask();
        return proposed;
    }
    // Run once inside the next should-select question (a question of the delegate's own).
    std::function<void()> whileSelecting;
    IndexSet shouldDeselect(CollectionView& view, const IndexSet& proposed) override {
        calls.push_back("deselect " + text(proposed) + clicked(view));
        return proposed;
    }
    bool canDrag(CollectionView&, const IndexSet& indexes, QMouseEvent*) override {
        calls.push_back("canDrag " + text(indexes));
        return allowDrag;
    }
    void dragItems(CollectionView&, const IndexSet& indexes, QMouseEvent*) override {
        calls.push_back("drag " + text(indexes));
    }
    void prefetchItems(CollectionView&, const std::vector<int>& indexes) override {
        prefetched.insert(prefetched.end(), indexes.begin(), indexes.end());
    }
    void cancelPrefetching(CollectionView&, const std::vector<int>& indexes) override {
        cancelled.insert(cancelled.end(), indexes.begin(), indexes.end());
    }
    // Drops: only the item `dropTarget` takes one (a move).
    int dropTarget = -1;
    Qt::DropAction validateDrop(CollectionView&, QDropEvent*, int index) override {
        calls.push_back("validate " + std::to_string(index));
        return index >= 0 && index == dropTarget ? Qt::MoveAction : Qt::IgnoreAction;
    }
};

class CollectionViewTests : public ::testing::Test {
protected:
    void SetUp() override {
        view.setDataSource(&source);
        view.setDelegate(&delegate);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(1210, 475);
        view.show();
    }
    void TearDown() override {
        view.setDelegate(nullptr);
        view.setDataSource(nullptr);
    }

    QPoint centre(int index) { return view.itemRect(index).center() - view.scrollOffset(); }
    void send(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}, Qt::MouseButtons buttons = Qt::LeftButton) {
        const QPointF local(at);
        const QPointF global(view.viewport()->mapToGlobal(at));
        QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, mods);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void click(int index, Qt::KeyboardModifiers mods = {}) {
        send(QEvent::MouseButtonPress, centre(index), mods);
        send(QEvent::MouseButtonRelease, centre(index), mods);
    }

    GridCellSource source;
    GridAskLog delegate;
    CollectionView view;
};

TEST_F(CollectionViewTests, OnlyVisibleRowsAndTheMarginHaveCellsAndScrollingMakesNoNewOnes) {
    source.count = 5000;
    view.reloadData();
    const int columns = view.collectionLayout().columns();
    ASSERT_EQ(columns, 8);
    // 475 points show three rows (195 each); one margin row below, none above at the top.
    EXPECT_EQ(view.liveCellCount(), 4 * columns);
    const int created = view.cellsCreated();
    EXPECT_EQ(delegate.prefetched.size(), std::size_t(4 * columns));

    for (int y = 0; y <= view.maximumScrollY(); y += 37) view.scrollToPoint({0, y});
    view.scrollToPoint({0, view.maximumScrollY()});
    for (int y = view.maximumScrollY(); y >= 0; y -= 53) view.scrollToPoint({0, y});
    // The viewport's worst case adds one partly visible row, and the margin row above appears.
    EXPECT_LE(view.cellsCreated(), created + 2 * columns);
    EXPECT_LE(view.liveCellCount(), 6 * columns);
    const int afterFirstPass = view.cellsCreated();
    for (int y = 0; y <= view.maximumScrollY(); y += 41) view.scrollToPoint({0, y});
    EXPECT_EQ(view.cellsCreated(), afterFirstPass) << "the second pass reuses every cell";
    EXPECT_FALSE(delegate.cancelled.empty());

    // The cells sit where the layout puts them, and show their index.
    view.scrollToPoint({0, 1000});
    for (int index : view.visibleIndexes()) {
        QWidget* cell = view.cellForIndex(index);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->property("index").toInt(), index);
        EXPECT_EQ(cell->geometry(), view.itemRect(index).translated(-view.scrollOffset()));
    }
    // The end of the list: the last row is fully visible at the maximum offset.
    view.scrollToPoint({0, 1 << 30});
    EXPECT_EQ(view.scrollOffset().y(), view.maximumScrollY());
    EXPECT_TRUE(view.cellForIndex(4999));
}

TEST_F(CollectionViewTests, ReloadReconfiguresLiveCellsAndDropsSelectionBeyondTheCount) {
    source.count = 40;
    view.reloadData();
    view.setSelectionIndexes({2, 30, 39});
    const int before = source.configured;
    source.count = 10;
    view.reloadData();
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{2}));
    EXPECT_EQ(view.liveCellCount(), 10);
    EXPECT_EQ(source.configured, before + 10);
    view.reloadItems({3, 200});
    EXPECT_EQ(source.configured, before + 11);
}

TEST_F(CollectionViewTests, ClicksAskTheDelegateInAppKitsOrder) {
    source.count = 30;
    view.reloadData();

    struct Step {
        const char* what;
        int index;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> asked;
        IndexSet selection;
    } steps[] = {
        {"plain click, nothing selected", 3, {}, {"select 3"}, {3}},
        {"plain click elsewhere", 5, {}, {"deselect 3", "select 5"}, {5}},
        {"Ctrl adds", 9, Qt::ControlModifier, {"select 9"}, {5, 9}},
        {"Meta counts as Ctrl", 11, Qt::MetaModifier, {"select 11"}, {5, 9, 11}},
        {"Ctrl on a selected item removes it", 9, Qt::ControlModifier, {"deselect 9"}, {5, 11}},
        // A plain click on an item of the group keeps it at the press, collapses at the release.
        {"plain click in the group", 11, {}, {"deselect 5"}, {11}},
        // Shift asks both questions, even with nothing proposed, and names the clicked item.
        {"Shift extends from the anchor", 14, Qt::ShiftModifier, {"deselect  (14)", "select 12,13,14 (14)"}, {11, 12, 13, 14}},
        {"Shift inside the selection", 12, Qt::ShiftModifier, {"deselect 13,14 (12)", "select  (12)"}, {11, 12}},
    };
    for (const auto& step : steps) {
        delegate.calls.clear();
        click(step.index, step.mods);
        EXPECT_EQ(delegate.calls, step.asked) << step.what;
        EXPECT_EQ(view.selectionIndexes(), step.selection) << step.what;
    }

    // A press on empty space deselects through the delegate.
    delegate.calls.clear();
    send(QEvent::MouseButtonPress, QPoint(5, 5));
    send(QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"deselect 11,12"}));
    EXPECT_TRUE(view.selectionIndexes().empty());
}

// A gesture whose release will never reach the grid ends without it: a loop run while the press
// was handled took the release (the window system then reports the button up), or a modal window
// came up while the button was held. Before, the grid counted the button as down until the next
// click in it. A press the window system still holds, and a deactivation with nothing modal over
// the grid (the release still comes to the window that had the press), keep it.
TEST_F(CollectionViewTests, AGestureWhoseReleaseWentElsewhereEnds) {
    source.count = 30;
    view.reloadData();
    QWindow* window = view.windowHandle();
    ASSERT_TRUE(window);
    int timestamp = 7'000'000;
    auto system = [&](QEvent::Type type, int index) {
        const QPointF local(view.viewport()->mapTo(&view, centre(index)));
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(window, local, window->mapToGlobal(local), held, Qt::LeftButton, type, Qt::NoModifier,
                            timestamp += 1000);
    };

    // Held: still down, until its release.
    system(QEvent::MouseButtonPress, 2);
    EXPECT_TRUE(view.isLeftButtonDown());
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{2}));
    system(QEvent::MouseButtonRelease, 2);
    EXPECT_FALSE(view.isLeftButtonDown());

    // The question asked while the press was handled runs its own loop, which the release reaches.
    bool asked = false;
    delegate.whileSelecting = [&] {
        QDialog question;
        QTimer::singleShot(0, &question, [&] {
            system(QEvent::MouseButtonRelease, 4);
            question.accept();
        });
        question.exec();
        asked = true;
    };
    system(QEvent::MouseButtonPress, 4);
    ASSERT_TRUE(asked);
    EXPECT_FALSE(view.isLeftButtonDown());
    EXPECT_EQ(view.clickedIndex(), -1);
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{4})) << "the press itself still selects";

    // A double-click whose question is asked before the grid sees it (by the cell under the
    // pointer) and answered with a click of the question's own: the grid's copy of the
    // double-click still counts as the window system's, and the gesture ends.
    struct Cell : QObject {
        std::function<void()> onDoubleClick;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonDblClick) onDoubleClick();
            return false;
        }
    } cell;
    cell.onDoubleClick = [&] {
        QDialog question;
        question.resize(120, 60);
        QTimer::singleShot(0, &question, [&] {
            system(QEvent::MouseButtonRelease, 3);
            QWindow* own = question.windowHandle();
            const QPointF at(20, 20);
            for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                qt_handleMouseEvent(own, at, own->mapToGlobal(at),
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                                    type, Qt::NoModifier, timestamp += 1000);
            question.accept();
        });
        question.exec();
    };
    view.viewport()->installEventFilter(&cell);
    // Its two clicks 50 ms apart.
    system(QEvent::MouseButtonPress, 3);
    timestamp -= 950;
    system(QEvent::MouseButtonRelease, 3);
    timestamp -= 950;
    system(QEvent::MouseButtonPress, 3);
    view.viewport()->removeEventFilter(&cell);
    EXPECT_FALSE(view.isLeftButtonDown()) << "the double-click's question took its release";

    // A modal window opens while the button is held: the grid's window goes inactive.
    view.activateWindow();
    ASSERT_TRUE(test::runMainUntil([&] { return view.isActiveWindow(); }));
    system(QEvent::MouseButtonPress, 6);
    ASSERT_TRUE(view.isLeftButtonDown());
    {
        QDialog modal;
        modal.setModal(true);
        modal.show();
        ASSERT_TRUE(test::runMainUntil([&] { return QApplication::activeWindow() == &modal; }));
        EXPECT_FALSE(view.isLeftButtonDown());
        system(QEvent::MouseButtonRelease, 6);  // blocked: it never reaches the grid
    }
    view.activateWindow();
    ASSERT_TRUE(test::runMainUntil([&] { return view.isActiveWindow(); }));

    // The window goes inactive with nothing modal while the button is held: the press goes on.
    system(QEvent::MouseButtonPress, 8);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&view, &deactivate);
    EXPECT_TRUE(view.isLeftButtonDown());
    system(QEvent::MouseButtonRelease, 8);
    EXPECT_FALSE(view.isLeftButtonDown());
}

TEST_F(CollectionViewTests, DragStartsOnlyBeyondThreePointsAndKeepsTheGroup) {
    source.count = 30;
    view.reloadData();
    view.setSelectionIndexes({1, 2});
    const QPoint down = centre(2);

    delegate.calls.clear();
    send(QEvent::MouseButtonPress, down);
    send(QEvent::MouseMove, down + QPoint(3, 0));  // exactly 3.0: no drag yet
    EXPECT_TRUE(delegate.calls.empty());
    send(QEvent::MouseMove, down + QPoint(3, 1));  // 3.16
    send(QEvent::MouseMove, down + QPoint(9, 9));  // asked once per press
    send(QEvent::MouseButtonRelease, down + QPoint(9, 9));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"canDrag 1,2", "drag 1,2"}));
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{1, 2})) << "a drag keeps the group";

    // The drag's return ends the gesture even when the release comes later (Qt gives the one the
    // drag's loop ate back to the window): the view no longer counts the button as down, and the
    // late release collapses nothing.
    delegate.calls.clear();
    send(QEvent::MouseButtonPress, down);
    send(QEvent::MouseMove, down + QPoint(9, 0));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"canDrag 1,2", "drag 1,2"}));
    EXPECT_FALSE(view.isLeftButtonDown());
    EXPECT_EQ(view.clickedIndex(), -1);
    send(QEvent::MouseButtonRelease, down);
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{1, 2}));

    // A refused drag starts nothing.
    delegate.allowDrag = false;
    delegate.calls.clear();
    send(QEvent::MouseButtonPress, down);
    send(QEvent::MouseMove, down + QPoint(10, 0));
    send(QEvent::MouseButtonRelease, down + QPoint(10, 0));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"canDrag 1,2"}));
}

TEST_F(CollectionViewTests, ADragEnteringWhereNothingIsOfferedStillReachesTheTargetsFurtherOn) {
    source.count = 30;
    view.reloadData();
    view.setAcceptsDrops(true);
    delegate.dropTarget = 5;
    QMimeData data;
    data.setData("text/uri-list", "file:///tmp/x\r\n");
    const auto drag = [&](QEvent::Type type, QPoint at) {
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(view.viewport(), &event);
            return std::make_pair(event.isAccepted(), event.dropAction());
        }
        QDragMoveEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &event);
        return std::make_pair(event.isAccepted(), event.dropAction());
    };
    delegate.calls.clear();
    // A drag out of the grid enters over its own tile, which takes nothing: the enter is still
    // taken, offering no operation, or the window would send no further moves.
    EXPECT_EQ(drag(QEvent::DragEnter, centre(2)), std::make_pair(true, Qt::IgnoreAction));
    EXPECT_EQ(drag(QEvent::DragMove, centre(5)), std::make_pair(true, Qt::MoveAction));
    EXPECT_FALSE(drag(QEvent::DragMove, centre(6)).first);
    EXPECT_EQ(drag(QEvent::DragEnter, centre(5)), std::make_pair(true, Qt::MoveAction));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"validate 2", "validate 5", "validate 6", "validate 5"}));
}

TEST_F(CollectionViewTests, RubberBandAsksForItemsEnteringAndLeavingIt) {
    source.count = 30;
    view.reloadData();
    view.setSelectionIndexes({20});
    const QPoint start(10, 2);  // left inset, above the first row

    delegate.calls.clear();
    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseMove, QPoint(180, 20));  // over items 0 and 1
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{0, 1}));
    send(QEvent::MouseMove, QPoint(40, 20));  // shrinks to item 0
    send(QEvent::MouseButtonRelease, QPoint(40, 20));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"deselect 20", "select 0,1", "deselect 1"}));
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{0}));

    // With Ctrl held the band adds to what was selected.
    send(QEvent::MouseButtonPress, QPoint(10, 8 + 195 + 2), Qt::ControlModifier);
    send(QEvent::MouseMove, QPoint(180, 8 + 195 + 20), Qt::ControlModifier);
    send(QEvent::MouseButtonRelease, QPoint(180, 8 + 195 + 20), Qt::ControlModifier);
    EXPECT_EQ(view.selectionIndexes(), (IndexSet{0, 8, 9}));
}

TEST_F(CollectionViewTests, SelectionChangesReachOnlyCellsWhoseStateChanged) {
    struct Source : GridCellSource {
        std::vector<std::pair<int, bool>> changes;
        void cellSelectionChanged(CollectionView&, QWidget*, int index, bool selected) override {
            changes.emplace_back(index, selected);
        }
    } tracking;
    tracking.count = 30;
    view.setDataSource(&tracking);
    view.reloadData();
    view.setSelectionIndexes({1, 2});
    tracking.changes.clear();
    view.setSelectionIndexes({2, 3});
    EXPECT_EQ(tracking.changes, (std::vector<std::pair<int, bool>>{{1, false}, {3, true}}));
    view.setSelectionIndexes({2, 3, 999});  // beyond the count: ignored, nothing changes
    EXPECT_EQ(tracking.changes.size(), 2u);
    view.setDataSource(&source);
}

}  // namespace
}  // namespace platform
