#include "app/onboarding/DefaultWhatsNewCoordinator.h"

namespace lumbra {

DefaultWhatsNewCoordinator& DefaultWhatsNewCoordinator::shared() {
    static auto* coordinator = new DefaultWhatsNewCoordinator();
    return *coordinator;
}

void DefaultWhatsNewCoordinator::checkAndShowIfNeeded() { ++checks; }

}  // namespace lumbra
