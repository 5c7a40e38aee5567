/*
 * Builds the switches on first use and never frees them.
 */
#include "app/base/LabFeatures.h"

namespace lumbra {

const LabFeatures& LabFeatures::shared() {
    static const LabFeatures* features = new LabFeatures();
    return *features;
}

}  // namespace lumbra
