#include "Divodizara/system/Haptics.h"

namespace divodizara {

void ZelHaptic::vibrate(HapticPattern) {
    // No haptic performer exists on Linux; the request ends here.
}

}  // namespace divodizara
