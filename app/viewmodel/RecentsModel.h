#pragma once

// The displayed list of recent files. Made at launch once the onboarding has been passed; its
// making will start the recents watcher and the initial load. Neither exists yet, so the list
// stays empty and is never ready.

#include "platform/reactive/Published.h"

namespace lumbra {

class RecentsModel {
public:
    // Made on first use, never freed.
    static RecentsModel& shared();
    // Whether shared() has made the model already.
    static bool exists();

    // True once the list is loaded, false while it (re)loads. Main thread.
    platform::Published<bool> recentsReady{false};

private:
    RecentsModel() = default;
};

}  // namespace lumbra
