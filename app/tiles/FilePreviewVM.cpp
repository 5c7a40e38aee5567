#include "app/tiles/FilePreviewVM.h"

#include "app/tiles/GenericIconCache.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumbra {

namespace {

std::string extensionOf(const platform::URL& url) {
    const std::string name = url.lastPathComponent();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool hasDirectoryPath(const platform::URL& url) {
    const std::string& s = url.absoluteString();
    return !s.empty() && s.back() == '/';
}

std::optional<QImage> placeholderFor(const platform::URL& url) {
    if (hasDirectoryPath(url)) return GenericIconCache::folderIcon();
    return GenericIconCache::icon(extensionOf(url));
}

}  // namespace

bool FilePreviewVM::isTextLike(const std::string& extension) {
    static constexpr std::array<std::string_view, 51> list = {
        "txt",   "docx",     "doc",    "pages",  "odt",    "rtf",   "tex",    "wpd",  "ltxd", "btxt", "dotx",
        "wtt",   "dsc",      "me",     "ans",    "log",    "xy",    "text",   "docm", "wps",  "rst",  "readme",
        "asc",   "strings",  "docz",   "docxml", "sdoc",   "plain", "notes",  "latex", "utxt", "ascii", "xlsx",
        "patch", "xls",      "xlsm",   "ods",    "py",     "cs",    "swift",  "html", "css",  "fountain",
        "gscript", "lua",    "markdown", "md",   "plist",  "ips",   "ass",    "str"};
    return std::find(list.begin(), list.end(), extension) != list.end();
}

FilePreviewVM::FilePreviewVM(platform::URL url, ThumbnailLoader* loader)
    : url_(std::move(url)), loader_(loader ? loader : &ThumbnailLoader::shared()), itemID_(url_) {}

FilePreviewVM::~FilePreviewVM() {
    // A picture being made still lands in the shared cache for the next model of this file.
    if (loadOperation_) loader_->release(loadOperation_);
}

void FilePreviewVM::installFactory(LBCollectionCache& cache) {
    if (cache.hasPreviewFactory()) return;
    cache.setPreviewFactory([](const platform::URL& url) -> std::shared_ptr<TilePreview> {
        return std::make_shared<FilePreviewVM>(url);
    });
}

std::shared_ptr<FilePreviewVM> FilePreviewVM::cached(const platform::URL& url, LBCollectionCache& cache) {
    installFactory(cache);
    cache.scheduleCleanup();
    auto entry = cache.item(url);
    auto model = std::dynamic_pointer_cast<FilePreviewVM>(entry->model);
    if (!model) {
        // An entry made before the factory was installed gets its model now.
        std::lock_guard hold(cache.lock());
        model = std::make_shared<FilePreviewVM>(url);
        entry->model = model;
    }
    return model;
}

const QImage& FilePreviewVM::fallbackIcon() {
    if (!fallbackIcon_) fallbackIcon_ = placeholderFor(url_).value_or(QImage());
    return *fallbackIcon_;
}

void FilePreviewVM::loadThumbnail(int priority) {
    if (!thumbnail.get().isNull() && !isPlaceholder_) return;
    if (thumbnail.get().isNull()) {
        if (auto icon = placeholderFor(url_)) {
            std::weak_ptr<FilePreviewVM> weak = weak_from_this();
            platform::DispatchQueue::main()->async([weak, icon = *icon] {
                if (auto self = weak.lock()) self->applyPlaceholder(icon);
            });
        }
    }
    if (retryAt_) {
        // The last load ran out of time and has ended: the next waits for its pause, whatever
        // asks (a tile shown again, the grid's prefetch, a warm-up), so the file's maker is not
        // asked again while the load that stopped it may still be there.
        if (platform::Clock::current().uptime() < *retryAt_) return;
        retryAt_.reset();
        loadOperation_.reset();
    } else if (loadOperation_ && !loadOperation_->isCancelled()) {
        return;
    }
    if (loadOperation_) loadOperation_->cancel();
    const platform::UUID request;
    currentRequestID_ = request;
    std::weak_ptr<FilePreviewVM> weak = weak_from_this();
    auto operation = ThumbnailOperation::make(url_, [weak, request](QImage image, ThumbnailOperation::Outcome outcome) {
        if (auto self = weak.lock()) self->applyResult(image, request, outcome);
    });
    operation->queuePriority = priority;
    loadOperation_ = operation;
    loader_->add(operation);
}

void FilePreviewVM::cancelLoad() {
    if (!loadOperation_) return;
    // A load not started yet is dropped; one under way ends outside the queue's slots, its picture
    // kept here and in the cache (a load asked for again meanwhile waits for it and reads that).
    loader_->release(loadOperation_);
    loadOperation_.reset();
}

void FilePreviewVM::applyPlaceholder(const QImage& icon) {
    // A real picture that arrived first is never covered by the icon.
    if (!thumbnail.get().isNull()) return;
    thumbnail.set(icon);
}

void FilePreviewVM::applyResult(const QImage& image, const platform::UUID& request, ThumbnailOperation::Outcome outcome) {
    if (image.isNull()) return;
    if (!currentRequestID_ || *currentRequestID_ != request) return;
    if (outcome == ThumbnailOperation::Outcome::timedOut) {
        // The kind's icon stands in, not final: a load asked after the pause tries again.
        retryAt_ = platform::Clock::current().uptime() + retryPause_;
        retryPause_ = std::min<std::chrono::nanoseconds>(retryPause_ * 2, longestRetryPause);
        thumbnail.set(image);
        return;
    }
    isPlaceholder_ = false;
    thumbnail.set(image);
    if (isTextLike(extensionOf(url_))) refetchThumbnail();
}

void FilePreviewVM::refetchThumbnail() {
    const auto remembered = currentRequestID_;
    std::weak_ptr<FilePreviewVM> weak = weak_from_this();
    platform::DispatchQueue::main()->asyncAfter(
        platform::DispatchTime::now() + std::chrono::milliseconds(150), [weak, remembered] {
            auto self = weak.lock();
            if (!self) return;
            auto operation = ThumbnailOperation::make(self->url_, [weak, remembered](QImage image, ThumbnailOperation::Outcome outcome) {
                auto model = weak.lock();
                if (!model || image.isNull() || model->currentRequestID_ != remembered) return;
                // An icon standing in for a picture that ran out of time does not cover the first picture.
                if (outcome == ThumbnailOperation::Outcome::timedOut) return;
                model->isPlaceholder_ = false;
                model->thumbnail.set(image);
            });
            self->loader_->add(operation);
        });
}

}  // namespace lumbra
