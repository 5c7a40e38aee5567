#pragma once

// Keeps the grid's visible selection (positions) and SelectionHolder (URLs and identities) in step.
//
// - syncFromGrid(): the grid's mouse handling calls it after it changed the view's selection; the
//   holder takes the URLs of the selected cells (not during a drag lock), as the person's choice
//   (keepUserChoice()).
// - applyHolderSelection(): every assignment of the holder's selection (while the refresh gate is
//   open and the coordinator is not writing itself), 0.1 s after the grid is made, after list
//   updates, right clicks and drag ends: the view selects exactly the cells of the holder's URLs.
//   When nothing is selected but files are shown, the first file is selected, except while the
//   gate is locked, a burst is open or waits for a drag, and for 2 s after the gate selected a
//   drop target; the holder follows one main-queue turn later.
//
// The holder announces a value before storing it, so the subscription hands the announced set to
// applyHolderSelection(): the grid follows each assignment at once.
//
// Services: the holder is given to make(), with the grid's services, of which it uses the refresh
// gate and the burst controller (none: the process's). Threads: main thread only. Lifetime:
// made by LBCollectionView with make() (its subscription holds it weakly); it holds the view
// weakly; the holder, the gate and the controller outlive it.

#include "app/grid/GridServices.h"
#include "app/gridstate/SelectionHolder.h"

#include "platform/reactive/Cancellable.h"
#include "platform/ui/CollectionView.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace lumbra {

class BatchUpdateController;
class InternalCollectionView;
class RefreshGate;

class LBCollectionCoordinator : public std::enable_shared_from_this<LBCollectionCoordinator> {
public:
    static std::shared_ptr<LBCollectionCoordinator> make(SelectionHolder& holder, const GridServices& services = {});

    SelectionHolder& selectionHolder;
    RefreshGate& refreshGate;
    BatchUpdateController& batch;
    QPointer<InternalCollectionView> collectionView;
    platform::AnyCancellable selectionCancellable;
    bool isSyncing = false;

    std::set<platform::URL> urls(const platform::IndexSet& indexes) const;
    platform::IndexSet indexes(const std::set<platform::URL>& urls) const;
    std::unordered_set<ItemID> itemIDs(const platform::IndexSet& indexes) const;

    void syncFromGrid();
    // The holder's selection is one the person just made in the grid: it counts as their choice,
    // and while the gate is locked it becomes the selection the gate and an open burst keep (not
    // the one from before the burst, which they would otherwise put back when they end).
    void keepUserChoice();
    // `announced`: the selection being assigned (read from the holder when none).
    void applyHolderSelection(const std::optional<std::set<platform::URL>>& announced = std::nullopt);

    explicit LBCollectionCoordinator(SelectionHolder& holder, const GridServices& services = {});

private:
    // The 2 s after the gate selected a drop target, when the first file must not replace an empty
    // selection, are over.
    bool dropCooldownOver() const;
    const std::vector<std::optional<platform::URL>>& items() const;
};

}  // namespace lumbra
