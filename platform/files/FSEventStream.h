#pragma once

// File-system event streams in the manner of FSEvents, on inotify.
//
//   auto stream = FSEventStream::create({"/home/ann/Documents"}, 0.0, [](const FSEventBatch& batch) {
//       for (const auto& e : batch) use(e.path, e.flags);
//   });
//   stream->setDispatchQueue(DispatchQueue::make("lumbra-fsevents", QoS::utility));
//   stream->start();
//   ...
//   stream->stop(); stream->invalidate();  // or just destroy it
//
// What a stream reports, from the moment start() returns ("since now"; there is no history):
// - every file and folder below the given folders, one event per path with an FSEvents flag word
//   (FSEventFlag below; the values are FSEvents' own). Flags of one path within one batch are
//   or-ed together (created | modified for a file written right after it was made; created |
//   removed for one that came and went), except for renames, which always stay separate events.
// - inotify to flags: IN_CREATE -> itemCreated, IN_DELETE -> itemRemoved, IN_MODIFY and
//   IN_CLOSE_WRITE -> itemModified, IN_ATTRIB -> itemModified | itemInodeMetaMod. Each event carries
//   itemIsFile, itemIsDir or itemIsSymlink.
// - renames: a move inside the watched area (IN_MOVED_FROM and IN_MOVED_TO with one cookie) gives
//   two consecutive itemRenamed events in one batch, the old path first, then the new one. A move
//   across the boundary (out of the watched area, or in from outside) gives one itemRenamed event
//   for the path inside.
// - new folders: each gets a watch at once and its contents are scanned, so files and folders made
//   inside it before the watch existed are reported as itemCreated. A folder moved in gets watches
//   (its contents are not reported: they were not created). Events name the path an item had when
//   it changed: a folder made inside a folder that was renamed before the event was read is
//   reported under the old path, and gets its watch (its contents reported as created) under the
//   new one once the rename has been read.
// - a watched root that is removed or moved away gives rootChanged on the root path (with unmount
//   when its file system went away).
// - kernel queue overflow (IN_Q_OVERFLOW) gives mustScanSubDirs | kernelDropped on every root; the
//   stream walks the tree again for folders that missed their watch.
// - no inotify instance to be had (the user's fs.inotify.max_user_instances taken by other
//   programs, or the process out of descriptors): start() still succeeds, the stream watches
//   nothing and tries again after a pause of 1 s, doubled after every failed try up to 60 s (on
//   Clock::current()). Once it opens, the stream watches its roots and reports
//   mustScanSubDirs | userDropped on every root: what changed while it was blind must be looked
//   at again. The same after an overflow whose new instance cannot be opened.
// - running out of inotify watches (ENOSPC, fs.inotify.max_user_watches): the stream goes on for
//   what it watches and tries the folders that found no room again with the same pauses (a
//   pause that got a watch in starts again at 1 s); each folder watched late is reported as
//   mustScanSubDirs | userDropped. Both states are logged when they begin and when they end, not
//   at every try.
// Folders whose name starts with "." below a root are not descended into (events about the hidden
// folder itself are still reported); symbolic links below a root are never followed (a root that
// is a link to a folder is watched through it). This is FSEvents with file events and no defer
// (kFSEventStreamCreateFlagFileEvents | NoDefer), the only way the system uses it.
//
// Threads: one reader thread per started stream; the handler runs on the dispatch queue given
// (a private serial queue when none is set), one batch per call. After stop() or invalidate()
// returns, no handler call is running or begins; called from inside the handler, the running call
// finishes after it returns. stop() may be called from any thread and from the handler, also by
// several at once. A handler therefore may run until stop() has returned (and, when it stopped its
// own stream, to its own end): it captures shared or weak state of its owner, never a raw `this`
// whose object could be gone by then.
// start() adds the watches on the calling thread (about 20 µs a folder: 0.4 s for 18,000), so an
// owner with a large tree may want to call it off the main thread.
// Streams over the same folders (the same list, in the same order) share one inotify instance,
// its watches and its reader: a stream started while another one runs over the same folders adds
// no watches (its start() waits for the other's to be in place, if they are still being added)
// and gets every batch the other gets, each on its own queue with its own latency. The watches go
// when the last of them stops. A stream that joins a set still without inotify waits for it with
// the set (one instance for both once it opens). Streams with test hooks, and streams over folders
// one of which could not be watched or went away, share nothing.

#include "platform_files_export.h"

#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using FSEventStreamEventFlags = uint32_t;

// The FSEvents event-flag bits.
namespace FSEventFlag {
inline constexpr FSEventStreamEventFlags none = 0x0;
inline constexpr FSEventStreamEventFlags mustScanSubDirs = 0x1;
inline constexpr FSEventStreamEventFlags userDropped = 0x2;
inline constexpr FSEventStreamEventFlags kernelDropped = 0x4;
inline constexpr FSEventStreamEventFlags eventIdsWrapped = 0x8;
inline constexpr FSEventStreamEventFlags historyDone = 0x10;
inline constexpr FSEventStreamEventFlags rootChanged = 0x20;
inline constexpr FSEventStreamEventFlags mount = 0x40;
inline constexpr FSEventStreamEventFlags unmount = 0x80;
inline constexpr FSEventStreamEventFlags itemCreated = 0x100;
inline constexpr FSEventStreamEventFlags itemRemoved = 0x200;
inline constexpr FSEventStreamEventFlags itemInodeMetaMod = 0x400;
inline constexpr FSEventStreamEventFlags itemRenamed = 0x800;
inline constexpr FSEventStreamEventFlags itemModified = 0x1000;
inline constexpr FSEventStreamEventFlags itemFinderInfoMod = 0x2000;
inline constexpr FSEventStreamEventFlags itemChangeOwner = 0x4000;
inline constexpr FSEventStreamEventFlags itemXattrMod = 0x8000;
inline constexpr FSEventStreamEventFlags itemIsFile = 0x10000;
inline constexpr FSEventStreamEventFlags itemIsDir = 0x20000;
inline constexpr FSEventStreamEventFlags itemIsSymlink = 0x40000;
}  // namespace FSEventFlag

struct FSEvent {
    std::string path;
    FSEventStreamEventFlags flags = 0;
    // Beyond FSEvents: the two events of a rename inside the watched area carry the same non-zero
    // value, so a consumer can tell a pair from two unrelated moves across the boundary that
    // happen to be reported side by side. Zero on every other event.
    uint32_t renameCookie = 0;
    bool operator==(const FSEvent&) const = default;
};
using FSEventBatch = std::vector<FSEvent>;

class PLATFORM_FILES_EXPORT FSEventStream {
public:
    using Handler = std::function<void(const FSEventBatch&)>;

    // A stream over `paths` (folders; paths that are not folders are skipped when the stream
    // starts). `latency` in seconds: 0 hands every batch over as soon as it is read; a larger value
    // gathers events for that long (on Clock::current()) after the first one. None when `paths` is
    // empty or no handler is given.
    static std::unique_ptr<FSEventStream> create(std::vector<std::string> paths, double latency, Handler handler);

    ~FSEventStream();  // stop() and invalidate()
    FSEventStream(const FSEventStream&) = delete;
    FSEventStream& operator=(const FSEventStream&) = delete;

    // The queue the handler runs on. Set before start().
    void setDispatchQueue(DispatchQueuePtr queue);
    // Adds the watches (synchronously: events from the moment it returns are reported) and starts
    // the reader. False when the stream was already started or was invalidated. When inotify
    // cannot be opened the stream starts blind and opens it later (above); a root that cannot be
    // watched is logged and skipped.
    bool start();
    // Stops reporting and releases the watches. A stopped stream cannot be started again.
    void stop();
    // Drops the handler; nothing is delivered afterwards.
    void invalidate();

    const std::vector<std::string>& paths() const { return paths_; }
    // How many folders are watched right now (0 before start and after stop); shared streams
    // count the same watches.
    size_t watchedFolderCount() const;

    // Hooks for tests that cannot change kernel limits. Set them before start().
    struct TestHooks {
        // Watches beyond this count fail as if fs.inotify.max_user_watches was reached (none when
        // unset); the test may raise it while the stream runs.
        std::shared_ptr<std::atomic<size_t>> maxWatches;
        // When more events than this wait in the kernel queue at one read, they are discarded and
        // the stream behaves as on IN_Q_OVERFLOW (0: no limit).
        size_t maxQueuedEvents = 0;
        // While set, the reader does not read (events pile up in the kernel queue).
        std::shared_ptr<std::atomic<bool>> holdReading;
    };
    void setTestHooks(TestHooks hooks);
    // Opens every later stream's inotify instance through `open` (given inotify_init1's flags; a
    // negative result with errno set is a failure) instead of inotify_init1, so a test can make it
    // fail as when the user's instances are used up. Empty restores inotify_init1. Process-wide:
    // it reaches the streams that other objects make.
    static void setInotifyOpenerForTesting(std::function<int(int flags)> open);
    // Whether every running stream of the process is quiet: no event waits in the kernel's queue
    // or in a reader, and every batch read has been handled by its stream's handler (tests that
    // settle a live run; any thread).
    static bool quietForTesting();

    struct Impl;

private:
    FSEventStream(std::vector<std::string> paths, double latency, Handler handler);
    std::vector<std::string> paths_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
