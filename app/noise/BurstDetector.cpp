#include "app/noise/BurstDetector.h"

namespace lumbra {

// Only the recording the file-activity store calls exists so far: events are taken and not yet
// kept, so there is never a burst, a storm or an override.

BurstDetector& BurstDetector::shared() {
    static auto* detector = new BurstDetector();
    return *detector;
}

void BurstDetector::record(const std::string&, BurstKind, platform::Date) {}

bool BurstDetector::isEditStorm(platform::Date) { return false; }

std::optional<BurstVerdict> BurstDetector::userInterestOverride(const std::string&, platform::Date) {
    return std::nullopt;
}

}  // namespace lumbra
