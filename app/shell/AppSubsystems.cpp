#include "app/shell/AppSubsystems.h"

#include "app/viewmodel/Caches.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/onboarding/DefaultWhatsNewCoordinator.h"
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/sources/SpotlightFixerService.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

namespace lumbra {

Caches& AppSubsystems::caches() { return Caches::shared(); }
RecentsModel& AppSubsystems::recentsModel() { return RecentsModel::shared(); }
MainViewModel& AppSubsystems::mainViewModel() { return MainViewModel::shared(); }
SelectionHolder& AppSubsystems::selection() { return SelectionHolder::shared(); }
RefreshGate& AppSubsystems::refreshGate() { return RefreshGate::shared(); }
void AppSubsystems::createRecentsModel() { (void)recentsModel(); }
void AppSubsystems::setNewDriveRequester(std::function<void(const platform::URL&)> requester) {
    ExternalDrivesWatcher::setSharedAccessRequester(std::move(requester));
}
void AppSubsystems::checkWhatsNew() { DefaultWhatsNewCoordinator::shared().checkAndShowIfNeeded(); }
void AppSubsystems::showWhatsNewManually() { DefaultWhatsNewCoordinator::shared().showManually(); }
void AppSubsystems::stopSpotlightFixer() { SpotlightFixerService::shared().stop(); }
void AppSubsystems::flushFileActivity() { FileActivityStore::shared().flush(); }

}  // namespace lumbra
