#pragma once

// The application-core framework's entry points: the process-wide signals service and the start
// of its daemon service.

#include "platform_basalt_export.h"

#include "platform/basalt/SignalsService.h"

namespace basalt {

// A dependency-injection container. The application passes none; the type exists only so the
// start-up call can name it.
class DependencyContainer;

class PLATFORM_BASALT_EXPORT Basalt {
public:
    Basalt() = delete;

    // The process-wide signals service: made on first use, never destroyed.
    static SignalsService& signals();

    // Starts the framework's background service. There is nothing for it to run in this
    // application: no helper process, no container to fill. It only notes the start in the log,
    // so the launch order can be followed there. Either argument may be null.
    static void initDaemonService(SignalsService* signals, DependencyContainer* container);

    // The desktop's colour scheme changed: sends Signal::ColorThemeDidChange on signals().
    static void colorThemeDidChange(bool dark);
};

}  // namespace basalt
