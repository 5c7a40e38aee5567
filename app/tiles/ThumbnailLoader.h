#pragma once

// The one queue of thumbnail loads: at most 6 at a time at utility priority. The waiting loads of
// the tiles on screen start first, in reading order (the grid hands the loader its visible order as
// it scrolls); then the others, higher queue priority first (equal priorities in the order added). An operation asks the
// freedesktop thumbnail cache for the file's picture (made on a miss, see ThumbnailCache.h) off
// the main thread, and hands the image to its completion on the main queue as soon as it is
// there (a picture made is shown before its PNG is written to the cache), already in the format
// the tiles draw; a file without a thumbnail gets its fallback icon (IconCache) instead, its type
// looked up and its type's theme icon read on the worker, so the main thread's step is a table
// lookup. A desktop entry is never asked of the cache: its picture is its own icon (IconCache),
// read on the worker.
// A cancelled operation never calls
// its completion. An operation its tile let go of while it ran (release) is not killed: it runs to
// its end outside the six slots and its picture lands in the cache, so a tile that comes back, or
// a tab visited again, reads it rather than making it anew; a load of a file that a running
// operation is making waits for it.
//
//   auto op = ThumbnailOperation::make(url, [weak](QImage image) { ... });  // main queue
//   op->queuePriority = 4;
//   ThumbnailLoader::shared().add(op);
//   ThumbnailLoader::shared().setVisibleOrder(urlsOnScreen);  // the grid, after each scroll step
//   ThumbnailLoader::shared().cancelAll();                     // before ejecting a volume
//
// Threads: add and cancel from any thread; completions run on the main queue. An operation holds
// its slot until its picture is in the cache and its completion step ran on the main queue.
// Lifetime: shared() is made on first use and never freed; other loaders (tests) must outlive
// their operations.

#include "app/tiles/IconCache.h"

#include "platform/core/URL.h"
#include "platform/files/ThumbnailCache.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumbra {

class ThumbnailOperation {
    struct Private {};

public:
    using Completion = std::function<void(QImage)>;
    static std::shared_ptr<ThumbnailOperation> make(platform::URL url, Completion completion);
    ThumbnailOperation(Private, platform::URL url, Completion completion);

    const platform::URL& url() const { return url_; }
    // Raw queue priority: very low -8, low -4, normal 0, high 4, very high 8.
    int queuePriority = 0;

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

private:
    friend class ThumbnailLoader;
    platform::URL url_;
    // The file's path and its hash, made once: the queue compares it with the files being made
    // when it starts a load, and ranks every waiting load when the tiles on screen change.
    std::string path_;
    std::size_t pathHash_ = 0;
    Completion completion_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::uint64_t order_ = 0;
    // Its place on screen (the number of tiles shown when it is not shown), kept current by the
    // loader under its lock, so choosing the next load compares numbers rather than looking paths up.
    std::size_t screenRank_ = 0;
};

class ThumbnailLoader {
public:
    static constexpr int defaultConcurrency = 6;
    // The tiles' thumbnail size in points.
    static constexpr double thumbnailPoints = 125.0;

    static ThumbnailLoader& shared();
    explicit ThumbnailLoader(std::shared_ptr<const platform::ThumbnailCache> cache = nullptr,
                             int maxConcurrent = defaultConcurrency);
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    void add(const std::shared_ptr<ThumbnailOperation>& operation);
    // Lets go of an operation no tile waits for any more: a waiting one is cancelled; a running
    // one gives up its slot and runs to its end (its completion still called). At most as many
    // run so as there are slots; beyond that the oldest of them is cancelled.
    void release(const std::shared_ptr<ThumbnailOperation>& operation);
    // The tiles on screen, in reading order; replaces the previous order (empty: none shown).
    void setVisibleOrder(const std::vector<platform::URL>& urls);
    // Cancels every waiting and running operation; logs how many when there were any.
    void cancelAll();
    // Waiting and running operations, released ones included.
    std::size_t operationCount();

    // The pixel size asked of the cache: 125 points at the screen's device pixel ratio.
    static int pixelSize();
    // A picture as the worker hands it to the main thread: in the tiles' drawing format (premultiplied
    // ARGB), so showing it costs no conversion there.
    static QImage readyToDraw(const QImage& image);

private:
    void pump();
    std::size_t rankLocked(const ThumbnailOperation& operation) const;
    // Whether the operation's file is being made now (running or released).
    bool busyLocked(const ThumbnailOperation& operation) const;
    // The start order of two waiting loads.
    static bool startsBefore(const ThumbnailOperation& a, const ThumbnailOperation& b);
    void run(const std::shared_ptr<ThumbnailOperation>& operation);
    // Main queue: the completion with the picture, or else with the icon of `fallback` (looked up
    // by the worker, which may read the file's first bytes for it), unless cancelled.
    void deliver(const std::shared_ptr<ThumbnailOperation>& operation, QImage image,
                 const IconCache::FallbackKind& fallback = {});
    // Main queue: the operation's end; its slot goes to the next waiting load.
    void finish(const std::shared_ptr<ThumbnailOperation>& operation);

    std::shared_ptr<const platform::ThumbnailCache> cache_;
    const int maxConcurrent_;
    std::mutex lock_;
    std::vector<std::shared_ptr<ThumbnailOperation>> waiting_;  // in start order while waitingSorted_
    bool waitingSorted_ = true;
    std::vector<std::shared_ptr<ThumbnailOperation>> running_;
    std::vector<std::shared_ptr<ThumbnailOperation>> released_;  // running, outside the slots, oldest first
    std::vector<platform::URL> visibleOrder_;  // as last handed over
    // The places on screen: each shown path once, in order, found by its hash (each waiting load
    // is ranked again when the order changes, and hashing its path again cost more than the rest).
    std::vector<std::string> visiblePaths_;
    std::unordered_multimap<std::size_t, std::size_t> visibleByHash_;  // path hash → place
    std::uint64_t nextOrder_ = 0;
};

}  // namespace lumbra
