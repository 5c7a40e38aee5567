#pragma once

// The picture model of one tile: the generic icon of the file's kind at once, then the file's
// thumbnail (or its fallback icon) as soon as the thumbnail queue made it. Each load carries a
// request identifier, so a late answer of an older load is never shown; a final picture is never
// loaded again. Text-like files (by a fixed list of extensions, case-sensitive) are asked once more
// 0.15 s after their first picture, which replaces it.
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

#include <memory>
#include <optional>

namespace lumbra {

class FilePreviewVM : public TilePreview,
                      public platform::ObservableObject,
                      public std::enable_shared_from_this<FilePreviewVM> {
public:
    // The delay before text-like files are asked a second time.
    static constexpr double refetchDelay = 0.15;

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

    // Starts a load unless the picture is final or a load runs (priority -8 ... 8).
    void loadThumbnail(int priority) override;
    // Lets go of the load (the grid's cancel-prefetch): one not started is cancelled, one under way
    // ends and still shows here; the next load starts anew.
    void cancelLoad() override;

    // The extensions asked twice.
    static bool isTextLike(const std::string& extension);

private:
    void applyPlaceholder(const QImage& icon);
    void applyResult(const QImage& image, const platform::UUID& request);
    void refetchThumbnail();

    platform::URL url_;
    ThumbnailLoader* loader_;
    std::shared_ptr<ThumbnailOperation> loadOperation_;
    bool isPlaceholder_ = true;
    std::optional<platform::UUID> currentRequestID_;
    ItemID itemID_;
    std::optional<QImage> fallbackIcon_;
};

}  // namespace lumbra
