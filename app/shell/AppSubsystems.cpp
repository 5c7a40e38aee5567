/*
 * Passes the delegate's launch, menu and termination requests on to the process-wide instances
 * that do the work. The object keeps no state of its own, so two of them would reach the same
 * models and services. Each instance is looked up at the moment of the call, not when this object
 * is built.
 */
#include "app/shell/AppSubsystems.h"

#include "app/viewmodel/Caches.h"
#include "app/base/StartedInstance.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/onboarding/DefaultWhatsNewCoordinator.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/sources/SpotlightFixerService.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/tiles/ThumbnailLoader.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

namespace lumbra {

Caches& AppSubsystems::caches() { return Caches::shared(); }
RecentsModel& AppSubsystems::recentsModel() { return RecentsModel::shared(); }
MainViewModel& AppSubsystems::mainViewModel() { return MainViewModel::shared(); }
SelectionHolder& AppSubsystems::selection() { return SelectionHolder::shared(); }
RefreshGate& AppSubsystems::refreshGate() { return RefreshGate::shared(); }
// Goes through the virtual accessor, so a subclass that overrides only recentsModel() also decides
// what the launch makes. The reference is dropped because the call is wanted for its effect.
void AppSubsystems::createRecentsModel() { (void)recentsModel(); }
void AppSubsystems::setNewDriveRequester(std::function<void(const platform::URL&)> requester) {
    ExternalDrivesWatcher::setSharedAccessRequester(std::move(requester));
}
void AppSubsystems::checkWhatsNew() { DefaultWhatsNewCoordinator::shared().checkAndShowIfNeeded(); }
void AppSubsystems::showWhatsNewManually() { DefaultWhatsNewCoordinator::shared().showManually(); }
void AppSubsystems::cancelThumbnailLoads() { ThumbnailLoader::shared().cancelAll(); }
// The two stops do not depend on each other: the live watcher is stopped even when there is no
// recents model, and a model without a watcher is passed over.
void AppSubsystems::stopRecentsQueries() {
    // What was not made yet (the onboarding still runs) has no queries; nothing is made for this.
    if (RecentsModel::exists())
        if (const auto& watcher = recentsModel().recentsWatcher) watcher->stopQueriesForExit();
    // The live query's walk runs on threads of its own, which nothing would end before the
    // process's statics go.
    if (StartedInstance<SpotlightLiveWatcher>::exists()) SpotlightLiveWatcher::shared().stop();
}
void AppSubsystems::stopSpotlightFixer() { SpotlightFixerService::shared().stop(); }
void AppSubsystems::flushFileActivity() { FileActivityStore::shared().flush(); }

}  // namespace lumbra
