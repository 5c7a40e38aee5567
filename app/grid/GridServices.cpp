/*
 * Completes a set of service pointers on a copy, keeping each one the caller gave and asking for
 * the process's object only where the pointer is null.
 */
#include "app/grid/GridServices.h"

#include "app/base/Config.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/LBCollectionCache.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/basalt/Basalt.h"

namespace lumbra {

GridServices GridServices::resolved() const {
    // Starting from a copy carries access, copyProgress and previewPanel over as given, null
    // included.
    GridServices out = *this;
    // The conditional evaluates only one side, so a caller that gives its own gate never causes a
    // call to RefreshGate::shared().
    out.refreshGate = refreshGate ? refreshGate : &RefreshGate::shared();
    out.batch = batch ? batch : &BatchUpdateController::shared();
    out.grouping = grouping ? grouping : &FolderGroupingManager::shared();
    out.exportAcks = exportAcks ? exportAcks : &ExportAckRegistry::shared();
    out.tileCache = tileCache ? tileCache : &LBCollectionCache::shared();
    out.folderCounts = folderCounts ? folderCounts : &FolderCountCache::shared();
    out.folderSeen = folderSeen ? folderSeen : &FolderSeenStore::shared();
    out.config = config ? config : &Config::shared();
    out.signals = signals ? signals : &basalt::Basalt::signals();
    out.thumbnails = thumbnails ? thumbnails : &ThumbnailLoader::shared();
    return out;
}

}  // namespace lumbra
