#include "app/tiles/ThumbnailLoader.h"

#include "app/tiles/IconCache.h"

#include "Divodizara/core/Logger.h"
#include "platform/dispatch/Dispatch.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace lumbra {

std::shared_ptr<ThumbnailOperation> ThumbnailOperation::make(platform::URL url, Completion completion) {
    return std::make_shared<ThumbnailOperation>(Private{}, std::move(url), std::move(completion));
}

ThumbnailOperation::ThumbnailOperation(Private, platform::URL url, Completion completion)
    : url_(std::move(url)), path_(url_.path()), pathHash_(std::hash<std::string>()(path_)), completion_(std::move(completion)) {}

ThumbnailLoader& ThumbnailLoader::shared() {
    static auto* loader = new ThumbnailLoader();
    return *loader;
}

ThumbnailLoader::ThumbnailLoader(std::shared_ptr<const platform::ThumbnailCache> cache, int maxConcurrent)
    : cache_(cache ? std::move(cache) : std::make_shared<platform::ThumbnailCache>()), maxConcurrent_(maxConcurrent) {}

int ThumbnailLoader::pixelSize() {
    const qreal ratio = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
    return static_cast<int>(std::ceil(thumbnailPoints * std::max<qreal>(1.0, ratio)));
}

QImage ThumbnailLoader::readyToDraw(const QImage& image) {
    // The format the tiles draw into: a picture in any other is converted on every draw.
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// On screen first in reading order, then higher queue priority, then the order they were added
// (unique, so the order is total).
bool ThumbnailLoader::startsBefore(const ThumbnailOperation& a, const ThumbnailOperation& b) {
    if (a.screenRank_ != b.screenRank_) return a.screenRank_ < b.screenRank_;
    if (a.queuePriority != b.queuePriority) return a.queuePriority > b.queuePriority;
    return a.order_ < b.order_;
}

void ThumbnailLoader::add(const std::shared_ptr<ThumbnailOperation>& operation) {
    {
        std::lock_guard guard(lock_);
        operation->order_ = nextOrder_++;
        operation->screenRank_ = rankLocked(*operation);
        // Into its place in start order (found by halving; moving the entries after it costs less
        // than sorting them again), or at the end while a new visible order waits for its sort.
        if (waitingSorted_)
            waiting_.insert(std::upper_bound(waiting_.begin(), waiting_.end(), operation,
                                             [](const auto& a, const auto& b) { return startsBefore(*a, *b); }),
                            operation);
        else waiting_.push_back(operation);
        // Every slot taken: the load waits for the next one to free.
        if (static_cast<int>(running_.size()) >= maxConcurrent_) return;
    }
    pump();
}

bool ThumbnailLoader::busyLocked(const ThumbnailOperation& operation) const {
    // At most a few slots' worth of files are being made: a look at each is cheaper than a table.
    for (const auto* list : {&running_, &released_})
        for (const auto& other : *list)
            if (other->pathHash_ == operation.pathHash_ && other->path_ == operation.path_) return true;
    return false;
}

void ThumbnailLoader::pump() {
    std::vector<std::shared_ptr<ThumbnailOperation>> start;
    {
        std::lock_guard guard(lock_);
        // The waiting loads are kept in start order (sorted again only after a new visible order),
        // so a start reads the first few rather than all: a scroll leaves hundreds waiting, and
        // every completion and every load let go of starts the next ones.
        if (!waitingSorted_) {
            std::sort(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) { return startsBefore(*a, *b); });
            waitingSorted_ = true;
        }
        const std::size_t free = maxConcurrent_ > static_cast<int>(running_.size())
                                     ? static_cast<std::size_t>(maxConcurrent_) - running_.size()
                                     : 0;
        // The free slots go to the first waiting loads, one per file and none of a file being made
        // (a second load of one waits for its end and then reads the cache). The loads passed over
        // keep their places; cancelled ones met on the way are dropped.
        std::size_t kept = 0, at = 0;
        for (; at < waiting_.size() && start.size() < free; ++at) {
            auto& operation = waiting_[at];
            if (operation->isCancelled()) {
                operation->finished_ = true;
                continue;
            }
            const bool sameFile = std::any_of(start.begin(), start.end(), [&](const auto& other) {
                return other->pathHash_ == operation->pathHash_ && other->path_ == operation->path_;
            });
            if (sameFile || busyLocked(*operation)) {
                if (kept != at) waiting_[kept] = std::move(operation);
                ++kept;
                continue;
            }
            start.push_back(std::move(operation));
        }
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(kept), waiting_.begin() + static_cast<std::ptrdiff_t>(at));
        for (const auto& operation : start) running_.push_back(operation);
    }
    for (auto& operation : start) run(operation);
}

std::size_t ThumbnailLoader::rankLocked(const ThumbnailOperation& operation) const {
    const auto [first, last] = visibleByHash_.equal_range(operation.pathHash_);
    for (auto it = first; it != last; ++it)
        if (visiblePaths_[it->second] == operation.path_) return it->second;
    return visiblePaths_.size();
}

void ThumbnailLoader::release(const std::shared_ptr<ThumbnailOperation>& operation) {
    if (!operation) return;
    {
        std::lock_guard guard(lock_);
        const auto running = std::find(running_.begin(), running_.end(), operation);
        if (running == running_.end()) {
            // Not started (or already released or done): it never needs to start, and no slot
            // freed, so nothing else starts either.
            if (std::find(released_.begin(), released_.end(), operation) == released_.end()) operation->cancel();
            if (const auto waiting = std::find(waiting_.begin(), waiting_.end(), operation); waiting != waiting_.end()) {
                operation->finished_ = true;
                waiting_.erase(waiting);
            }
            return;
        }
        running_.erase(running);
        released_.push_back(operation);
        const auto going = std::count_if(released_.begin(), released_.end(), [](const auto& o) { return !o->isCancelled(); });
        if (going > maxConcurrent_)
            for (const auto& oldest : released_)
                if (!oldest->isCancelled()) {
                    oldest->cancel();
                    break;
                }
    }
    pump();
}

void ThumbnailLoader::run(const std::shared_ptr<ThumbnailOperation>& operation) {
    const int size = pixelSize();
    // Icons are read by the worker, in the theme the main thread sees.
    const IconTheme::Settings theme = IconTheme::current();
    // The worker reads the cache through its own reference, not through the loader.
    platform::DispatchQueue::global(platform::QoS::utility)->async([this, cache = cache_, operation, size, theme] {
        bool delivered = false;
        IconCache::FallbackKind fallback;
        if (!operation->isCancelled() && IconCache::isDesktopEntry(operation->path_)) {
            // A desktop entry's picture is its icon, never a thumbnail: the cache is not asked (it
            // may still hold a page of the entry's lines an earlier build made of it).
            fallback = IconCache::fallbackKind(operation->path_, size, theme);
        } else if (!operation->isCancelled()) {
            // The tile gets its picture as soon as it is there; the slot is kept until the cache
            // holds it too, so a second load of the file reads it rather than making it again.
            (void)cache->picture(operation->path_, size, &operation->cancelled_, [&](const QImage& image) {
                delivered = true;
                // The main thread gets a picture to draw as it is, or the kind whose shared icon
                // stands in for it: a file the cache could not picture has its type looked up
                // here, since that may read the file.
                QImage ready = readyToDraw(image);
                IconCache::FallbackKind kind;
                if (ready.isNull()) kind = IconCache::fallbackKind(operation->path_, size, theme);
                platform::DispatchQueue::main()->async(
                    [this, operation, ready = std::move(ready), kind = std::move(kind)] { deliver(operation, ready, kind); });
            });
            // Without a picture the tile shows its type's icon: the type is looked up here, since
            // that may read the file.
            if (!delivered && !operation->isCancelled()) fallback = IconCache::fallbackKind(operation->path_, size, theme);
        }
        platform::DispatchQueue::main()->async([this, operation, delivered, fallback = std::move(fallback)] {
            // Nothing was handed over (the file is gone, failed before, or the load was cancelled).
            if (!delivered) deliver(operation, QImage(), fallback);
            finish(operation);
        });
    });
}

void ThumbnailLoader::deliver(const std::shared_ptr<ThumbnailOperation>& operation, QImage image,
                              const IconCache::FallbackKind& fallback) {
    if (operation->isCancelled() || !operation->completion_) return;
    // The worker looked the type up and read its icons (an empty kind only when it was cancelled
    // meanwhile): the main thread reads no file here.
    if (image.isNull()) {
        IconCache::FallbackKind kind = fallback;
        if (kind.mimeType.empty()) kind.mimeType = "application/octet-stream";
        image = IconCache::fallbackIcon(kind);
    }
    operation->completion_(std::move(image));
}

void ThumbnailLoader::finish(const std::shared_ptr<ThumbnailOperation>& operation) {
    operation->finished_ = true;
    {
        std::lock_guard guard(lock_);
        std::erase(running_, operation);
        std::erase(released_, operation);
    }
    pump();
}

void ThumbnailLoader::setVisibleOrder(const std::vector<platform::URL>& urls) {
    std::lock_guard guard(lock_);
    // The grid hands the order over several times per frame (each cell range change and each new
    // list), mostly the same: the same order gives every waiting load the same rank again.
    if (urls == visibleOrder_) return;
    visibleOrder_ = urls;
    visiblePaths_.clear();
    visibleByHash_.clear();
    visibleByHash_.reserve(urls.size());
    for (const auto& url : urls) {
        std::string path = url.path();
        const std::size_t hash = std::hash<std::string>()(path);
        const auto [first, last] = visibleByHash_.equal_range(hash);
        if (std::any_of(first, last, [&](const auto& entry) { return visiblePaths_[entry.second] == path; })) continue;
        visibleByHash_.emplace(hash, visiblePaths_.size());
        visiblePaths_.push_back(std::move(path));
    }
    for (const auto& operation : waiting_) operation->screenRank_ = rankLocked(*operation);
    waitingSorted_ = false;
}

void ThumbnailLoader::cancelAll() {
    std::vector<std::shared_ptr<ThumbnailOperation>> all;
    {
        std::lock_guard guard(lock_);
        all = waiting_;
        all.insert(all.end(), running_.begin(), running_.end());
        all.insert(all.end(), released_.begin(), released_.end());
    }
    if (all.empty()) return;
    divodizara::BasicLogger::log("ThumbnailLoader", "Cancelling " + std::to_string(all.size()) + " pending operations");
    for (auto& operation : all) operation->cancel();
}

std::size_t ThumbnailLoader::operationCount() {
    std::lock_guard guard(lock_);
    // A waiting load cancelled on its own is dropped by the next start that reaches it; it counts
    // no more from the moment it was cancelled.
    std::erase_if(waiting_, [](const auto& operation) {
        if (!operation->isCancelled()) return false;
        operation->finished_ = true;
        return true;
    });
    return waiting_.size() + running_.size() + released_.size();
}

}  // namespace lumbra
