#include "app/shell/AppSubsystems.h"

#include "app/model/FileActivityStore.h"
#include "app/onboarding/DefaultWhatsNewCoordinator.h"
#include "app/sources/SpotlightFixerService.h"
#include "app/viewmodel/RecentsModel.h"

namespace lumbra {

void AppSubsystems::createRecentsModel() { RecentsModel::shared(); }
void AppSubsystems::checkWhatsNew() { DefaultWhatsNewCoordinator::shared().checkAndShowIfNeeded(); }
void AppSubsystems::showWhatsNewManually() { DefaultWhatsNewCoordinator::shared().showManually(); }
void AppSubsystems::stopSpotlightFixer() { SpotlightFixerService::shared().stop(); }
void AppSubsystems::flushFileActivity() { FileActivityStore::shared().flush(); }

}  // namespace lumbra
