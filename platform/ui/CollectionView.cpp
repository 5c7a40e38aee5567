/*
 * Shows a scrolling grid while keeping cell widgets just for the rows in and near the viewport.
 * Scrolling, resizing and reloading end in layoutCells(), which recycles widgets through spare_
 * and tells the delegate which items came and went. CollectionLayout works in document
 * coordinates; the scroll offset is subtracted when something is placed in the viewport.
 * viewportEvent() fills press_ before the mouse handlers read it. Clicks, bands and arrow keys
 * propose selection changes to the delegate through askSelect() and askDeselect(), and what it
 * grants reaches applySelection(), which informs the cells.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/KeyEquivalent.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <deque>

namespace platform {

CollectionViewDataSource::~CollectionViewDataSource() = default;
// The default just repaints, which is enough for a cell that looks up its state while painting.
void CollectionViewDataSource::cellSelectionChanged(CollectionView&, QWidget* cell, int, bool) {
    if (cell) cell->update();
}

CollectionViewDelegate::~CollectionViewDelegate() = default;
IndexSet CollectionViewDelegate::shouldSelect(CollectionView&, const IndexSet& proposed) { return proposed; }
IndexSet CollectionViewDelegate::shouldDeselect(CollectionView&, const IndexSet& proposed) { return proposed; }
bool CollectionViewDelegate::canDrag(CollectionView&, const IndexSet&, QMouseEvent*) { return false; }
void CollectionViewDelegate::dragItems(CollectionView&, const IndexSet&, QMouseEvent*) {}
void CollectionViewDelegate::prefetchItems(CollectionView&, const std::vector<int>&) {}
void CollectionViewDelegate::cancelPrefetching(CollectionView&, const std::vector<int>&) {}
Qt::DropAction CollectionViewDelegate::validateDrop(CollectionView&, QDropEvent*, int) { return Qt::IgnoreAction; }
bool CollectionViewDelegate::acceptDrop(CollectionView&, QDropEvent*, int) { return false; }
void CollectionViewDelegate::dropExited(CollectionView&) {}

// The window system's left presses, seen as Qt hands them to the first widget under the pointer
// (the cell's innermost child, say). The copy a parent such as the viewport gets later is no longer
// marked as coming from the window system, and by then a loop run by a child's handler may already
// have taken the release; so the press is recorded here, with the button still down as the window
// system reported it. That loop may also have had presses of its own (the click that answered a
// question the double-click asked), so the latest few are kept, not only the last. Presses a
// program sends itself (tests, replays) are not recorded.
class CollectionView::SystemPresses final : public QObject {
public:
    // Installed on the application object, the filter sees events before the widgets they are
    // meant for do.
    explicit SystemPresses(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installEventFilter(this); }

    // Whether the event is (a copy of) one of the latest such presses.
    bool delivered(const QMouseEvent& event) const {
        // The copy a parent receives is another event object, so it is recognised by what it
        // shares with the recorded one: type, time stamp and global position.
        return std::any_of(recent_.begin(), recent_.end(), [&](const Press& press) {
            return press.type == event.type() && press.timestamp == event.timestamp() &&
                   press.global == event.globalPosition();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) ||
            !event->spontaneous())
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            if (recent_.size() == kept) recent_.pop_front();
            recent_.push_back(Press{event->type(), mouse->timestamp(), mouse->globalPosition()});
        }
        // The filter just watches: returning false lets the event go on to its receiver.
        return false;
    }

private:
    struct Press {
        QEvent::Type type;
        quint64 timestamp;
        QPointF global;
    };
    // More than a person clicks in any question a press can ask before it reaches the grid.
    static constexpr size_t kept = 32;
    std::deque<Press> recent_;
};

namespace {

bool togglesSelection(Qt::KeyboardModifiers qt) {
    const auto mods = keyModifiers(qt);
    return mods.testFlag(KeyModifier::command) || mods.testFlag(KeyModifier::control);
}

// Command or Control wins over Shift: a click with Shift and Control held toggles one item and
// does not extend.
bool extendsRange(Qt::KeyboardModifiers qt) {
    return keyModifiers(qt).testFlag(KeyModifier::shift) && !togglesSelection(qt);
}

double distance(QPoint a, QPoint b) { return std::hypot(double(a.x() - b.x()), double(a.y() - b.y())); }

// The items of a that are not in b: {1, 2, 3} minus {2} gives {1, 3}. std::set_difference relies
// on both sets running in ascending order.
IndexSet minus(const IndexSet& a, const IndexSet& b) {
    IndexSet out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// Whether a modal window of the application keeps input from the widget's window (an
// application-modal one over any other window, a window-modal one over the windows it stands on).
bool blockedByModalWindow(const QWidget* widget) {
    // A widget whose window has no native handle yet counts as not blocked.
    const QWindow* modal = QGuiApplication::modalWindow();
    const QWindow* own = widget->window()->windowHandle();
    if (!modal || !own || modal == own) return false;
    if (modal->modality() == Qt::ApplicationModal) return true;
    // A window-modal window blocks the whole chain of windows it stands on, so a dialog opened
    // from another dialog also blocks the window beneath both.
    for (const QWindow* parent = modal->transientParent(); parent; parent = parent->transientParent())
        if (parent == own) return true;
    return false;
}

}  // namespace

CollectionView::CollectionView(QWidget* parent)
    : QAbstractScrollArea(parent), systemPresses_(new SystemPresses(this)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(20);
}

// With both pointers null, the checks in the other methods keep anything that still runs during
// teardown from calling out to them.
CollectionView::~CollectionView() {
    dataSource_ = nullptr;
    delegate_ = nullptr;
}

// Takes over the sizes and spacings alone: the item count stays the view's own and the width is
// the viewport's, whatever the given layout holds.
void CollectionView::setCollectionLayout(const CollectionLayout& layout) {
    const int count = layout_.count();
    layout_ = layout;
    layout_.setCount(count);
    layout_.setWidth(viewport()->width());
    updateScrollBars();
    layoutCells(false);
}

void CollectionView::reloadData() {
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfItems(*this)) : 0;
    layout_.setCount(count);
    layout_.setWidth(viewport()->width());
    // Indexes past the new end are dropped without asking the delegate or calling
    // cellSelectionChanged(); live cells are configured afresh below anyway. With 8 items left,
    // {2, 7, 9} becomes {2, 7}.
    if (!selection_.empty() && *selection_.rbegin() >= count) {
        IndexSet kept(selection_.begin(), selection_.lower_bound(count));
        selection_ = std::move(kept);
    }
    // A shorter range can move the scroll bar and so run layoutCells(false) through
    // scrollContentsBy(). The call after it is still needed, since it alone configures the cells
    // that stay.
    updateScrollBars();
    layoutCells(true);
}

// Items without a live cell need nothing here: they are configured when they scroll into range.
void CollectionView::reloadItems(const IndexSet& indexes) {
    for (auto& cell : live_)
        if (indexes.count(cell.index)) configureCell(cell.index, cell.widget);
}

// Live cells include the prefetch margin, so a widget returned here may lie outside the visible
// part. Null means that the item has no live cell now.
QWidget* CollectionView::cellForIndex(int index) const {
    for (const auto& cell : live_)
        if (cell.index == index) return cell.widget;
    return nullptr;
}

int CollectionView::indexOfCell(const QWidget* widget) const {
    for (const auto& cell : live_)
        if (cell.widget == widget) return cell.index;
    return -1;
}

// The widgets trade places while the entries keep their indexes, so live_ stays in ascending
// order. After swapCells(2, 5) the widget that stood at 5 stands at 2. Neither is configured
// again, so each goes on showing what it showed. Nothing happens unless both items are live.
void CollectionView::swapCells(int a, int b) {
    if (a == b) return;
    LiveCell* first = nullptr;
    LiveCell* second = nullptr;
    for (auto& cell : live_) {
        if (cell.index == a) first = &cell;
        else if (cell.index == b) second = &cell;
    }
    if (!first || !second) return;
    std::swap(first->widget, second->widget);
    const QPoint offset = scrollOffset();
    first->widget->setGeometry(layout_.itemRect(first->index).translated(-offset));
    second->widget->setGeometry(layout_.itemRect(second->index).translated(-offset));
}

QPoint CollectionView::scrollOffset() const { return {0, verticalScrollBar()->value()}; }

QRect CollectionView::visibleRect() const { return QRect(scrollOffset(), viewport()->size()); }

std::vector<int> CollectionView::visibleIndexes() const { return layout_.indexesIn(visibleRect()); }

int CollectionView::maximumScrollY() const { return std::max(0, layout_.contentHeight() - viewport()->height()); }

void CollectionView::scrollToPoint(QPoint documentPoint) {
    verticalScrollBar()->setValue(std::clamp(documentPoint.y(), 0, maximumScrollY()));
}

// An index outside the grid has an empty rectangle and scrolls nowhere. The section insets are
// included, so going to the first row also reveals the space above it.
void CollectionView::scrollToItem(int index, ScrollPosition position) {
    const QRect rect = layout_.itemRect(index);
    if (rect.isEmpty() || position == ScrollPosition::none) return;
    const QRect visible = visibleRect();
    int y = visible.top();
    switch (position) {
    case ScrollPosition::none:
        return;
    case ScrollPosition::top:
        y = rect.top() - layout_.sectionInsets.top();
        break;
    case ScrollPosition::centeredVertically:
        y = rect.center().y() - visible.height() / 2;
        break;
    case ScrollPosition::nearestEdge:
        // An item already fully visible leaves y alone. The 1 is added because QRect::bottom() is
        // the last row of pixels inside: with a bottom of 375, an inset of 26 and a viewport 300
        // high, y becomes 102.
        if (rect.top() < visible.top())
            y = rect.top() - layout_.sectionInsets.top();
        else if (rect.bottom() > visible.bottom())
            y = rect.bottom() + 1 + layout_.sectionInsets.bottom() - visible.height();
        break;
    }
    scrollToPoint({0, y});
}

void CollectionView::updateScrollBars() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setRange(0, maximumScrollY());
}

// A new width can change the number of columns and with it the height of the document, so the
// scroll range is updated before the cells are placed.
void CollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layout_.setWidth(viewport()->width());
    updateScrollBars();
    layoutCells(false);
}

// The distances are not needed, because layoutCells() places each cell from the current scroll
// offset.
void CollectionView::scrollContentsBy(int, int) { layoutCells(false); }

// cell goes in as the widget offered for reuse, or null, and comes out as the one the data source
// chose. A widget it did not take back is deleted through the event loop, not at once, as one of
// its own handlers may still be running.
void CollectionView::configureCell(int index, QWidget*& cell) {
    if (!dataSource_) return;
    QWidget* made = dataSource_->cellForItem(*this, index, cell);
    if (!cell && made) ++cellsCreated_;
    if (cell && made != cell) cell->deleteLater();
    cell = made;
}

// Brings live_ in line with the scroll position: cells out of range become spares, those still in
// range stay, and missing ones are made from spares or anew. reconfigureAll also refreshes the
// cells that stay, which is needed when the data changed and not when the view just moved.
void CollectionView::layoutCells(bool reconfigureAll) {
    const QRect visible = visibleRect();
    const int rowStep = layout_.itemSize.height() + layout_.minimumLineSpacing;
    const int margin = std::max(0, prefetchMarginRows) * rowStep;
    // The range is widened by prefetchMarginRows rows above and below, so that cells exist before
    // they scroll into view. Without a data source or any height it is empty, and all live cells
    // become spares.
    auto [first, last] = viewport()->height() > 0 && dataSource_
                             ? layout_.rangeInRows(visible.top() - margin, visible.bottom() + 1 + margin)
                             : std::pair<int, int>{0, 0};

    std::vector<int> leaving, entering;
    std::vector<LiveCell> kept;
    kept.reserve(std::size_t(last - first));
    // Cells that leave are set aside before new ones are needed, so one pass can reuse them:
    // scrolling by a row mostly hands the widgets of one edge to the other.
    for (auto& cell : live_) {
        if (cell.index >= first && cell.index < last) {
            kept.push_back(cell);
        } else {
            cell.widget->hide();
            spare_.push_back(cell.widget);
            leaving.push_back(cell.index);
        }
    }
    std::vector<LiveCell> next;
    next.reserve(std::size_t(last - first));
    // One walk over kept is enough because live_ is in ascending order, as this loop itself builds
    // it.
    auto keptIt = kept.begin();
    for (int i = first; i < last; ++i) {
        if (keptIt != kept.end() && keptIt->index == i) {
            if (reconfigureAll) configureCell(i, keptIt->widget);
            next.push_back(*keptIt++);
            continue;
        }
        QWidget* cell = nullptr;
        if (!spare_.empty()) {
            cell = spare_.back();
            spare_.pop_back();
        }
        configureCell(i, cell);
        // The data source may decline to give a cell; the item then has no entry in live_ until a
        // later pass asks again.
        if (!cell) continue;
        next.push_back({i, cell});
        // Compared with the previous range, so an item is announced when it comes into range and
        // not on each pass. Going from [0, 16) to [8, 24) announces 16 to 23 as entering, and 0 to
        // 7 as leaving.
        if (i < liveFirst_ || i >= liveLast_) entering.push_back(i);
    }
    live_ = std::move(next);
    liveFirst_ = first;
    liveLast_ = last;
    const QPoint offset = scrollOffset();
    for (auto& cell : live_) {
        cell.widget->setGeometry(layout_.itemRect(cell.index).translated(-offset));
        // New and recycled cells are still hidden here; showing them after they are placed keeps
        // them from flashing up at an old position.
        if (cell.widget->isHidden()) cell.widget->show();
    }
    // The delegate is told last, when live_ and its range are up to date, so cellForIndex()
    // already answers with the new cells.
    if (delegate_ && !leaving.empty()) delegate_->cancelPrefetching(*this, leaving);
    if (delegate_ && !entering.empty()) delegate_->prefetchItems(*this, entering);
}

// The single place that reports a selection change to the cells. The new set is stored first, so a
// callback that asks for the selection gets the new one. Going from {1, 2} to {2, 3} informs cells
// 1 and 3 and leaves 2 alone; items without a live cell are skipped.
void CollectionView::applySelection(IndexSet next) {
    if (next == selection_) return;
    IndexSet before = std::move(selection_);
    selection_ = std::move(next);
    if (!dataSource_) return;
    for (auto& cell : live_) {
        const bool was = before.count(cell.index) != 0;
        const bool is = selection_.count(cell.index) != 0;
        if (was != is) dataSource_->cellSelectionChanged(*this, cell.widget, cell.index, is);
    }
}

// Replaces the selection without asking the delegate; indexes outside the grid are dropped.
void CollectionView::setSelectionIndexes(const IndexSet& indexes) {
    IndexSet next;
    for (int i : indexes)
        if (i >= 0 && i < layout_.count()) next.insert(i);
    applySelection(std::move(next));
}

// Adds to the selection without asking the delegate, so callers that act for the person go through
// askSelect() first. The scroll goes to the lowest index given.
void CollectionView::selectItems(const IndexSet& indexes, ScrollPosition position) {
    IndexSet next = selection_;
    for (int i : indexes)
        if (i >= 0 && i < layout_.count()) next.insert(i);
    applySelection(std::move(next));
    if (!indexes.empty()) scrollToItem(*indexes.begin(), position);
}

void CollectionView::deselectItems(const IndexSet& indexes) { applySelection(minus(selection_, indexes)); }

void CollectionView::deselectAll() { applySelection({}); }

void CollectionView::selectAll() {
    IndexSet all;
    for (int i = 0; i < layout_.count(); ++i) all.insert(i);
    // Just the items not yet selected are proposed; when there are none, the delegate is not
    // asked.
    selectItems(askSelect(minus(all, selection_)));
}

void CollectionView::setAcceptsDrops(bool accepts) {
    setAcceptDrops(accepts);
    viewport()->setAcceptDrops(accepts);
}

// The delegate's answer takes the place of the proposal, so it may allow all of it, a part or
// nothing. An empty proposal is not worth a question unless evenEmpty says so.
IndexSet CollectionView::askSelect(const IndexSet& proposed, bool evenEmpty) {
    if (proposed.empty() && !evenEmpty) return {};
    return delegate_ ? delegate_->shouldSelect(*this, proposed) : proposed;
}

IndexSet CollectionView::askDeselect(const IndexSet& proposed, bool evenEmpty) {
    if (proposed.empty() && !evenEmpty) return {};
    return delegate_ ? delegate_->shouldDeselect(*this, proposed) : proposed;
}

bool CollectionView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        eventModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
        break;
    default:
        break;
    }
    // The press is recorded before the base class hands the event on, because mousePressEvent()
    // takes the index from press_. The flags are cleared here too, so nothing left from an earlier
    // gesture affects this one.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            press_.down = true;
            press_.documentPoint = documentPoint(mouse->position().toPoint());
            press_.index = layout_.indexAt(press_.documentPoint);
            press_.modifiers = mouse->modifiers();
            press_.fromSystem = systemPresses_->delivered(*mouse);
            pressHandled_ = dragCandidate_ = collapsePending_ = dragged_ = banding_ = false;
        }
    }
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    // Cleared after the base class has run mouseReleaseEvent(), which ignores a release when no
    // press is down.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        press_.down = false;
    else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
             pressLostItsRelease())
        // A loop ran while the press was on its way here (a question the double-click asked, in
        // the cell or in a handler) and took the release: nothing will end this press otherwise.
        endGestureWithoutRelease();
    return handled;
}

bool CollectionView::event(QEvent* event) {
    // The window going inactive under a held press: the release may no longer come here.
    if (event->type() == QEvent::WindowDeactivate && pressLostItsRelease()) endGestureWithoutRelease();
    return QAbstractScrollArea::event(event);
}

bool CollectionView::pressLostItsRelease() const {
    if (!press_.down) return false;
    // Input goes to the modal window now, the release with it.
    if (blockedByModalWindow(this)) return true;
    // The window system already delivered the release, to a loop that ran meanwhile. A press the
    // program sent itself says nothing about the system's buttons.
    return press_.fromSystem && !(QGuiApplication::mouseButtons() & Qt::LeftButton);
}

void CollectionView::endGestureWithoutRelease() {
    resetGesture();
}

// Forgets the gesture and hides the band, but leaves the selection and anchor_ as they are.
void CollectionView::resetGesture() {
    press_ = {};
    pressHandled_ = dragCandidate_ = collapsePending_ = dragged_ = banding_ = false;
    bandBase_.clear();
    if (rubberBand_) rubberBand_->hide();
}

void CollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    pressHandled_ = true;
    const int index = press_.index;
    const auto mods = event->modifiers();
    if (index < 0) {
        // With a modifier held, the selection is kept as the base a band adds to. A plain press on
        // empty space proposes to clear it.
        bandToggles_ = togglesSelection(mods) || extendsRange(mods);
        if (!bandToggles_) deselectItems(askDeselect(selection_));
        return;
    }
    if (togglesSelection(mods)) {
        if (isSelected(index))
            deselectItems(askDeselect({index}));
        else
            selectItems(askSelect({index}));
    } else if (extendsRange(mods)) {
        // The anchor is the item last chosen by a plain click or an arrow key. If there is none,
        // or the list has become too short for it, the lowest selected item stands in, then the
        // clicked one. It is not moved here, so further Shift-clicks pivot on the same item. With
        // anchor 2 and {1, 2} selected, a Shift-click on 5 proposes to deselect {1} and then to
        // select {3, 4, 5}.
        const int anchor = anchor_ >= 0 && anchor_ < layout_.count() ? anchor_
                           : selection_.empty()                      ? index
                                                                     : *selection_.begin();
        IndexSet range;
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i) range.insert(i);
        // Both questions are asked even when nothing is proposed: a delegate that keeps its own
        // anchor trims or extends from it (a Shift-click inside the selection proposes nothing).
        deselectItems(askDeselect(minus(selection_, range), true));
        selectItems(askSelect(minus(range, selection_), true));
    } else if (isSelected(index)) {
        // A press on a selected item may be the start of dragging the whole selection, so the
        // others are deselected at the release, and just when no drag came between.
        collapsePending_ = true;
    } else {
        IndexSet others = selection_;
        others.erase(index);
        deselectItems(askDeselect(others));
        selectItems(askSelect({index}));
        anchor_ = index;
    }
    // Read after the changes above, so an item just toggled off, or one the delegate refused to
    // select, does not start a drag.
    dragCandidate_ = isSelected(index);
}

void CollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!press_.down || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = documentPoint(event->position().toPoint());
    // Both points are in document coordinates, so scrolling under a held button counts as movement
    // too.
    const bool beyond = distance(point, press_.documentPoint) > dragThreshold;
    if (press_.index >= 0) {
        if (!pressHandled_ || !dragCandidate_ || !beyond) return;
        // A press gets one try at a drag. If the delegate declines it, later moves of the same
        // press do nothing, and the release leaves the selection alone.
        dragCandidate_ = false;
        collapsePending_ = false;
        dragged_ = true;
        const IndexSet indexes = isSelected(press_.index) ? selection_ : IndexSet{press_.index};
        if (delegate_ && delegate_->canDrag(*this, indexes, event)) {
            delegate_->dragItems(*this, indexes, event);
            // The gesture ends with the drag: its loop took the release, which may come back late.
            endGestureWithoutRelease();
        }
        return;
    }
    // The threshold matters just for starting: once a band is open it follows the pointer, even
    // back to where it began.
    if (!banding_ && !beyond) return;
    if (!banding_) {
        banding_ = true;
        // mousePressEvent() did not handle this press and so did not set bandToggles_; the
        // modifiers saved with the press decide instead.
        if (!pressHandled_) bandToggles_ = togglesSelection(press_.modifiers) || extendsRange(press_.modifiers);
        bandBase_ = bandToggles_ ? selection_ : IndexSet{};
    }
    updateRubberBand(point);
}

// Each move works out the target anew from the selection at the band's start, so a shrinking band
// gives items back. With base {1}, a band over 4 and 5 selects {1, 4, 5}; drawn back to 4, it
// proposes to deselect 5. Items already in the base stay selected when the band covers them.
void CollectionView::updateRubberBand(QPoint point) {
    // The start is a document point, so the band stays fixed to the content when the grid scrolls;
    // normalized() handles dragging up or to the left.
    const QRect band = QRect(press_.documentPoint, point).normalized();
    if (!rubberBand_) rubberBand_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    rubberBand_->setGeometry(band.translated(-scrollOffset()));
    rubberBand_->show();
    IndexSet target = bandBase_;
    for (int i : layout_.indexesIn(band)) target.insert(i);
    const IndexSet leaving = askDeselect(minus(selection_, target));
    deselectItems(leaving);
    selectItems(askSelect(minus(target, selection_)));
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a press in progress (one a finished drag gave back late) does nothing.
    if (event->button() != Qt::LeftButton || !press_.down) return;
    if (banding_) {
        if (rubberBand_) rubberBand_->hide();
        banding_ = false;
    } else if (collapsePending_ && !dragged_ && press_.index >= 0) {
        // The click on a selected item ended without a drag, so now the others go: with {3, 4, 5}
        // selected, a click on 4 leaves {4} if the delegate agrees.
        IndexSet others = selection_;
        others.erase(press_.index);
        deselectItems(askDeselect(others));
        anchor_ = press_.index;
    }
    collapsePending_ = dragCandidate_ = pressHandled_ = false;
}

void CollectionView::keyPressEvent(QKeyEvent* event) {
    eventModifiers_ = event->modifiers();
    const int count = layout_.count();
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -layout_.columns();
        break;
    case Qt::Key_Down:
        step = layout_.columns();
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (count == 0) return;
    // Moves start from the end of the selection that lies in the direction of travel. With {3, 7}
    // selected and 4 columns, Down goes from 7 to 11, while Up from 3 would give -1 and does
    // nothing. With no selection, any arrow proposes item 0.
    const int from = selection_.empty() ? -1 : (step > 0 ? *selection_.rbegin() : *selection_.begin());
    const int target = from < 0 ? 0 : from + step;
    // A step off the grid is dropped, not shortened: with 10 items in 4 columns, Down from 7 stays
    // put, as there is no item 11.
    if (target < 0 || target >= count) return;
    // Shift adds the target and keeps the rest, so Shift and Right pressed twice from {3} give {3,
    // 4, 5}. The anchor stays.
    if (extendsRange(event->modifiers())) {
        selectItems(askSelect({target}), ScrollPosition::nearestEdge);
        return;
    }
    // Asked before anything is deselected, so a refusal leaves the old selection whole.
    const IndexSet chosen = askSelect({target});
    if (chosen.empty()) return;
    deselectItems(askDeselect(minus(selection_, chosen)));
    selectItems(chosen, ScrollPosition::nearestEdge);
    anchor_ = target;
}

void CollectionView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
    // Enter is always taken so that the moves arrive; each move decides. A refused enter (over a
    // gap, or over the dragged tile itself, where a drag out of the grid always starts) would end
    // the session's moves here, and no folder tile further on could take the drop.
    if (!event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

// The delegate is asked at each move, with index -1 over a gap or an inset, so it can also take
// drops on the grid itself.
void CollectionView::dragMoveEvent(QDragMoveEvent* event) {
    const int index = layout_.indexAt(documentPoint(event->position().toPoint()));
    const Qt::DropAction action = delegate_ ? delegate_->validateDrop(*this, event, index) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CollectionView::dragLeaveEvent(QDragLeaveEvent*) {
    if (delegate_) delegate_->dropExited(*this);
}

void CollectionView::dropEvent(QDropEvent* event) {
    const int index = layout_.indexAt(documentPoint(event->position().toPoint()));
    // The drop is validated again at its final position, and acceptDrop() runs just when that
    // still yields an action.
    const bool accepted = delegate_ && delegate_->validateDrop(*this, event, index) != Qt::IgnoreAction &&
                          delegate_->acceptDrop(*this, event, index);
    if (accepted)
        event->accept();
    else
        event->ignore();
    // Qt sends no leave event after a drop, so the delegate is told here as well and can take down
    // any drop highlight, whether the drop was accepted or not.
    if (delegate_) delegate_->dropExited(*this);
}

}  // namespace platform
