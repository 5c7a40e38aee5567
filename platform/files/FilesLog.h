#pragma once

// The one logger of this library's file-system parts (category "files"), shared by its sources.

#include "platform/core/Logger.h"

namespace platform {

inline const Logger& filesLog() {
    // Never destroyed: walking threads, exit handlers and threads still running at exit may log.
    static const Logger* const logger = new Logger("com.qendro.Lumbra", "files");
    return *logger;
}

}  // namespace platform
