#include "app/sources/SpotlightFixerService.h"

namespace lumbra {

SpotlightFixerService& SpotlightFixerService::shared() {
    static auto* service = new SpotlightFixerService();
    return *service;
}

void SpotlightFixerService::stop() {
    // Nothing is remembered yet: no timer runs and no write can be pending.
    writePending_ = false;
}

}  // namespace lumbra
