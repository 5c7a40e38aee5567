// The main window's tests show the recents views many times in one process, each in its own
// temporary home: the recents model they make must not start a real load there.

#include "app/pipeline/RecentsWatcher2.h"
#include "app/viewmodel/RecentsModel.h"

namespace {
const bool mainWindowTestsMakeNoRecentsWatcher = [] {
    lumbra::RecentsModel::setWatcherFactory([] { return std::shared_ptr<lumbra::RecentsWatcher2>(); });
    return true;
}();
}  // namespace
