#include "platform/files/ThumbnailCache.h"

#include "platform/core/Error.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"
#include "platform/core/URL.h"
#include "platform/files/UTType.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>
#include <cstdint>
#include <map>
#include <cstdlib>

extern char** environ;

namespace platform {

namespace {

// Larger pictures are refused before decoding (megabytes of decoded pixels).
constexpr int decodeAllocationLimitMB = 192;
// The part of a text file a text thumbnail shows.
constexpr std::size_t textBytesShown = 4096;

Error thumbError(int code, const std::string& message, const std::string& path) {
    return Error::posix(code, message + ": " + path);
}

struct SourceStamp {
    long long mtime = 0;
    long long size = 0;
};

std::optional<SourceStamp> sourceStampOf(const std::string& path) {
    auto attributes = FileOps::attributes(path);
    if (!attributes || !attributes.value().isRegularFile()) return std::nullopt;
    return SourceStamp{static_cast<long long>(attributes.value().modificationDate.timeIntervalSince1970()),
                 static_cast<long long>(attributes.value().size)};
}

// The tEXt entries of a PNG whose chunk structure is whole up to IEND; none for anything else (a
// truncated or foreign file). Qt's reader splits keys at ':', so "Thumb::URI" is read here.
std::optional<std::map<std::string, std::string>> pngTexts(const std::string& png) {
    auto bytes = FileOps::readFile(png, 8u << 20);
    if (!bytes) return std::nullopt;
    const std::string& b = bytes.value();
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (b.compare(0, 8, signature) != 0) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
    };
    std::map<std::string, std::string> texts;
    bool sawData = false;
    for (std::size_t at = 8;;) {
        if (at + 12 > b.size()) return std::nullopt;
        const std::uint32_t length = be32(at);
        const std::string type = b.substr(at + 4, 4);
        if (length > b.size() - at - 12) return std::nullopt;
        if (type == "tEXt") {
            const std::string data = b.substr(at + 8, length);
            if (auto nul = data.find('\0'); nul != std::string::npos) texts[data.substr(0, nul)] = data.substr(nul + 1);
        }
        if (type == "zTXt") {  // Qt's writer compresses longer values
            const std::string data = b.substr(at + 8, length);
            const auto nul = data.find('\0');
            if (nul != std::string::npos && nul + 2 <= data.size() && data[nul + 1] == 0) {
                QByteArray packed("\0\0\x10\0", 4);  // a size hint for qUncompress (4 KiB); it grows
                packed.append(data.data() + nul + 2, static_cast<qsizetype>(data.size() - nul - 2));
                const QByteArray text = qUncompress(packed);
                texts[data.substr(0, nul)] = text.toStdString();
            }
        }
        if (type == "IDAT") sawData = true;
        if (type == "IEND") return sawData ? std::optional(texts) : std::nullopt;
        at += 12 + length;
    }
}

// Whether the PNG at `png` is a whole thumbnail of this URI at this modification time.
bool matches(const std::string& png, const std::string& uri, long long mtime) {
    auto texts = pngTexts(png);
    if (!texts) return false;
    auto get = [&](const char* key) {
        auto it = texts->find(key);
        return it == texts->end() ? std::string() : it->second;
    };
    return get("Thumb::URI") == uri && get("Thumb::MTime") == std::to_string(mtime);
}

Result<void> writePNG(QImage image, const std::string& target, const std::string& uri, const SourceStamp& stamp,
                      const std::string& mime) {
    image.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(stamp.mtime));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(stamp.size));
    if (!mime.empty()) image.setText(QStringLiteral("Thumb::Mimetype"), QString::fromStdString(mime));
    image.setText(QStringLiteral("Software"), QStringLiteral("Lumbra"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return thumbError(EIO, "cannot encode thumbnail", target);
    return FileOps::writeFileAtomically(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                        0600);
}

bool isCancelled(const std::atomic<bool>* flag) { return flag && flag->load(); }

Result<QImage> imageThumbnail(const ThumbnailCache::Source& source) {
    QImageReader reader(QString::fromStdString(source.path));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(decodeAllocationLimitMB);
    if (!reader.canRead()) return thumbError(EINVAL, "unreadable image", source.path);
    QSize size = reader.size();
    if (size.isValid() && (size.width() > source.pixelSize || size.height() > source.pixelSize)) {
        // Scaled decoding (a JPEG decodes straight at a fraction of its size).
        QSize target = size.scaled(source.pixelSize, source.pixelSize, Qt::KeepAspectRatio);
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) target.transpose();
        reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return thumbError(EINVAL, "cannot decode image (" + reader.errorString().toStdString() + ")", source.path);
    if (image.width() > source.pixelSize || image.height() > source.pixelSize)
        image = image.scaled(source.pixelSize, source.pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A page with the start of the text, as a document preview shows it.
Result<QImage> textThumbnail(const ThumbnailCache::Source& source) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return thumbError(ENOTSUP, "no fonts without a GUI application", source.path);
    auto text = FileOps::readFile(source.path, 64ull << 20);
    if (!text) return text.error();
    std::string head = text.value().substr(0, textBytesShown);
    if (head.find('\0') != std::string::npos) return thumbError(EINVAL, "not text", source.path);
    const int side = source.pixelSize;
    QImage page(side * 3 / 4 + 1, side, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(4, side / 22));
    painter.setFont(font);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    const int margin = std::max(2, side / 20);
    painter.drawText(page.rect().adjusted(margin, margin, -margin, -margin), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                     QString::fromUtf8(head.data(), static_cast<int>(head.size())));
    painter.end();
    return page;
}

// Documents and videos are decoded by a child process (lumbra-thumbnailer) with limits on memory and
// CPU time and a deadline here, so a malformed file cannot hang or crash the application.
std::string helperPath() {
    if (const char* given = std::getenv("LUMBRA_THUMBNAILER"); given && *given) return given;
    if (QCoreApplication::instance()) {
        const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/lumbra-thumbnailer";
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
#ifdef LUMBRA_THUMBNAILER_BUILD_PATH
    if (::access(LUMBRA_THUMBNAILER_BUILD_PATH, X_OK) == 0) return LUMBRA_THUMBNAILER_BUILD_PATH;
#endif
    return {};
}

constexpr auto childDeadline = std::chrono::seconds(20);

Result<QImage> childThumbnail(const char* kind, const ThumbnailCache::Source& source) {
    const std::string helper = helperPath();
    if (helper.empty()) return thumbError(ENOTSUP, "no thumbnail helper installed", source.path);
    std::string dir = PlatformPaths::temporaryDirectory() + "/lumbra-thumb-XXXXXX";
    if (!::mkdtemp(dir.data())) return thumbError(errno, "no temporary folder for a thumbnail", source.path);
    const std::string out = dir + "/thumb.png";
    const std::string size = std::to_string(source.pixelSize);
    std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(kind), const_cast<char*>(source.path.c_str()),
                               const_cast<char*>(out.c_str()), const_cast<char*>(size.c_str()), nullptr};
    auto cleanup = [&] {
        ::unlink(out.c_str());
        ::rmdir(dir.c_str());
    };
    pid_t pid = 0;
    if (int e = ::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
        cleanup();
        return thumbError(e, "cannot start the thumbnail helper", source.path);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool killed = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (!killed && (isCancelled(source.cancelled) || std::chrono::steady_clock::now() - start > childDeadline)) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, 100);
        } else {
            ::usleep(20000);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    if (killed) {
        cleanup();
        if (isCancelled(source.cancelled)) return thumbError(ECANCELED, "cancelled", source.path);
        return thumbError(ETIMEDOUT, "the thumbnail helper took too long", source.path);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        cleanup();
        return thumbError(EINVAL, std::string("cannot render this ") + kind, source.path);
    }
    QImageReader reader(QString::fromStdString(out), "png");
    reader.setAllocationLimit(16);
    QImage image = reader.read();
    cleanup();
    if (image.isNull()) return thumbError(EINVAL, "unreadable thumbnail from the helper", source.path);
    return image;
}

}  // namespace

std::string ThumbnailCache::defaultRoot() { return PlatformPaths::caches() + "/thumbnails"; }

std::string ThumbnailCache::fileURI(const std::string& path) {
    // GLib's path-safe set, so the names match those of the desktop's file managers.
    static const URLAllowedCharacters safe(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()/:@&=+$,");
    return "file://" + addingPercentEncoding(path, safe);
}

std::string ThumbnailCache::fileName(const std::string& uri) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray(uri.data(), static_cast<int>(uri.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString() + ".png";
}

ThumbnailCache::ThumbnailCache(std::string root, Generator generator)
    : root_(std::move(root)), generator_(generator ? std::move(generator) : Generator(&ThumbnailCache::generate)) {}

std::string ThumbnailCache::pathFor(const std::string& file, Flavor flavor) const {
    return root_ + (flavor == Flavor::normal ? "/normal/" : "/large/") + fileName(fileURI(file));
}

std::string ThumbnailCache::failPathFor(const std::string& file) const {
    return root_ + "/fail/lumbra/" + fileName(fileURI(file));
}

std::optional<std::string> ThumbnailCache::lookup(const std::string& path, int pixelSize) const {
    auto stamp = sourceStampOf(path);
    if (!stamp) return std::nullopt;
    std::string png = pathFor(path, flavorFor(pixelSize));
    if (!matches(png, fileURI(path), stamp->mtime)) return std::nullopt;
    return png;
}

Result<std::string> ThumbnailCache::thumbnail(const std::string& path, int pixelSize,
                                              const std::atomic<bool>* cancelled) const {
    auto stamp = sourceStampOf(path);
    if (!stamp) return thumbError(ENOENT, "no regular file to thumbnail", path);
    const std::string uri = fileURI(path);
    const Flavor flavor = flavorFor(pixelSize);
    std::string png = pathFor(path, flavor);
    if (matches(png, uri, stamp->mtime)) return png;
    // Never thumbnail the cache's own pictures.
    if (path.starts_with(root_ + "/")) return thumbError(EINVAL, "a thumbnail itself", path);
    const std::string fail = failPathFor(path);
    if (matches(fail, uri, stamp->mtime)) return thumbError(EINVAL, "thumbnailing failed before", path);
    if (isCancelled(cancelled)) return thumbError(ECANCELED, "cancelled", path);

    Source source{path, "", stamp->mtime, flavorPixels(flavor), cancelled};
    if (auto type = UTType::forFile(path)) source.mimeType = type->preferredMIMEType().value_or(type->identifier());
    auto image = generator_(source);
    if (!image) {
        if (image.error().code() == ECANCELED || isCancelled(cancelled)) return image.error();
        QImage marker(1, 1, QImage::Format_ARGB32);
        marker.fill(Qt::transparent);
        (void)writePNG(marker, fail, uri, *stamp, source.mimeType);
        return image.error();
    }
    QImage picture = std::move(image.value());
    const int side = flavorPixels(flavor);
    if (picture.width() > side || picture.height() > side)
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (auto written = writePNG(std::move(picture), png, uri, *stamp, source.mimeType); !written) return written.error();
    return png;
}

Result<QImage> ThumbnailCache::generate(const Source& source) {
    const auto type = UTType::fromMIMEType(source.mimeType);
    const std::string& mime = source.mimeType;
    if (mime.starts_with("image/")) {
        const auto formats = QImageReader::supportedMimeTypes();
        if (formats.contains(QByteArray::fromStdString(mime))) return imageThumbnail(source);
    }
    if (mime == "application/pdf") return childThumbnail("pdf", source);
    if (mime.starts_with("video/")) return childThumbnail("video", source);
    if (type && type->conforms(UTType::plainText()) && !type->conforms(UTType::rtf())) return textThumbnail(source);
    return thumbError(ENOTSUP, "no thumbnailer for " + (mime.empty() ? std::string("this type") : mime), source.path);
}

}  // namespace platform
