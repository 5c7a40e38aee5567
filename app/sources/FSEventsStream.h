#pragma once

// One file-event stream over a list of folders: reports changes of single files from the moment
// it starts, without delay, on a serial queue of its own ("lumbra-fsevents", utility), as a list of
// FileEvent per call. Wraps platform::FSEventStream (inotify).
//
//   auto stream = FSEventsStream::make(paths, 0.0, [state = weakState](std::vector<FileEvent> events) {...});
//
// Promises and threads
// - make() adds the watches synchronously (about 20 µs a folder): call it off the main thread for
//   large trees. None when `paths` is empty or the stream cannot be made or started.
// - The handler runs on the stream's queue, once per batch (also for an empty one). It may run
//   after stop() began on another thread: handlers capture shared or weak state, never a raw
//   owner pointer.
// - stop() stops and invalidates the underlying stream once; destruction calls it, so stopping
//   twice never happens. Never call stop() or destroy the stream from inside its own handler.

#include "app/sources/FileEvent.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/files/FSEventStream.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumbra {

class FSEventsStream {
public:
    using Handler = std::function<void(std::vector<FileEvent>)>;
    static constexpr const char* queueLabel = "lumbra-fsevents";

    static std::unique_ptr<FSEventsStream> make(std::vector<std::string> paths, double latency, Handler handler);
    ~FSEventsStream();
    FSEventsStream(const FSEventsStream&) = delete;
    FSEventsStream& operator=(const FSEventsStream&) = delete;

    // Stops and invalidates the stream; later calls do nothing.
    void stop();
    bool isRunning() const;
    size_t watchedFolderCount() const;
    const platform::DispatchQueuePtr& queue() const { return queue_; }

private:
    FSEventsStream() = default;
    mutable std::mutex mutex_;
    std::unique_ptr<platform::FSEventStream> streamRef_;
    platform::DispatchQueuePtr queue_;
};

}  // namespace lumbra
