#pragma once

// File thumbnails through the freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails), shared
// with the desktop's file managers.
//
//   platform::ThumbnailCache cache;                         // the user's cache
//   auto png = cache.thumbnail("/home/ann/photo.jpg", 250); // "…/large/<md5>.png", made on a miss
//   if (png) QImage image(QString::fromStdString(png.value()));
//
// A thumbnail is looked up in the flavour of the requested pixel size (normal 128 for up to 128
// pixels, large 256 above), named by the MD5 of the file's URI (its path bytes percent-encoded
// as GLib does), and counts as a hit only when its Thumb::URI and Thumb::MTime match the file;
// a stale or unreadable PNG is made again. A miss is generated (images by scaled decoding with
// their EXIF orientation and an allocation limit, text as a rendered first page (not a desktop
// entry's, whose picture is its icon: it has no thumbnail), PDFs' first page
// and a video frame by the helper program lumbra-thumbnailer in a child process with memory and CPU
// limits and a 20 s deadline on the process's Clock; see Generator)
// and written back atomically (a temporary file renamed; not flushed to disk: a PNG a crash cut
// short fails the check and is made again), 0600 in 0700 folders, with the keys every reader of
// the shared cache looks for. A JPEG whose camera preview (Exif) is large enough and shows the
// whole picture is thumbnailed from that preview; a JPEG cut short counts as a failure. A file
// that cannot be thumbnailed gets a marker under "fail/lumbra/" and is not tried again until it
// changes; a helper that missed its deadline or was ended from outside (a signal it did not cause:
// SIGKILL, SIGTERM, SIGINT, SIGHUP) leaves no marker, so the next request tries again. A cancel
// while the helper runs asks it to end (SIGTERM, then SIGKILL after 0.3 s), reaps it and removes
// its temporary folder ("lumbra-thumb-<pid>-<start>-*" in the temporary directory, named for the
// process) before the call returns; the cancel is seen within 0.1 s. Folders that a process killed
// mid-thumbnail left behind are removed by removeLeftoverHelperFolders() at a later start.
//
// Threads: any; call it off the main thread (a miss decodes the file). Several threads may ask
// for the same file: each writes a whole PNG and the last rename wins. Cost: a hit reads the PNG
// (picture() decodes it too); a miss decodes the file once, at the thumbnail's size where the
// format allows (a JPEG at 1/2, 1/4 or 1/8), and encodes one PNG.

#include "platform_files_export.h"

#include "platform/core/Result.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QImage;

namespace platform {

class PLATFORM_FILES_EXPORT ThumbnailCache {
public:
    enum class Flavor { normal, large };

    // What a generator is asked for: the file, its modification time and MIME type, and the
    // largest side the result may have.
    struct Source {
        std::string path;
        std::string mimeType;
        long long mtime = 0;
        int pixelSize = 128;
        const std::atomic<bool>* cancelled = nullptr;
    };
    // Makes the picture of a file; a failure means "no thumbnail for this file" (remembered until
    // the file changes), except these POSIX codes, which remember nothing: ECANCELED (cancelled),
    // ETIMEDOUT and EAGAIN (no verdict on the file: ran out of time, or was ended from outside;
    // tried again at the next request).
    using Generator = std::function<Result<QImage>(const Source&)>;
    // Whether a failure says nothing about the file (ETIMEDOUT, EAGAIN: it ran out of time or was
    // ended from outside): nothing is remembered, and a caller may ask again once the load eased.
    static bool isTransientFailure(const Error& error);

    // $XDG_CACHE_HOME/thumbnails.
    static std::string defaultRoot();
    // "file://" and the path with every byte outside GLib's path-safe set percent-encoded.
    static std::string fileURI(const std::string& path);
    // The lower-case hex MD5 of the URI plus ".png".
    static std::string fileName(const std::string& uri);
    static Flavor flavorFor(int pixelSize) { return pixelSize <= 128 ? Flavor::normal : Flavor::large; }
    static int flavorPixels(Flavor flavor) { return flavor == Flavor::normal ? 128 : 256; }

    explicit ThumbnailCache(std::string root = defaultRoot(), Generator generator = nullptr);

    // The PNG of a valid cached thumbnail, else none (no generation).
    std::optional<std::string> lookup(const std::string& path, int pixelSize) const;
    // The PNG of the file's thumbnail, made when missing or stale. Fails when nothing can be made
    // (no generator for the type, unreadable or vanished file, a remembered failure), when
    // `cancelled` became true, or when the PNG cannot be written.
    Result<std::string> thumbnail(const std::string& path, int pixelSize,
                                  const std::atomic<bool>* cancelled = nullptr) const;
    // The thumbnail's pixels, as thumbnail() finds or makes them, for a caller that shows them: a
    // hit is decoded from the bytes the check read; a picture made is handed to `ready` before it
    // is encoded and written (a write that fails costs only the cache entry), and a failure calls
    // `ready` with a null image before it is remembered (a timeout too, which is not remembered). `ready` is not called on a cancel or when
    // the file is gone or failed before. Runs on the calling thread, `ready` too.
    using Ready = std::function<void(const QImage&)>;
    Result<QImage> picture(const std::string& path, int pixelSize, const std::atomic<bool>* cancelled = nullptr,
                           const Ready& ready = {}) const;

    const std::string& root() const { return root_; }
    std::string pathFor(const std::string& file, Flavor flavor) const;
    std::string failPathFor(const std::string& file) const;

    // The generator used when none is given: images and text.
    static Result<QImage> generate(const Source& source);

    // The process a helper's temporary folder is named for: its id and its start time (clock
    // ticks after boot, see ProcessInfo::startTicks). None for a name not of that form.
    struct HelperFolderOwner {
        int pid = 0;
        unsigned long long start = 0;
        bool operator==(const HelperFolderOwner&) const = default;
    };
    static std::optional<HelperFolderOwner> helperFolderOwner(std::string_view name);
    // Removes the helpers' temporary folders in `folder` whose process no longer runs (killed
    // mid-thumbnail): only folders of this user, never a link, never one of a running process
    // (nor one whose name tells no process). Nothing goes where /proc cannot be read. Returns how
    // many went. Blocking file-system work: call it off the main thread, once at start.
    static std::size_t removeLeftoverHelperFolders(const std::string& folder);

private:
    Result<QImage> produce(const std::string& path, int pixelSize, const std::atomic<bool>* cancelled, const Ready& ready,
                           bool decodeHit, std::optional<Error>* unwritten) const;

    std::string root_;
    Generator generator_;
};

}  // namespace platform
