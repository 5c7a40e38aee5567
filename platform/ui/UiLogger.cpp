#include "platform/ui/UiLogger.h"

namespace platform {

const Logger& uiLogger() {
    static const Logger log("com.qendro.Lumbra", "ui");
    return log;
}

}  // namespace platform
