#include "app/startup/EngineServices.h"

#include "app/model/MountedVolumes.h"
#include "app/sources/ExternalDrivesWatcher.h"

namespace lumbra {

void wireEngineServices() {
    // 1. Records (model) of a volume root read the mounted volumes of the drives watcher (sources).
    //    The watcher is made on the first such record, not here: making it scans the mounts and
    //    announces them, which must come after the recents pipeline listens for mounts.
    MountedVolumes::setProcessVolumes([]() -> MountedVolumes& { return ExternalDrivesWatcher::shared(); });
}

}  // namespace lumbra
