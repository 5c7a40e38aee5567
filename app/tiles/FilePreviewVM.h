#pragma once

// The picture model of one tile: the generic icon of the file's kind at once, then the file's
// thumbnail (or its fallback icon) as soon as the thumbnail queue made it. Each load carries a
// request identifier, so a late answer of an older load is never shown; a final picture is never
// loaded again. Text-like files (by a fixed list of extensions, case-sensitive) are asked once more
// 0.15 s after their first picture, which replaces it.
//
// A load whose picture ran out of time (a busy minute) shows the kind's icon without making it
// final: the next load asked after a pause (60 s on the process's clock, doubled after each timeout
// up to an hour) makes the picture again, so a tile shown again later in the same run gets it. A
// load asked during the pause starts nothing; a file that cannot be pictured keeps its icon for
// good.
//
//   auto model = FilePreviewVM::cached(url);             // the tile data cache's entry
//   model->thumbnail.publisher().sink([](const QImage&) { ... });
//   model->loadThumbnail(0);                             // normal priority
//
// Threads: main thread only; results arrive through the main queue. Lifetime: shared by the tile
// data cache and the tiles showing it; freeing it lets go of its load (ThumbnailLoader::release).

#include "app/model/LBCCacheItem.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/ItemID.h"
#include "app/tiles/ThumbnailLoader.h"
#include "platform/core/URL.h"
#include "platform/core/UUID.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <QImage>

#include <chrono>
#include <memory>
#include <optional>

namespace lumbra {

class FilePreviewVM : public TilePreview,
                      public platform::ObservableObject,
                      public std::enable_shared_from_this<FilePreviewVM> {
public:
    // The delay before text-like files are asked a second time.
    static constexpr double refetchDelay = 0.15;
    // The pause after a load that ran out of time before the next may start, and its longest
    // length: it doubles after each timeout, so a file that always runs out of time is asked
    // rarely.
    static constexpr std::chrono::seconds firstRetryPause{60};
    static constexpr std::chrono::seconds longestRetryPause{3600};

    explicit FilePreviewVM(platform::URL url, ThumbnailLoader* loader = nullptr);
    ~FilePreviewVM() override;

    // The picture model of the URL from the tile data cache (the cleanup scheduled, the factory
    // installed on first use).
    static std::shared_ptr<FilePreviewVM> cached(const platform::URL& url, LBCollectionCache& cache = LBCollectionCache::shared());
    // Makes the cache create FilePreviewVMs for new tile entries.
    static void installFactory(LBCollectionCache& cache);

    // The image the tile shows (null: none yet): a placeholder icon or the loaded picture.
    platform::Published<QImage> thumbnail{this, QImage()};

    const platform::URL& url() const { return url_; }
    const ItemID& itemID() const { return itemID_; }
    bool isPlaceholder() const { return isPlaceholder_; }
    std::optional<platform::UUID> currentRequestID() const { return currentRequestID_; }
    const std::shared_ptr<ThumbnailOperation>& loadOperation() const { return loadOperation_; }

    // The icon shown (dimmed) while there is no thumbnail: the folder icon for a directory URL,
    // else the extension's icon, else an empty image. Computed once.
    const QImage& fallbackIcon();

    // Starts a load unless the picture is final, a load runs, or the last load ran out of time
    // less than its pause ago (priority -8 ... 8).
    void loadThumbnail(int priority) override;
    // Whether the last load ran out of time and another waits for its pause to end.
    bool awaitsRetry() const { return retryAt_.has_value(); }
    // Lets go of the load (the grid's cancel-prefetch): one not started is cancelled, one under way
    // ends and still shows here; the next load starts anew.
    void cancelLoad() override;

    // The extensions asked twice.
    static bool isTextLike(const std::string& extension);

private:
    void applyPlaceholder(const QImage& icon);
    void applyResult(const QImage& image, const platform::UUID& request, ThumbnailOperation::Outcome outcome);
    void refetchThumbnail();

    platform::URL url_;
    ThumbnailLoader* loader_;
    std::shared_ptr<ThumbnailOperation> loadOperation_;
    bool isPlaceholder_ = true;
    std::optional<platform::UUID> currentRequestID_;
    ItemID itemID_;
    std::optional<QImage> fallbackIcon_;
    // After a load that ran out of time: the uptime from which the next may start, and the pause
    // that a further timeout sets.
    std::optional<std::chrono::nanoseconds> retryAt_;
    std::chrono::nanoseconds retryPause_ = firstRetryPause;
};

}  // namespace lumbra
