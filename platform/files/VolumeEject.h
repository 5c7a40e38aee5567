#pragma once

// Ejects (or, where the drive cannot eject, unmounts) the mounted volume holding a path, through
// GIO's mounts, off the caller's thread. A volume in use fails with `busyCode` so callers can retry.
//
//   platform::VolumeEject::eject(path, [](platform::Result<void> done) { ... });  // main queue
//
// Threads: call from any thread; the work runs on a queue of its own (a private GLib main context)
// and the completion on the main queue. Cost: one GIO request and the wait for the system.

#include "platform_files_export.h"

#include "platform/core/Result.h"

#include <functional>
#include <string>

namespace platform {

class PLATFORM_FILES_EXPORT VolumeEject {
public:
    // The error code of a volume that is busy (GIO's G_IO_ERROR_BUSY), in the domain below.
    static constexpr int busyCode = 26;
    static constexpr const char* domain = "GIOErrorDomain";

    using Completion = std::function<void(Result<void>)>;
    static void eject(const std::string& path, Completion completion);
    // The same, blocking the calling thread (never the main thread).
    static Result<void> ejectNow(const std::string& path);
};

}  // namespace platform
