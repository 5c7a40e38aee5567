#pragma once

// The recents grid as the main window places it: a widget that makes, once, the collection view,
// its controller (NSCollectionController) and the selection coordinator, and carries out the grid
// commands (LBCAction).
//
//   LBCollectionView::Config config;
//   config.items = NSCollectionController::urlArrayFromSequence(model.recentsDisplayed());
//   config.action = mainViewModel.lbAction.eraseToAnyPublisher();
//   config.factory = [](auto& url, int index, SelectionHolder& holder, QWidget* reusable) { ... };
//   config.model = ...;                     // the recents model's list, positions and subjects
//   auto* grid = new LBCollectionView(std::move(config), parent);
//
// After creation the grid follows the model only through its subscriptions (displayedReplaced,
// renames, the language notification); the config is read once.
//
// Commands: the command publisher is debounced by 0.4 s on the main queue (only the last of a
// quicker sequence runs); each surviving command runs on a later main-queue turn:
// - ScrollToItem / RevealItem: once the grid shows as many cells as the model lists (retried every
//   0.05 s, at most 20 tries), scroll the item's cell into view (centred) unless it is fully
//   visible, select it alone (the URL as given), and for RevealItem focus the grid; nothing when
//   the person selected something in the grid after the command was sent (their click is newer);
// - ScrollToTop / ScrollToTopAndMakeFirstResponder: dropped (logged "SUPPRESSED") while the
//   refresh gate is locked; otherwise scroll to the top (and focus);
// - MakeFirstResponder focuses the grid; ReloadData re-applies the cells.
// Log lines go to BasicLogger under "LBC".
//
// Services: the selection holder and the process objects of GridServices come with the config
// (none: the process's); they are resolved once here and handed to the view, the coordinator and
// the controller.
//
// Threads: main thread only. Lifetime: owns the controller and the coordinator; destroying the
// widget ends every subscription and pending retry (they hold the controller weakly). The holder
// and the services outlive it.

#include "app/base/LBCAction.h"
#include "app/grid/GridModel.h"
#include "app/grid/GridServices.h"
#include "app/grid/InternalCollectionView.h"
#include "app/grid/NSCollectionController.h"

#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Cancellable.h"
#include "platform/ui/CollectionLayout.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumbra {

class LBCollectionCoordinator;
class SelectionHolder;

class LBCollectionView : public QWidget {
    Q_OBJECT
public:
    struct Config {
        std::optional<platform::AnyPublisher<LBCAction>> action;
        // Item 130 x 173, insets top 8, left 20, bottom 26, right 20, spacing 1, lines 22.
        platform::CollectionLayout layout;
        // None: a plain tile with the file's name.
        GridCellFactory factory;
        std::vector<std::optional<platform::URL>> items;
        SelectionHolder* selectionHolder = nullptr;  // none: the shared one
        GridModel model;
        GridServices services;
    };

    explicit LBCollectionView(Config config, QWidget* parent = nullptr);
    ~LBCollectionView() override;

    InternalCollectionView* collectionView() const { return view_; }
    NSCollectionController& controller() const { return *controller_; }
    const std::shared_ptr<LBCollectionCoordinator>& coordinator() const { return coordinator_; }

    // Runs one command as the debounced subscription does (on a later main-queue turn). With
    // `choicesAtSend` (the holder's userChoices when the command was sent), a ScrollToItem or
    // RevealItem that the person's own selection in the grid has overtaken meanwhile does nothing.
    void execute(const LBCAction& action, std::optional<std::uint64_t> choicesAtSend = std::nullopt);
    void revealItem(const platform::URL& url, bool focus, int attempt,
                    std::optional<std::uint64_t> choicesAtSend = std::nullopt);

    // The plain tile used when no factory is given.
    static QWidget* leastTile(const std::optional<platform::URL>& url, int index, SelectionHolder& holder,
                              QWidget* reusable);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void focusGrid(const char* what);

    GridModel model_;
    GridServices services_;
    SelectionHolder& holder_;
    InternalCollectionView* view_;
    std::shared_ptr<LBCollectionCoordinator> coordinator_;
    std::shared_ptr<NSCollectionController> controller_;
    platform::AnyCancellable commandsCancellable_;
};

}  // namespace lumbra
