#include "app/grid/NSCollectionController.h"

#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/grid/LBCItemView.h"
#include "app/grid/LBCollectionCoordinator.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/DisplayedPositionIndex.h"
#include "app/viewmodel/MainViewModel.h"

#include "Divodizara/core/Logger.h"
#include "Divodizara/system/FolderAccess.h"
#include "platform/basalt/SignalsService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lumbra {

using divodizara::BasicLogger;

namespace {

}  // namespace

std::vector<std::optional<platform::URL>> NSCollectionController::urlArrayFromSequence(
    const std::vector<platform::URL>& urls, std::vector<std::optional<platform::URL>> storage) {
    if (urls.empty()) storage.assign(paddingCellCount, std::nullopt);
    else storage.assign(urls.begin(), urls.end());
    return storage;
}

std::shared_ptr<NSCollectionController> NSCollectionController::make(
    std::string id, std::vector<std::optional<platform::URL>> items, GridCellFactory factory, InternalCollectionView* view,
    std::shared_ptr<LBCollectionCoordinator> coordinator, GridModel model, GridServices services) {
    auto controller = std::make_shared<NSCollectionController>(std::move(id), std::move(items), std::move(factory), view,
                                                               std::move(coordinator), std::move(model), services);
    controller->start();
    return controller;
}

NSCollectionController::NSCollectionController(std::string id, std::vector<std::optional<platform::URL>> items,
                                               GridCellFactory factory, InternalCollectionView* view,
                                               std::shared_ptr<LBCollectionCoordinator> coordinator, GridModel model,
                                               GridServices services)
    : id(std::move(id)),
      items_(std::move(items)),
      factory_(std::move(factory)),
      view_(view),
      coordinator_(coordinator),
      model_(std::move(model)),
      services_(services.resolved()),
      holder_(coordinator ? coordinator->selectionHolder : SelectionHolder::shared()),
      cellActions_(LBCItemView::standardActions(services_.folderSeen)) {
    // The access model is made on first use: making it starts loading the bookmarks.
    askAccessForDriveOf = [access = services_.access](const platform::URL& url) {
        (access ? *access : AccessViewModel::shared()).askAccessForDriveOf(url);
    };
    DropServices::Engines engines;
    engines.folderCounts = services_.folderCounts;
    engines.access = services_.access;
    dropServices = DropServices::standard(engines);
    installDragDefaults();
}

NSCollectionController::~NSCollectionController() {
    if (pendingSeenCommit) pendingSeenCommit->cancel();
    if (auto* panel = existingPreviewPanel()) {
        if (panel->dataSource() == this) panel->setDataSource(nullptr);
        if (panel->delegate() == this) panel->setDelegate(nullptr);
    }
    if (view_) {
        if (view_->handler == this) view_->handler = nullptr;
        view_->setDataSource(nullptr);
        view_->setDelegate(nullptr);
        view_->keyDownHandler = nullptr;
    }
}

void NSCollectionController::start() {
    std::weak_ptr<NSCollectionController> weak = weak_from_this();
    if (view_) {
        view_->handler = this;
        view_->setDataSource(this);
        view_->setDelegate(this);
        view_->keyDownHandler = [weak](QKeyEvent* event) {
            auto self = weak.lock();
            return self && self->handleKeyDown(event);
        };
    }
    // Carry the holder's selection into the view.
    if (view_) {
        auto coordinator = coordinator_.lock();
        platform::IndexSet selected;
        if (coordinator) selected = coordinator->indexes(coordinator->selectionHolder.selection.get());
        isRestoringSelection = true;
        view_->selectItems(selected);
        isRestoringSelection = false;
    }
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::milliseconds(100), [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto coordinator = self->coordinator_.lock()) coordinator->applyHolderSelection();
    });
    if (model_.displayedReplaced)
        recentsDisplayedCancellable_ = model_.displayedReplaced->receiveOn(platform::DispatchQueue::main())
                                           .sink([weak](const SharedURLList& urls) {
                                               if (auto self = weak.lock()) self->updateItems(urls.urls(), false);
                                           });
    if (model_.renames)
        lightweightRefreshCancellable_ =
            model_.renames->receiveOn(platform::DispatchQueue::main()).sink([weak](const GridRenames& payload) {
                if (auto self = weak.lock()) self->applyLightweightRename(payload);
            });
    languageChangeCancellable_ = platform::NotificationCenter::defaultCenter()
                                     .publisher("lbLanguageDidChange")
                                     .receiveOn(platform::DispatchQueue::main())
                                     .sink([weak](const platform::Notification&) {
                                         if (auto self = weak.lock()) self->refreshVisibleItems();
                                     });

    windowClosingCancellable_ = platform::NotificationCenter::defaultCenter().publisher("mainWndClosing").sink(
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) {
                self->closeQuickLookForWindowClosing();
                self->scheduleSeenCommit();
            }
        });
    windowShownCancellable_ = platform::NotificationCenter::defaultCenter().publisher("mainWndShown").sink(
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->cancelSeenCommit();
        });

    // First content: an empty grid at once, the files one main-queue turn later.
    std::vector<platform::URL> first;
    for (const auto& entry : items_)
        if (entry) first.push_back(*entry);
    if (!first.empty()) {
        items_.clear();
        applySnapshot();
        platform::DispatchQueue::main()->async([weak, first] {
            auto self = weak.lock();
            if (!self) return;
            const bool hasURL = std::any_of(self->items_.begin(), self->items_.end(), [](const auto& e) { return bool(e); });
            if (!hasURL) self->updateItems(first, true);
            if (self->model_.endActionRefresh) self->model_.endActionRefresh();
        });
    } else {
        applySnapshot();
    }
}

platform::PreviewPanel& NSCollectionController::previewPanel() const {
    return services_.previewPanel ? *services_.previewPanel : platform::PreviewPanel::shared();
}

platform::PreviewPanel* NSCollectionController::existingPreviewPanel() const {
    if (services_.previewPanel) return services_.previewPanel;
    return platform::PreviewPanel::sharedExists() ? &platform::PreviewPanel::shared() : nullptr;
}

platform::Published<std::optional<CopyProgress>>& NSCollectionController::copyProgress() const {
    return services_.copyProgress ? *services_.copyProgress : MainViewModel::shared().copyProgress;
}

void NSCollectionController::setItems(std::vector<std::optional<platform::URL>> items) {
    // The list the snapshot was made from stays until the next snapshot, which takes over the
    // identities of the entries that stay.
    if (!snapshotSource_ && items_.size() == snapshot_.size()) snapshotSource_ = std::move(items_);
    items_ = std::move(items);
    ++dataGeneration;
    // The model's warm paths follow its lists; a new list is the moment to read them again.
    warmPaths_.reset();
}

std::optional<platform::URL> NSCollectionController::url(int index) const {
    if (index < 0 || index >= int(items_.size())) return std::nullopt;
    return items_[std::size_t(index)];
}

platform::IndexSet NSCollectionController::selectedIndexes() const {
    auto coordinator = coordinator_.lock();
    if (!coordinator) return {};
    const auto& selection = coordinator->selectionHolder.selection.get();
    platform::IndexSet out;
    if (selection.empty()) return out;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] && selection.count(*items_[i])) out.insert(int(i));
    return out;
}

void NSCollectionController::setSelectedIndexes(const platform::IndexSet& indexes) {
    auto coordinator = coordinator_.lock();
    if (!coordinator) return;
    std::set<platform::URL> urls;
    std::unordered_set<ItemID> ids;
    for (int i : indexes) {
        if (const auto u = url(i)) {
            urls.insert(*u);
            ids.insert(ItemID(*u));
        }
    }
    coordinator->selectionHolder.selectedIDs.set(std::move(ids));
    coordinator->selectionHolder.setSelection(std::move(urls));
    coordinator->keepUserChoice();
}

void NSCollectionController::applySnapshot() {
    // A new list is mostly the previous one with a few entries added, dropped, moved or renamed,
    // and it arrives several times a second: the entries found again at about their old place (in
    // order, within a few entries of the last one found) keep their identity, and only the others
    // are looked up in the process-wide path cache (a lock, a path copy and a probe of a large
    // table each). A renamed entry and a path identity (no file, or a repeated one) are looked up
    // again, as a full reload does for every entry. A tab switch brings back a list shown a moment
    // ago whole: the snapshots of the last few lists are kept, and one made for exactly the same
    // list while the path cache has not moved since is taken as it is.
    const std::uint64_t generation = ItemIDPathCache::shared().generation();
    const std::vector<LBItem>* previous = nullptr;
    const std::vector<std::optional<platform::URL>>* previousURLs = nullptr;
    std::vector<LBItem> renamedPrevious;
    std::vector<std::optional<platform::URL>> renamedPreviousURLs;
    if (snapshotSource_ && snapshotSource_->size() == snapshot_.size()) {
        if (renamedSinceSnapshot_.empty()) {
            rememberedSnapshots_.push_front(
                RememberedSnapshot{std::move(*snapshotSource_), std::move(snapshot_), snapshotGeneration_, snapshotRepeated_});
            previous = &rememberedSnapshots_.front().snapshot;
            previousURLs = &rememberedSnapshots_.front().source;
        } else {
            renamedPrevious = std::move(snapshot_);
            renamedPreviousURLs = std::move(*snapshotSource_);
            for (std::size_t at : renamedSinceSnapshot_)
                if (at < renamedPrevious.size()) renamedPrevious[at] = LBItem::empty(int(at));
            previous = &renamedPrevious;
            previousURLs = &renamedPreviousURLs;
        }
    }
    snapshotSource_.reset();
    renamedSinceSnapshot_.clear();
    const auto finish = [&] {
        // The oldest kept list goes: thousands of paths and identities, freed on a worker rather
        // than in the frame that shows the new list.
        while (rememberedSnapshots_.size() > rememberedSnapshotCount) {
            auto dropped = std::make_shared<RememberedSnapshot>(std::move(rememberedSnapshots_.back()));
            rememberedSnapshots_.pop_back();
            platform::DispatchQueue::global(platform::QoS::background)->async([dropped]() mutable { dropped.reset(); });
        }
        if (snapshotRepeated_ > 0) Log::ui().error("applySnapshot: dropped %ld duplicate item identifiers", snapshotRepeated_);
        keepTilesWithTheirItems();
        if (view_) view_->reloadData();
        showVisibleFirst();  // the cells kept on screen may show other files now
    };
    for (auto it = rememberedSnapshots_.begin(); it != rememberedSnapshots_.end(); ++it) {
        if (it->generation != generation || it->source != items_) continue;
        snapshot_ = std::move(it->snapshot);
        snapshotGeneration_ = it->generation;
        snapshotRepeated_ = it->repeated;
        rememberedSnapshots_.erase(it);
        finish();
        return;
    }

    constexpr std::size_t lookAhead = 8;
    std::size_t cursor = 0;
    const std::size_t previousCount = previousURLs ? previousURLs->size() : 0;
    // The entry's identity, copied into the slot's own text where the previous list had it.
    const auto assignIdentity = [&](ItemID& slot, const platform::URL& url) {
        const std::size_t end = std::min(previousCount, cursor + lookAhead);
        for (std::size_t k = cursor; k < end; ++k) {
            if (!(*previousURLs)[k] || *(*previousURLs)[k] != url) continue;
            cursor = k + 1;
            const LBItem& old = (*previous)[k];
            if (old.kind == LBItem::Kind::file && !old.id.isFallback) {
                slot = old.id;
                return;
            }
            break;
        }
        slot = ItemID(url);
    };

    // The oldest kept snapshot goes now rather than after: the new one is written into its
    // entries, whose identity texts mostly fit the new ones, and the next list into its cell list,
    // so a list of thousands arriving several times a second allocates little.
    std::vector<LBItem> next;
    if (rememberedSnapshots_.size() > rememberedSnapshotCount) {
        next = std::move(rememberedSnapshots_.back().snapshot);
        spareItems_ = std::move(rememberedSnapshots_.back().source);
        rememberedSnapshots_.pop_back();
    }
    next.resize(items_.size());
    // The identities met so far, seen through pointers into `next` (sized before, so its entries
    // stay put), in a table kept between lists.
    identitiesSeen_.reset(items_.size());
    long repeated = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        LBItem& item = next[i];
        if (!items_[i]) {
            item = LBItem::empty(int(i));
            continue;
        }
        item.kind = LBItem::Kind::file;
        item.position = 0;
        assignIdentity(item.id, *items_[i]);
        ItemID& id = item.id;
        if (!identitiesSeen_.emplace(&id, long(i)).second) {
            // A second entry with the same file identity (a hard link, a stale cache): it keeps its
            // own cell under its path identity, so the file behind it is shown too.
            ++repeated;
            id = ItemID(items_[i]->path(), true);
            identitiesSeen_.emplace(&id, long(i));
        }
    }
    snapshot_ = std::move(next);
    snapshotGeneration_ = generation;
    snapshotRepeated_ = repeated;
    finish();
}

void NSCollectionController::keepTilesWithTheirItems() {
    // A list arrives several times a second with a few entries added on top: every live cell then
    // stands where another item is, mostly one a neighbouring cell shows. Binding each cell's tile
    // to its new item anew (the record, the picture, the caption laid out again) was most of such a
    // frame. Each swap puts one cell's new item's tile in place and takes no tile from a cell that
    // already has its own, so it ends within one pass; the bookkeeping of which cell shows what
    // follows the tiles.
    if (!view_ || cellShows_.size() < 2) return;
    std::vector<int> live;
    live.reserve(cellShows_.size());
    std::unordered_map<platform::URL, int> shownAt;
    shownAt.reserve(cellShows_.size());
    for (const auto& [index, shown] : cellShows_) {
        live.push_back(index);
        shownAt.emplace(shown, index);
    }
    std::sort(live.begin(), live.end());
    const auto wants = [this](int index) -> const std::optional<platform::URL>& {
        static const std::optional<platform::URL> none;
        return std::size_t(index) < items_.size() ? items_[std::size_t(index)] : none;
    };
    for (int index : live) {
        const auto& next = wants(index);
        platform::URL& shown = cellShows_.at(index);
        if (!next || *next == shown) continue;
        const auto from = shownAt.find(*next);
        if (from == shownAt.end() || from->second == index) continue;
        const int source = from->second;
        platform::URL& sourceShows = cellShows_.at(source);
        const auto& sourceWants = wants(source);
        if (sourceWants && *sourceWants == sourceShows) continue;
        auto* cell = qobject_cast<LBCItemView*>(view_->cellForIndex(index));
        auto* sourceCell = qobject_cast<LBCItemView*>(view_->cellForIndex(source));
        if (!cell || !sourceCell || !cell->content() || !sourceCell->content()) continue;
        // A tile holding the focus (its rename field, with what was typed so far) cannot be handed
        // to another cell: taken out of its cell it would lose the focus, and the field commits
        // when it loses it. The two cells trade places instead, the tile staying in its own. Once
        // the rename has ended (its item left the list) the tile stays where it is, to be given
        // another item, which closes its field.
        if (cell->content()->focusWidget() || sourceCell->content()->focusWidget()) {
            if (!holder().renamingURL.get()) continue;
            view_->swapCells(index, source);
        } else {
            LBCItemView::swapContents(*cell, *sourceCell);
        }
        std::swap(shown, sourceShows);
        shownAt[shown] = index;
        shownAt[sourceShows] = source;
    }
}

void NSCollectionController::reloadItems(const platform::IndexSet& indexes) {
    if (view_ && !indexes.empty()) view_->reloadItems(indexes);
}

void NSCollectionController::updateItems(const std::vector<platform::URL>& urls, bool force) {
    if (!force && view_ && view_->isMousePressedInGrid()) {
        pendingDeferredURLs = urls;
        scheduleDeferredApplyRetry();
        return;
    }
    // An unchanged list is told apart before anything is copied.
    const bool unchanged = urls.empty() ? items_ == urlArrayFromSequence(urls)
                                        : std::equal(urls.begin(), urls.end(), items_.begin(), items_.end(),
                                                     [](const platform::URL& u, const auto& item) { return item && *item == u; });
    if (!force && unchanged) return;
    // The anchor of a Shift-click range stays on its item when the list changes around it, as the
    // selection does; an item that left the list takes the anchor with it.
    std::optional<platform::URL> anchorItem;
    if (selectionAnchor && *selectionAnchor >= 0 && size_t(*selectionAnchor) < items_.size())
        anchorItem = items_[size_t(*selectionAnchor)];
    // The tiles drawn selected, by item: while the holder's selection is not applied (the gate
    // locked), the highlight stays on its files rather than on their old positions.
    std::set<platform::URL> shownSelected;
    if (view_)
        for (int i : view_->selectionIndexes())
            if (const auto u = url(i)) shownSelected.insert(*u);
    setItems(urlArrayFromSequence(urls, std::exchange(spareItems_, {})));
    if (anchorItem) {
        const auto at = std::find(items_.begin(), items_.end(), anchorItem);
        selectionAnchor = at == items_.end() ? std::nullopt : std::optional<int>(int(at - items_.begin()));
    }

    InternalCollectionView* view = view_;
    const bool wasFocused = gridHasFocus();
    auto& gate = *services_.refreshGate;
    const bool scrollToTop = gate.pendingScrollToTop;
    gate.pendingScrollToTop = false;
    const std::optional<QPoint> remembered = view ? std::optional<QPoint>(view->scrollOffset()) : std::nullopt;
    SelectionHolder& holder = this->holder();
    // The item being renamed inline left the list (deleted, or renamed by another program): its
    // field closes with no outcome, and the grid's keys work again.
    if (const auto item = holder.renamingURL.get(); item && std::find(items_.begin(), items_.end(), item) == items_.end())
        holder.renamingURL.set(std::nullopt);

    if (scrollToTop) {
        if (view) {
            view->scrollToPoint({0, 0});
            if (!items_.empty() && items_[0]) {
                holder.selectedIDs.set({ItemID(*items_[0])});
                holder.setSelection({*items_[0]});
            }
        }
        applySnapshot();
        if (view && !items_.empty()) {
            isRestoringSelection = true;
            view->setSelectionIndexes({0});
            isRestoringSelection = false;
        }
    } else {
        applySnapshot();
        if (view && remembered) view->scrollToPoint({remembered->x(), std::max(0, remembered->y())});
        auto coordinator = coordinator_.lock();
        if (coordinator && !services_.grouping->pendingScrollToURL && !gate.isLocked()) {
            coordinator->applyHolderSelection();
        } else if (coordinator && view && !shownSelected.empty()) {
            isRestoringSelection = true;
            view->setSelectionIndexes(coordinator->indexes(shownSelected));
            isRestoringSelection = false;
        }
        // The item being renamed stays in view, so its field (with what was typed) stays on screen
        // when many new items push it down.
        if (const auto item = holder.renamingURL.get(); view && item)
            if (const auto at = std::find(items_.begin(), items_.end(), item); at != items_.end()) {
                const int index = int(at - items_.begin());
                if (!view->visibleRect().contains(view->itemRect(index)))
                    view->scrollToItem(index, platform::CollectionView::ScrollPosition::nearestEdge);
            }
    }
    keepFocusInGrid(wasFocused);
}

bool NSCollectionController::gridHasFocus() const {
    QWidget* const grid = view_.data();
    QWidget* const focused = grid && grid->window() ? grid->window()->focusWidget() : nullptr;
    return focused && (focused == grid || grid->isAncestorOf(focused));
}

void NSCollectionController::keepFocusInGrid(bool hadFocus) {
    if (hadFocus && view_ && view_->window() && !gridHasFocus()) view_->setFocus(Qt::OtherFocusReason);
}

void NSCollectionController::scheduleDeferredApplyRetry() {
    if (deferredApplyRetryScheduled) return;
    deferredApplyRetryScheduled = true;
    std::weak_ptr<NSCollectionController> weak = weak_from_this();
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::milliseconds(50), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->deferredApplyRetryScheduled = false;
        if (!self->pendingDeferredURLs) return;
        auto urls = std::move(*self->pendingDeferredURLs);
        self->pendingDeferredURLs.reset();
        self->updateItems(urls, false);
    });
}

void NSCollectionController::viewDidAppear() {
    if (!model_.displayed) return;
    const auto& displayed = model_.displayed();
    const bool hasURL = std::any_of(items_.begin(), items_.end(), [](const auto& e) { return bool(e); });
    if (hasURL || displayed.empty()) return;
    Log::ui().notice("Cold-start force-apply: grid empty while model has %ld items", long(displayed.size()));
    updateItems(displayed, true);
}

void NSCollectionController::applyLightweightRename(const GridRenames& payload) {
    if (!view_) return;
    // Each pair renames the first cell showing its old path, in the payload's order. The cells
    // showing an old path of the batch are indexed once, so a batch costs one pass over the list
    // rather than one per pair; a cell renamed in the batch is indexed under its new path.
    // The cells renamed here are reloaded by their own positions: the model publishes its list a
    // main-queue turn after the renames, so its index may not know the new names yet, and that
    // list then equals the one renamed here and reloads nothing.
    platform::IndexSet positions;
    bool everyPairFound = !payload.mapping.empty() && payload.mapping.size() >= payload.renamedIDs.size();
    if (!payload.mapping.empty()) {
        std::unordered_map<std::string, std::set<std::size_t>> byPath;
        // The new names too: a list published before its renames shows them already.
        for (const auto& pair : payload.mapping) {
            byPath.try_emplace(pair.first.path());
            byPath.try_emplace(pair.second.path());
        }
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i])
                if (const auto found = byPath.find(items_[i]->path()); found != byPath.end()) found->second.insert(i);
        for (const auto& [from, to] : payload.mapping) {
            const auto found = byPath.find(from.path());
            if (found == byPath.end() || found->second.empty()) {
                // The list shows the new name already: its cell is reloaded, as the model's
                // position of the file would have it.
                if (const auto shown = byPath.find(to.path()); shown != byPath.end() && !shown->second.empty())
                    positions.insert(int(*shown->second.begin()));
                else everyPairFound = false;
                continue;
            }
            const std::size_t at = *found->second.begin();
            found->second.erase(found->second.begin());
            items_[at] = to;
            renamedSinceSnapshot_.push_back(at);
            byPath[to.path()].insert(at);
            positions.insert(int(at));
            ++dataGeneration;
        }
    }
    // A rename field whose item another program renamed closes as its tile takes the new name;
    // the grid keeps the keyboard.
    const bool hadFocus = gridHasFocus();
    if (payload.renamedIDs.empty()) {
        refreshVisibleItems();
    } else {
        // The model's positions of the renamed identities name the cells found here when every
        // pair's old or new name shows in the grid (its list is this one, before or after the
        // renames): asking would build the model's index of the whole list, in the same frame as
        // a new list, for nothing. A pair with neither name here may still show in a cell the
        // model knows.
        if (model_.index && !everyPairFound)
            for (const auto& id : payload.renamedIDs)
                if (const auto index = model_.index(id); index && *index >= 0) positions.insert(int(*index));
        reloadItems(positions);
    }
    keepFocusInGrid(hadFocus);
    // The selection may have followed the new names before the cells took them (and found no
    // cell then); it is shown again as a new list shows it.
    if (!positions.empty() && !services_.grouping->pendingScrollToURL && !services_.refreshGate->isLocked())
        if (auto coordinator = coordinator_.lock()) coordinator->applyHolderSelection();
}

void NSCollectionController::refreshVisibleItems() {
    if (!view_) return;
    const auto visible = view_->visibleIndexes();
    reloadItems(platform::IndexSet(visible.begin(), visible.end()));
}

int NSCollectionController::numberOfItems(platform::CollectionView&) { return int(items_.size()); }

QWidget* NSCollectionController::cellForItem(platform::CollectionView& view, int index, QWidget* reused) {
    auto* cell = qobject_cast<LBCItemView*>(reused);
    if (!cell) cell = new LBCItemView(view.viewport(), cellActions_);
    const auto u = url(index);
    if (u)
        cellShows_.insert_or_assign(index, *u);
    else
        cellShows_.erase(index);
    cell->url = u;
    cell->representedID = u ? std::optional<ItemID>(ItemID(*u)) : std::nullopt;
    cell->representedGeneration = dataGeneration;
    cell->isSelected = view.isSelected(index);
    if (factory_) cell->setContent(factory_(u, index, holder(), cell->content()));
    return cell;
}

void NSCollectionController::cellSelectionChanged(platform::CollectionView&, QWidget* widget, int, bool selected) {
    if (auto* cell = qobject_cast<LBCItemView*>(widget)) {
        cell->isSelected = selected;
        if (cell->content()) cell->content()->update();
    }
}

void NSCollectionController::syncSelectionAfterMouseUp() {
    if (auto coordinator = coordinator_.lock()) coordinator->syncFromGrid();
}

}  // namespace lumbra
