#pragma once

// Haptic feedback. Linux desktops have no trackpad haptics that an application can drive, so the
// call exists for its callers and does nothing.

#include "divodizara_export.h"

namespace divodizara {

// The feedback patterns a caller can ask for.
enum class HapticPattern { generic, alignment, levelChange };

struct DIVODIZARA_EXPORT ZelHaptic {
    ZelHaptic() = delete;
    // Would play the pattern now; inert on Linux.
    static void vibrate(HapticPattern style);
};

}  // namespace divodizara
