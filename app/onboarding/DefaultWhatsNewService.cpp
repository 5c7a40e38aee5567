/*
 * Keeps the embedded list in the object after the first request; callers receive a copy, so
 * changing theirs leaves the cached one as it was.
 */
#include "app/onboarding/DefaultWhatsNewService.h"

#include "app/base/Log.h"

namespace lumbra {

std::optional<WhatsNewData> DefaultWhatsNewService::whatsNewData() {
    if (cachedData_) return cachedData_;
    cachedData_ = embeddedWhatsNewData();
    Log::whatsnew().info("Loaded %ld embedded releases", static_cast<long>(cachedData_->releases.size()));
    return cachedData_;
}

}  // namespace lumbra
