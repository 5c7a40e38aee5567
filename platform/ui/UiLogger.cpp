#include "platform/ui/UiLogger.h"

namespace platform {

const Logger& uiLogger() {
    // Never destroyed: exit handlers and threads still running at exit may log.
    static const Logger* const log = new Logger("com.qendro.Lumbra", "ui");
    return *log;
}

}  // namespace platform
