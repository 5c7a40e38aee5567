#pragma once

// The process's objects the recents grid works with beyond its model and its selection holder:
// the refresh gate and the burst controller it obeys, the grouping it reads, the stores and caches
// it feeds, the signals service, the thumbnail queue, the main window's copy progress, the access model and the preview
// panel. Whoever makes the grid may give any of them (tests give their own); a member left null
// means the process's one.
//
//   GridServices services;
//   services.refreshGate = &gate;               // the rest: the process's
//   LBCollectionView::Config config;
//   config.services = services;
//
// resolved() fills every null member of the first group with the process's one; the grid's types
// call it once, in their constructors, and keep the result, so no paint, prefetch or selection
// step looks a service up. The members of the second group are made on first use when none is
// given (making them starts work of their own: the access model loads the bookmarks, the main view
// model builds the recents model, the panel is a window), so resolved() leaves them null and the
// grid resolves each where it uses it.
//
// Threads: main thread (the grid's). Lifetime: the pointed-to objects outlive the grid.

#include "app/viewmodel/CopyProgress.h"

#include "platform/reactive/Published.h"

#include <optional>

namespace basalt {
class SignalsService;
}

namespace platform {
class PreviewPanel;
}

namespace lumbra {

class AccessViewModel;
class BatchUpdateController;
class Config;
class ExportAckRegistry;
class FolderCountCache;
class FolderGroupingManager;
class FolderSeenStore;
class LBCollectionCache;
class RefreshGate;
class ThumbnailLoader;

struct GridServices {
    RefreshGate* refreshGate = nullptr;              // none: RefreshGate::shared()
    BatchUpdateController* batch = nullptr;          // none: BatchUpdateController::shared()
    FolderGroupingManager* grouping = nullptr;       // none: FolderGroupingManager::shared()
    ExportAckRegistry* exportAcks = nullptr;         // none: ExportAckRegistry::shared()
    LBCollectionCache* tileCache = nullptr;          // none: LBCollectionCache::shared()
    FolderCountCache* folderCounts = nullptr;        // none: FolderCountCache::shared()
    FolderSeenStore* folderSeen = nullptr;           // none: FolderSeenStore::shared()
    Config* config = nullptr;                        // none: Config::shared()
    basalt::SignalsService* signals = nullptr;       // none: basalt::Basalt::signals()
    ThumbnailLoader* thumbnails = nullptr;           // none: ThumbnailLoader::shared()

    // Made on first use when none is given.
    AccessViewModel* access = nullptr;                                         // AccessViewModel::shared()
    platform::Published<std::optional<CopyProgress>>* copyProgress = nullptr;  // MainViewModel::shared()'s
    platform::PreviewPanel* previewPanel = nullptr;                            // platform::PreviewPanel::shared()

    // This set with every null member of the first group replaced by the process's one.
    GridServices resolved() const;
};

}  // namespace lumbra
