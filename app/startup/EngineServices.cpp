#include "app/startup/EngineServices.h"

#include "app/base/StartedInstance.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/model/MountedVolumes.h"
#include "app/sources/ExternalDrivesWatcher.h"

#include <mutex>

namespace lumbra {

namespace {

void start() {
    // 1. Records (model) of a volume root read the mounted volumes of the drives watcher (sources).
    //    The watcher is made on the first such record, not here: making it scans the mounts and
    //    announces them, which must come after the recents pipeline listens for mounts.
    MountedVolumes::setProcessVolumes([]() -> MountedVolumes& { return ExternalDrivesWatcher::shared(); });

    // 2. The grid's burst bracket locks the refresh gate while a burst is open, and the gate runs
    //    the flush a drag held back when the drag lock goes: each is handed the other.
    RefreshGate& gate = RefreshGate::shared();
    gate.batch = &StartedInstance<BatchUpdateController>::make("BatchUpdateController", gate);
}

}  // namespace

void startEngineServices() {
    static std::once_flag once;
    std::call_once(once, start);
}

}  // namespace lumbra
