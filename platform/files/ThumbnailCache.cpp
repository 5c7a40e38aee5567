#include "platform/files/ThumbnailCache.h"

#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/FileOps.h"
#include "platform/core/FileQt.h"
#include "platform/core/PlatformPaths.h"
#include "platform/core/ProcessInfo.h"
#include "platform/core/URL.h"
#include "platform/dispatch/ExitQuiesce.h"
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
#include <QTransform>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <vector>
#include <cstdint>
#include <limits>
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
std::optional<std::map<std::string, std::string>> pngTexts(const std::string& b) {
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

// The bytes of the PNG at `png` when it is a whole thumbnail of this URI at this modification time.
std::optional<std::string> matchingPNG(const std::string& png, const std::string& uri, long long mtime) {
    auto bytes = FileOps::readFile(png, 8u << 20);
    if (!bytes) return std::nullopt;
    auto texts = pngTexts(bytes.value());
    if (!texts) return std::nullopt;
    auto get = [&](const char* key) {
        auto it = texts->find(key);
        return it == texts->end() ? std::string() : it->second;
    };
    if (get("Thumb::URI") != uri || get("Thumb::MTime") != std::to_string(mtime)) return std::nullopt;
    return std::move(bytes.value());
}

bool matches(const std::string& png, const std::string& uri, long long mtime) { return matchingPNG(png, uri, mtime).has_value(); }

// A thumbnail PNG's pixels (a thumbnail is small: the limit refuses anything else).
QImage decodePNG(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(16);
    return reader.read();
}

// Replaces `target` with `bytes` through a temporary file in its folder and a rename, so a reader
// never sees half a file. Not flushed to disk: this is a cache, and a file a crash cut short fails
// the chunk check of the next lookup and is made again. The temporary name is the one
// FileOps::removeStaleTemporaries looks for.
Result<void> replaceCacheFile(const std::string& target, std::string_view bytes) {
    const auto slash = target.find_last_of('/');
    const std::string folder = target.substr(0, slash);
    if (::access(folder.c_str(), F_OK) != 0)
        if (auto made = FileOps::createDirectories(folder, 0700); !made) return made.error();
    std::string temp = folder + "/." + target.substr(slash + 1) + ".tmp-XXXXXX";
    auto created = FileOps::createUniqueFile(temp);
    if (!created) return thumbError(created.error().code(), "cannot create a thumbnail", target);
    const int fd = created.value();
    auto discard = [&](int code) -> Result<void> {
        ::close(fd);
        ::unlink(temp.c_str());
        return thumbError(code, "cannot write a thumbnail", target);
    };
    if (::fchmod(fd, 0600) != 0) return discard(errno);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return discard(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return thumbError(code, "cannot write a thumbnail", target);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return thumbError(code, "cannot write a thumbnail", target);
    }
    return {};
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
    return replaceCacheFile(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool isCancelled(const std::atomic<bool>* flag) { return flag && flag->load(); }

// What a JPEG's segments say before its picture data: its size, the Exif orientation and preview,
// and whether the file still ends with an end-of-image marker after them (a file cut short does
// not, and the decoder would fill the missing part with grey rather than fail).
struct JpegFacts {
    QSize size;
    int orientation = 1;
    QByteArray preview;
    bool whole = false;
};

std::uint32_t readU16(const unsigned char* p, bool little) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
std::uint32_t readU32(const unsigned char* p, bool little) {
    return little ? readU16(p, true) | (readU16(p + 2, true) << 16) : (readU16(p, false) << 16) | readU16(p + 2, false);
}

// The orientation (first directory) and the JPEG preview (second directory) of an Exif block.
void readExif(const QByteArray& tiff, JpegFacts& facts) {
    const auto* t = reinterpret_cast<const unsigned char*>(tiff.constData());
    const std::size_t size = static_cast<std::size_t>(tiff.size());
    if (size < 8) return;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M')) return;
    if (readU16(t + 2, little) != 42) return;
    std::uint32_t directory = readU32(t + 4, little);
    std::uint32_t previewAt = 0, previewLength = 0, compression = 6;
    for (int index = 0; index < 2 && directory != 0; ++index) {
        if (directory > size - 2) return;
        const std::uint32_t count = readU16(t + directory, little);
        if (directory + 2 + 12ull * count + 4 > size) return;
        for (std::uint32_t e = 0; e < count; ++e) {
            const unsigned char* entry = t + directory + 2 + 12 * e;
            const std::uint32_t tag = readU16(entry, little), type = readU16(entry + 2, little);
            const std::uint32_t value = type == 3 ? readU16(entry + 8, little) : readU32(entry + 8, little);
            if (index == 0 && tag == 0x0112 && value >= 1 && value <= 8) facts.orientation = static_cast<int>(value);
            if (index == 1 && tag == 0x0103) compression = value;
            if (index == 1 && tag == 0x0201) previewAt = value;
            if (index == 1 && tag == 0x0202) previewLength = value;
        }
        directory = readU32(t + directory + 2 + 12 * count, little);
    }
    if (compression == 6 && previewLength > 2 && previewAt < size && previewLength <= size - previewAt &&
        t[previewAt] == 0xFF && t[previewAt + 1] == 0xD8)
        facts.preview = tiff.mid(previewAt, previewLength);
}

// None when the file is not a JPEG (by its first bytes).
std::optional<JpegFacts> readJpegFacts(const std::string& path) {
    QFile file;
    if (!openForReading(file, path)) return std::nullopt;
    auto at = [&](qint64 offset, qint64 length) {
        return file.seek(offset) ? file.read(length) : QByteArray();
    };
    if (at(0, 2) != QByteArray("\xFF\xD8", 2)) return std::nullopt;
    JpegFacts facts;
    const qint64 fileSize = file.size();
    qint64 offset = 2, dataStart = -1;
    for (int segments = 0; segments < 4096 && offset + 4 <= fileSize; ++segments) {
        const QByteArray head = at(offset, 4);
        if (head.size() < 4 || static_cast<unsigned char>(head[0]) != 0xFF) return facts;
        const unsigned char marker = static_cast<unsigned char>(head[1]);
        if (marker == 0xFF) {  // fill byte
            ++offset;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            offset += 2;
            continue;
        }
        if (marker == 0xD9) return facts;  // an end before any picture data
        const qint64 length = readU16(reinterpret_cast<const unsigned char*>(head.constData()) + 2, false);
        if (length < 2) return facts;
        if (marker == 0xDA) {
            dataStart = offset + 2 + length;
            break;
        }
        if (marker == 0xE1 && facts.preview.isEmpty()) {
            const QByteArray body = at(offset + 4, length - 2);
            if (body.startsWith(QByteArray("Exif\0\0", 6))) readExif(body.mid(6), facts);
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7) {
            const QByteArray body = at(offset + 4, 5);
            if (body.size() == 5) {
                const auto* b = reinterpret_cast<const unsigned char*>(body.constData());
                facts.size = QSize(static_cast<int>(readU16(b + 3, false)), static_cast<int>(readU16(b + 1, false)));
            }
        }
        offset += 2 + length;
    }
    // No picture data, or a header that claims more than the file holds: the file is cut short.
    if (dataStart < 0 || dataStart >= fileSize) return facts;
    // Picture data never holds the end marker (a 0xFF in it is followed by 0x00 or a restart
    // marker), so any end marker after its start shows the picture whole. It is usually among the
    // last bytes; phones may append a video or other data after it, so the rest is searched too.
    const QByteArray end("\xFF\xD9", 2);
    constexpr qint64 tail = 64 * 1024, chunk = 1 << 20;
    const qint64 tailFrom = std::max(dataStart, fileSize - tail);
    if (at(tailFrom, fileSize - tailFrom).contains(end)) {
        facts.whole = true;
        return facts;
    }
    for (qint64 from = dataStart; from < tailFrom; from += chunk - 1) {
        // Chunks overlap by one byte, so a marker split between two is found.
        if (at(from, std::min(chunk, tailFrom + 1 - from)).contains(end)) {
            facts.whole = true;
            break;
        }
    }
    return facts;
}

// The Exif orientation (1-8) applied to a picture, as the decoder applies it to the image itself.
QImage orientedAsShown(QImage image, int orientation) {
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5 || orientation == 8;
    const bool quarter = orientation >= 5;
    if (mirror || flip) image = image.mirrored(mirror, flip);
    if (quarter) image = image.transformed(QTransform().rotate(90));
    return image;
}

// A camera's Exif preview when it is large enough for the thumbnail and shows the whole picture
// (its proportions match the image's: an edited photo may keep a stale one, and some cameras
// letterbox it); else a null image.
QImage exifPreview(const JpegFacts& facts, int pixelSize) {
    if (facts.preview.isEmpty() || !facts.size.isValid() || facts.size.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(facts.preview);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    reader.setAllocationLimit(16);
    const QSize size = reader.size();
    if (!size.isValid() || std::max(size.width(), size.height()) < pixelSize) return {};
    const double shown = double(size.width()) / size.height(), whole = double(facts.size.width()) / facts.size.height();
    if (std::abs(shown - whole) > 0.02 * whole) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    return orientedAsShown(std::move(image), facts.orientation);
}

Result<QImage> imageThumbnail(const ThumbnailCache::Source& source) {
    if (const auto jpeg = readJpegFacts(source.path)) {
        if (!jpeg->whole) return thumbError(EINVAL, "damaged or incomplete JPEG", source.path);
        // The camera's own preview spares decoding the whole picture.
        QImage preview = exifPreview(*jpeg, source.pixelSize);
        if (!preview.isNull()) {
            if (preview.width() > source.pixelSize || preview.height() > source.pixelSize)
                preview = preview.scaled(source.pixelSize, source.pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return preview;
        }
    }
    QFile file;
    if (!openForReading(file, source.path)) return thumbError(errno, "cannot read image", source.path);
    QImageReader reader(&file);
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
    // Only the part shown is read: a log of gigabytes costs what a note costs.
    QFile file;
    if (!openForReading(file, source.path)) return thumbError(errno, "cannot read text", source.path);
    const QByteArray bytes = file.read(textBytesShown);
    std::string head(bytes.constData(), static_cast<std::size_t>(bytes.size()));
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

// The helper's deadline runs on the process's clock (tests move it by hand). A helper asked to stop
// (cancelled, late) gets a short moment of real time to end on its own before it is killed. At the
// application's exit (every load is cancelled, then the exit waits for the workers) it is killed at
// once, and its end waited for a moment only: a process dying on a busy machine may take longer,
// and the exit does not wait for it (the next start removes a folder it left).
constexpr auto childDeadline = std::chrono::seconds(20);
constexpr auto childStopGrace = std::chrono::milliseconds(300);
constexpr auto childEndAtExit = std::chrono::milliseconds(200);

// Signals that end a helper from outside (the user, a shutdown, the kernel reclaiming memory under
// load) rather than because of the file; the file deserves another try.
bool endedFromOutside(int status) {
    if (!WIFSIGNALED(status)) return false;
    const int signal = WTERMSIG(status);
    return signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

// The helper writes into a temporary folder of its own, named for the process that made it: its id
// and start time, "lumbra-thumb-<pid>-<start>-XXXXXX". A process killed mid-thumbnail leaves it
// behind, and the name lets a later start tell that its owner no longer runs (a process that gets
// the id later starts later). Where the start time cannot be read the folder names no owner
// ("lumbra-thumb-XXXXXX") and is never taken for a leftover.
constexpr std::string_view helperFolderPrefix = "lumbra-thumb-";

std::string helperFolderTemplate() {
    std::string name = PlatformPaths::temporaryDirectory() + "/" + std::string(helperFolderPrefix);
    const int pid = ::getpid();
    if (const auto start = ProcessInfo::startTicks(pid)) name += std::to_string(pid) + "-" + std::to_string(*start) + "-";
    return name + "XXXXXX";
}

std::optional<unsigned long long> decimal(std::string_view text) {
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Result<QImage> childThumbnail(const char* kind, const ThumbnailCache::Source& source) {
    const std::string helper = helperPath();
    if (helper.empty()) return thumbError(ENOTSUP, "no thumbnail helper installed", source.path);
    std::string dir = helperFolderTemplate();
    if (!::mkdtemp(dir.data())) return thumbError(errno, "no temporary folder for a thumbnail", source.path);
    const std::string out = dir + "/thumb.png";
    const std::string size = std::to_string(source.pixelSize);
    std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(kind), const_cast<char*>(source.path.c_str()),
                               const_cast<char*>(out.c_str()), const_cast<char*>(size.c_str()), nullptr};
    auto cleanup = [&] {
        ::unlink(out.c_str());
        ::rmdir(dir.c_str());
    };
    // The deadline counts from before the start: whoever sees the helper running sees a clock
    // already read.
    Clock& clock = Clock::current();
    const auto start = clock.uptime();
    pid_t pid = 0;
    if (int e = ::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
        cleanup();
        return thumbError(e, "cannot start the thumbnail helper", source.path);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    enum class Stop { none, cancelled, late };
    Stop stop = Stop::none;
    std::chrono::steady_clock::time_point askedToStop;
    std::chrono::steady_clock::time_point killedAt;
    bool killed = false;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        const bool exiting = isExiting();
        if (stop == Stop::none) {
            if (isCancelled(source.cancelled) || exiting) stop = Stop::cancelled;
            else if (clock.uptime() - start > childDeadline) stop = Stop::late;
            if (stop != Stop::none) {
                ::kill(pid, SIGTERM);
                askedToStop = std::chrono::steady_clock::now();
            }
        }
        if (stop != Stop::none && !killed && (exiting || std::chrono::steady_clock::now() - askedToStop >= childStopGrace)) {
            ::kill(pid, SIGKILL);
            killed = true;
            killedAt = std::chrono::steady_clock::now();
        } else if (killed && exiting && std::chrono::steady_clock::now() - killedAt >= childEndAtExit) {
            break;  // not reaped: it ends on its own, and goes once this process has gone
        }
        // The pidfd wakes the wait the moment the helper ends; the timeout is for the cancel flag,
        // the deadline and the grace.
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, stop == Stop::none ? 100 : 20);
        } else {
            ::usleep(20000);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    if (stop != Stop::none) {
        cleanup();
        if (stop == Stop::cancelled) return thumbError(ECANCELED, "cancelled", source.path);
        return thumbError(ETIMEDOUT, "the thumbnail helper took too long", source.path);
    }
    if (endedFromOutside(status)) {
        cleanup();
        return thumbError(EAGAIN, "the thumbnail helper was ended before it finished", source.path);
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

std::optional<ThumbnailCache::HelperFolderOwner> ThumbnailCache::helperFolderOwner(std::string_view name) {
    if (!name.starts_with(helperFolderPrefix)) return std::nullopt;
    name.remove_prefix(helperFolderPrefix.size());
    // <pid>-<start>-XXXXXX, the last part as mkdtemp makes it.
    const auto first = name.find('-');
    const auto second = first == std::string_view::npos ? first : name.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view random = name.substr(second + 1);
    const auto letterOrDigit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (random.size() != 6 || !std::all_of(random.begin(), random.end(), letterOrDigit)) return std::nullopt;
    const auto pid = decimal(name.substr(0, first));
    const auto start = decimal(name.substr(first + 1, second - first - 1));
    if (!pid || !start || *pid == 0 || *pid > static_cast<unsigned long long>(std::numeric_limits<int>::max())) return std::nullopt;
    return HelperFolderOwner{static_cast<int>(*pid), *start};
}

std::size_t ThumbnailCache::removeLeftoverHelperFolders(const std::string& folder) {
    // Without /proc no owner can be told to be running: nothing goes.
    if (!ProcessInfo::startTicks(::getpid())) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const uid_t me = ::geteuid();
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto owner = helperFolderOwner(name);
        if (!owner || ProcessInfo::startTicks(owner->pid) == owner->start) continue;
        // Ours only: a folder (never a link, nor what one points to) of this user. The temporary
        // folder is shared, and anyone may make a folder of that name there.
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        if (FileOps::removeItem(folder + "/" + name)) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string ThumbnailCache::defaultRoot() { return PlatformPaths::caches() + "/thumbnails"; }

bool ThumbnailCache::isTransientFailure(const Error& error) {
    return error.domain() == ErrorDomain::posix && (error.code() == ETIMEDOUT || error.code() == EAGAIN);
}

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
    std::optional<Error> unwritten;
    auto made = produce(path, pixelSize, cancelled, {}, false, &unwritten);
    if (!made) return made.error();
    if (unwritten) return *unwritten;
    return pathFor(path, flavorFor(pixelSize));
}

Result<QImage> ThumbnailCache::picture(const std::string& path, int pixelSize, const std::atomic<bool>* cancelled,
                                       const Ready& ready) const {
    return produce(path, pixelSize, cancelled, ready, true, nullptr);
}

Result<QImage> ThumbnailCache::produce(const std::string& path, int pixelSize, const std::atomic<bool>* cancelled,
                                       const Ready& ready, bool decodeHit, std::optional<Error>* unwritten) const {
    auto stamp = sourceStampOf(path);
    if (!stamp) return thumbError(ENOENT, "no regular file to thumbnail", path);
    const std::string uri = fileURI(path);
    const Flavor flavor = flavorFor(pixelSize);
    std::string png = pathFor(path, flavor);
    if (auto bytes = matchingPNG(png, uri, stamp->mtime)) {
        if (!decodeHit) return QImage();
        // The cached picture is decoded from the bytes the check read; one that does not decode
        // is made again.
        QImage hit = decodePNG(*bytes);
        if (!hit.isNull()) {
            if (ready) ready(hit);
            return hit;
        }
    }
    // Never thumbnail the cache's own pictures.
    if (path.starts_with(root_ + "/")) return thumbError(EINVAL, "a thumbnail itself", path);
    const std::string fail = failPathFor(path);
    if (matches(fail, uri, stamp->mtime)) return thumbError(EINVAL, "thumbnailing failed before", path);
    if (isCancelled(cancelled)) return thumbError(ECANCELED, "cancelled", path);

    Source source{path, "", stamp->mtime, flavorPixels(flavor), cancelled};
    // The name's type, else (a name without a known extension, or one ending in a space) the type
    // its first bytes show, as the desktop's thumbnailers guess it.
    auto type = UTType::forFile(path);
    if (type && type->identifier() == "application/octet-stream") type = UTType::forFile(path, true);
    if (type) source.mimeType = type->preferredMIMEType().value_or(type->identifier());
    auto image = generator_(source);
    if (!image) {
        if (image.error().code() == ECANCELED || isCancelled(cancelled)) return image.error();
        if (ready) ready(QImage());
        // A helper that ran late or was ended from outside says nothing about the file (a busy
        // minute, a shutdown): nothing is remembered, and the next request tries again.
        if (isTransientFailure(image.error())) return image.error();
        QImage marker(1, 1, QImage::Format_ARGB32);
        marker.fill(Qt::transparent);
        (void)writePNG(marker, fail, uri, *stamp, source.mimeType);
        return image.error();
    }
    QImage picture = std::move(image.value());
    const int side = flavorPixels(flavor);
    if (picture.width() > side || picture.height() > side)
        picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The caller has the picture before it is encoded and written.
    if (ready) ready(picture);
    if (auto written = writePNG(picture, png, uri, *stamp, source.mimeType); !written && unwritten) *unwritten = written.error();
    return picture;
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
    // A desktop entry is text too, but its picture is its icon, never a page of its lines.
    if (type && type->conforms(UTType::plainText()) && !type->conforms(UTType::rtf()) &&
        !type->conforms(UTType::application()))
        return textThumbnail(source);
    return thumbError(ENOTSUP, "no thumbnailer for " + (mime.empty() ? std::string("this type") : mime), source.path);
}

}  // namespace platform
