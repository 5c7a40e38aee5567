#pragma once

// The mounted external volumes as a record reads them: each volume's root (a folder URL) with the
// date the application first saw it mounted. The drives watcher, a source, is the real one; the
// records sit below the sources, so they are handed it.
//
//   RecentFile file(url, {.drives = &volumes});        // a given list
//   MountedVolumes::setProcessVolumes([]() -> MountedVolumes& { return watcher; });  // start-up
//
// The process's volumes are reached only for a path on a volume (the drives watcher starts a mount
// monitor when it is made), through the provider the engine's start-up installs; before that, and
// in the engine's tests, no path is a mounted volume's root. Threads: mountedVolumeList() from any
// thread; the provider is installed on the main thread before anything reads records.

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <functional>
#include <utility>
#include <vector>

namespace lumbra {

class MountedVolumes {
public:
    virtual ~MountedVolumes() = default;
    // Each mounted volume's root with its first-seen date, in path order.
    virtual std::vector<std::pair<platform::URL, platform::Date>> mountedVolumeList() const = 0;

    // The process's volumes, made on first use by the installed provider; null without one.
    static MountedVolumes* processVolumes();
    static void setProcessVolumes(std::function<MountedVolumes&()> provider);
};

}  // namespace lumbra
