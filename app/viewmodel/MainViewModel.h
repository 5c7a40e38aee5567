#pragma once

// The model of the main window's frame: the window's size mode (mirrored into the settings), the
// indexing progress of the progress button, a short refreshing indication after a user action,
// the progress pill of a running drop, the error banner, the divider under the top bar, and
// lbAction, the channel of grid commands.
//
//   auto& model = MainViewModel::shared();
//   model.lbAction.sink([](const LBCAction& action) { ... });   // the grid
//   model.beginActionRefresh();                                  // after a user action
//   MainViewModel::focusCollectionView();                        // next main-queue turn
//
// Signals it turns into state: LBSignal::Recents::Action (forwarded on lbAction, after clearing
// the search text when asked), LBSignal::ProgressChange (ignored while an action refresh shows
// and the stage would hide the progress) and LBSignal::ErrorPush (the banner, or the busy-volume
// alert). A burst of search-text changes gives one ScrollToTop 0.3 s after the text settles.
//
// Services (settings, recents model, signals service, the grid's selection, the tile data cache,
// the rename progress, the diagnostics log, the folders' seen dates) come through Services; each
// left empty is the process's.
//
// Threads: main thread only; the handlers run on the main queue. Lifetime: shared() is made on
// first use (it makes the recents model too) and never freed; a model made for a test ends its
// subscriptions when freed, on the main thread, and must go before the services it was given.

#include "app/base/LBCAction.h"
#include "app/base/LBErrorBanner.h"
#include "app/base/MainWndMode.h"
#include "app/base/ProgressStage.h"
#include "app/base/RelayContext.h"
#include "app/viewmodel/CopyProgress.h"

#include "platform/core/Error.h"
#include "platform/core/URL.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class Config;
class DiagLog;
class FolderSeenStore;
class LBCollectionCache;
class RecentsModel;
class RenameProgress;
class SelectionHolder;

class MainViewModel : public RelayContext::Main, public platform::ObservableObject {
public:
    struct Services {
        Config* config = nullptr;                   // none: Config::shared()
        RecentsModel* recents = nullptr;            // none: RecentsModel::shared()
        basalt::SignalsService* signals = nullptr;  // none: basalt::Basalt::signals()
        SelectionHolder* selection = nullptr;       // none: SelectionHolder::shared()
        LBCollectionCache* tileCache = nullptr;     // none: LBCollectionCache::shared()
        RenameProgress* renameProgress = nullptr;   // none: RenameProgress::shared()
        DiagLog* diagLog = nullptr;                 // none: DiagLog::shared()
        // Where an opened folder is marked seen; none: the process's, made at the first folder
        // opened (making it reads the settings).
        FolderSeenStore* folderSeen = nullptr;
    };

    // Made on first use over the shared recents model, as the engine's start-up says; never freed.
    static MainViewModel& shared();
    // Whether shared() has made the model already.
    static bool exists();
    explicit MainViewModel(Services services);
    ~MainViewModel() override;

    platform::Published<MainWndMode> wndDisplayMode{this, MainWndMode::large};
    platform::Published<std::set<std::string>> selections{this};
    platform::Published<double> scrollOffset{this, 0.0};
    platform::Published<bool> topDividerShown{this, false};
    // Grid commands for the collection view.
    platform::PassthroughSubject<LBCAction> lbAction;
    platform::Published<ProgressStage> progressStage{this, ProgressStage{}};
    platform::Published<bool> actionRefreshing{this, false};
    std::uint64_t actionRefreshToken = 0;
    platform::Published<std::optional<CopyProgress>> copyProgress{this};
    platform::Published<std::optional<LBErrorBanner>> errorBanner{this};

    // Shows the refreshing indication (and the progress at 0.1) for up to 6 s; a later call
    // replaces the earlier one's time-out.
    void beginActionRefresh();
    // On the next main-queue turn, makes the grid the main window's first responder (when both
    // exist). Needs no model, so callers that run before the recents exist make none.
    static void focusCollectionView();

    // ---- Commands on the grid's selection (the window's shortcuts). Each works on the selected
    // items that are displayed, in the selection's order, and ignores the others.
    // Moves them to the bin; once the next list is published, selects the survivor nearest the
    // first removed position.
    void deleteSelectedFiles();
    void copySelectedFiles();
    // Opens the first (a folder is marked seen); an unreadable one gets the no-access alert.
    void openSelected();
    // The information windows of at most the first 10.
    void showInfoForSelection();
    void scheduleNeighbourSelection(std::optional<long> index, const std::vector<platform::URL>& deleted);
    void selectNeighbour(long index, const std::vector<platform::URL>& deleted);
    std::vector<platform::URL> selectedDisplayedItems() const;

    // ---- Renaming in place.
    // Starts the editor of the one selected, displayed item (not a mounted volume).
    void beginRenameOfSelection();
    // The editor's commit: only for the item being edited; the grid regains the focus unless the
    // item was renamed. `newName` is the field's text, or the item's own name for an untouched
    // field; a name that is not UTF-8 keeps its bytes where the edit left it alone (RenameService).
    // The edit ends at once; the rename itself runs on the next main-queue turn, on copies: its
    // questions run loops in which the field and its tile go.
    void commitRename(platform::URL url, std::string newName);
    // Whether the item was renamed (alerts for names taken or refused; questions before an edit
    // that drops bytes of the name and before a changed extension).
    bool applyRename(platform::URL url, std::string newName);
    // The question before a rename whose edit covered bytes of the name that do not decode: it names
    // what the new name will be; true to go on.
    bool confirmDroppedBytes(const std::string& newName);
    // The question about a changed extension; true to go on.
    bool confirmExtensionChange(const std::string& oldExtension, const std::string& newExtension);
    // Moves without ever replacing anything; whether the item moved.
    bool performRenameMove(const platform::URL& from, const platform::URL& to);

    // The signal handlers (also called directly by tests).
    void forwardAction(const LBCAction& action, bool filterStrClean);
    void applyProgress(const ProgressStage& stage);
    void pushError(const std::optional<platform::Error>& err, const std::optional<std::string>& operation,
                   const std::optional<std::string>& context);

private:
    FolderSeenStore& folderSeen() const;

    Services services_;
    std::vector<platform::AnyCancellable> subscriptions_;
    std::shared_ptr<platform::AnyCancellable> neighbourSubscription_;
};

}  // namespace lumbra
