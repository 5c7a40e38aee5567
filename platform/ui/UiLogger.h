#pragma once

// The one logger of the widget kit (internal to the library).

#include "platform/core/Logger.h"

namespace platform {

const Logger& uiLogger();

}  // namespace platform
