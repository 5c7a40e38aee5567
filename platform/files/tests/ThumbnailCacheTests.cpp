// The freedesktop thumbnail cache: names, hits only on a matching URI and mtime, regeneration of
// stale and corrupt PNGs, remembered failures, cancellation, pictures handed over before they are
// written, the real image generator with cameras' Exif previews, files it must refuse, and how the
// helper process is ended and which of its endings are remembered.

#include "platform/files/ThumbnailCache.h"

#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/core/ProcessInfo.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/EndedProcess.h"
#include "platform/testsupport/ExifJpeg.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::ThumbnailCache;

void touchAt(const std::string& path, long long unixSeconds) {
    timespec times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct FakeGenerator {
    int calls = 0;
    bool fail = false;
    ThumbnailCache::Generator fn() {
        return [this](const ThumbnailCache::Source& source) -> platform::Result<QImage> {
            ++calls;
            if (fail) return platform::Error::posix(EINVAL, "fake failure");
            QImage image(source.pixelSize * 2, source.pixelSize, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        };
    }
};

void writeBytes(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QImage filled(int w, int h, Qt::GlobalColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A PNG whose header claims `w` x `h` pixels, with a few bytes of picture data.
QByteArray pngClaiming(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    auto crc = [](const QByteArray& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (char ch : bytes) {
            c ^= std::uint8_t(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        return be32(std::uint32_t(data.size())) + body + be32(crc(body));
    };
    const QByteArray header = be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4)) +
           chunk("IEND", {});
}

}  // namespace

TEST(ThumbnailCacheNames, UriAndMd5FollowTheSharedCache) {
    EXPECT_EQ(ThumbnailCache::fileURI("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
    EXPECT_EQ(ThumbnailCache::fileName("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    EXPECT_EQ(ThumbnailCache::fileURI("/a b/ü#%?\xff"), "file:///a%20b/%C3%BC%23%25%3F%FF");
    EXPECT_EQ(ThumbnailCache::flavorFor(128), ThumbnailCache::Flavor::normal);
    EXPECT_EQ(ThumbnailCache::flavorFor(250), ThumbnailCache::Flavor::large);
}

TEST(ThumbnailCacheLookup, HitStaleCorruptAndFailure) {
    const std::string home = platform::test::tempHome();
    FakeGenerator fake;
    ThumbnailCache cache(home + "/.cache/thumbnails", fake.fn());
    const std::string file = platform::test::writeFile("pics/a.png", "whatever");
    touchAt(file, 1700000000);

    auto first = cache.thumbnail(file, 250);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first.value(), cache.pathFor(file, ThumbnailCache::Flavor::large));
    struct stat st {};
    ASSERT_EQ(::stat(first.value().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QImage written(QString::fromStdString(first.value()));
    EXPECT_EQ(written.width(), 256) << "scaled into the flavour";
    EXPECT_EQ(written.text("Thumb::MTime"), "1700000000");
    EXPECT_EQ(written.text("Thumb::URI").toStdString(), ThumbnailCache::fileURI(file));

    EXPECT_TRUE(cache.thumbnail(file, 250));
    EXPECT_EQ(fake.calls, 1) << "a hit";
    EXPECT_TRUE(cache.lookup(file, 256));
    EXPECT_FALSE(cache.lookup(file, 100)) << "the other flavour is its own file";

    touchAt(file, 1700000100);
    EXPECT_FALSE(cache.lookup(file, 256)) << "stale after the file changed";
    EXPECT_TRUE(cache.thumbnail(file, 250));
    EXPECT_EQ(fake.calls, 2);

    ASSERT_TRUE(platform::FileOps::writeFileAtomically(first.value(), std::string("\x89PNG garbage")));
    EXPECT_TRUE(cache.thumbnail(file, 250));
    EXPECT_EQ(fake.calls, 3) << "a corrupt PNG is made again";
    EXPECT_FALSE(QImage(QString::fromStdString(first.value())).isNull());

    const std::string bad = platform::test::writeFile("pics/bad.xyz", "x");
    fake.fail = true;
    EXPECT_FALSE(cache.thumbnail(bad, 128));
    EXPECT_FALSE(cache.thumbnail(bad, 128));
    EXPECT_EQ(fake.calls, 4) << "a failure is remembered under fail/lumbra";
    EXPECT_TRUE(platform::FileOps::attributes(cache.failPathFor(bad)));
    touchAt(bad, 1700000200);
    EXPECT_FALSE(cache.thumbnail(bad, 128));
    EXPECT_EQ(fake.calls, 5) << "tried again once the file changed";

    std::atomic<bool> cancelled{true};
    const std::string other = platform::test::writeFile("pics/c.png", "x");
    EXPECT_FALSE(cache.thumbnail(other, 128, &cancelled));
    EXPECT_EQ(fake.calls, 5);
    EXPECT_FALSE(platform::FileOps::attributes(cache.failPathFor(other))) << "a cancel is not a failure";
    EXPECT_FALSE(cache.thumbnail(home + "/pics/missing.png", 128));
}

// The shared thumbnail folders are written by every program of the desktop: a FIFO, a link to
// /dev/zero or a file of hundreds of megabytes where a thumbnail should be is no thumbnail, seen
// so at once, and a fresh one takes its place.
TEST(ThumbnailCacheLookup, AThumbnailThatIsNoRegularFileIsMadeAgainWithoutWaiting) {
    using platform::test::BadFile;
    const std::string home = platform::test::tempHome();
    for (BadFile bad : {BadFile::fifo, BadFile::devZero, BadFile::huge}) {
        SCOPED_TRACE(platform::test::nameOf(bad));
        auto fake = std::make_shared<FakeGenerator>();
        auto cache = std::make_shared<ThumbnailCache>(home + "/.cache/thumbnails", fake->fn());
        const std::string file =
            platform::test::writeFile("pics/" + std::to_string(static_cast<int>(bad)) + ".png", "whatever");
        const std::string cached = cache->pathFor(file, ThumbnailCache::Flavor::normal);
        platform::test::makeBadFile(cached, bad);
        platform::test::FifoWatchdog watchdog(bad == BadFile::fifo ? std::vector<std::string>{cached}
                                                                   : std::vector<std::string>{});
        auto made = std::make_shared<std::optional<std::string>>();
        ASSERT_TRUE(platform::test::endsWithin([cache, file, made] {
            if (auto png = cache->thumbnail(file, 128)) *made = png.value();
        }));
        watchdog.stop();
        EXPECT_FALSE(watchdog.hung()) << watchdog.blockedOn();
        EXPECT_EQ(*made, cached);
        EXPECT_EQ(fake->calls, 1);
        struct stat st {};
        ASSERT_EQ(::lstat(cached.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_size < (1 << 20)) << "a thumbnail of its own stands there now";
    }
}

TEST(ThumbnailCacheGenerate, ImagesAreScaledAndTurnedUpright) {
    const std::string home = platform::test::tempHome();
    QImage big(1200, 600, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(QString::fromStdString(home + "/wide.jpg"), "jpg"));
    ThumbnailCache cache(home + "/.cache/thumbnails");
    auto png = cache.thumbnail(home + "/wide.jpg", 128);
    ASSERT_TRUE(png) << png.error().message();
    QImage thumb(QString::fromStdString(png.value()));
    EXPECT_EQ(thumb.size(), QSize(128, 64));

    // A phone may append a video after the picture's end: still a whole picture.
    QFile wide(QString::fromStdString(home + "/wide.jpg"));
    ASSERT_TRUE(wide.open(QIODevice::ReadOnly));
    writeBytes(home + "/motion.jpg", wide.readAll() + QByteArray(3 << 20, '\x11'));
    EXPECT_TRUE(cache.thumbnail(home + "/motion.jpg", 128));

    platform::test::writeFile("junk.png", "not a png at all");
    EXPECT_FALSE(cache.thumbnail(home + "/junk.png", 128));
    platform::test::writeFile("data.bin", std::string("\x01\x02\x03", 3));
    EXPECT_FALSE(cache.thumbnail(home + "/data.bin", 128));
}

TEST(ThumbnailCacheGenerate, DocumentsRenderInAChildProcess) {
    const std::string home = platform::test::tempHome();
    {
        QPdfWriter writer(QString::fromStdString(home + "/doc.pdf"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::red);
    }
    ThumbnailCache cache(home + "/.cache/thumbnails");
    auto png = cache.thumbnail(home + "/doc.pdf", 128);
    ASSERT_TRUE(png) << png.error().message();
    const QImage thumb(QString::fromStdString(png.value()));
    EXPECT_EQ(thumb.height(), 128) << "an A4 page is taller than wide";
    EXPECT_LT(thumb.width(), 128);

    platform::test::writeFile("broken.pdf", "%PDF-1.4\nnot really\n");
    EXPECT_FALSE(cache.thumbnail(home + "/broken.pdf", 128));
    EXPECT_TRUE(platform::FileOps::attributes(cache.failPathFor(home + "/broken.pdf"))) << "remembered as failed";
}

// A video's frame comes from the video library, which the helper loads only for a video: when it
// cannot be loaded the helper exits as for an undecodable file (no crash), and the failure is
// remembered.
TEST(ThumbnailCacheGenerate, VideosRenderInAChildProcessThatLoadsTheirLibrary) {
    const std::string home = platform::test::tempHome();
    QFile video(QStringLiteral(LUMBRA_TEST_VIDEO));
    ASSERT_TRUE(video.open(QIODevice::ReadOnly));
    const QByteArray bytes = video.readAll();
    writeBytes(home + "/clip.mp4", bytes);
    writeBytes(home + "/again.mp4", bytes);
    ThumbnailCache cache(home + "/.cache/thumbnails");
    auto png = cache.thumbnail(home + "/clip.mp4", 128);
    ASSERT_TRUE(png) << png.error().message();
    const QImage thumb(QString::fromStdString(png.value()));
    EXPECT_EQ(std::max(thumb.width(), thumb.height()), 128);

    // Run directly: an input it cannot read, or a library it cannot load, is exit code 2.
    const std::string missing = home + "/no-such-library.so";
    struct Case {
        const char* kind;
        std::string input;
        std::string library;
    } cases[] = {
        {"video", home + "/again.mp4", missing},
        {"video", home + "/gone.mp4", ""},
        {"video", platform::test::writeFile("empty.mp4", ""), ""},
        {"pdf", home + "/gone.pdf", ""},
        {"pdf", home, ""},
    };
    for (const Case& c : cases) {
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!c.library.empty()) env.insert("LUMBRA_THUMBNAILER_VIDEO_LIBRARY", QString::fromStdString(c.library));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(LUMBRA_THUMBNAILER_BUILD_PATH),
                     {c.kind, QString::fromStdString(c.input), QString::fromStdString(home + "/out.png"), "128"});
        ASSERT_TRUE(helper.waitForFinished(platform::test::scaledMs(20000))) << c.input;
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << c.input;
        EXPECT_EQ(helper.exitCode(), 2) << c.input;
    }

    ::setenv("LUMBRA_THUMBNAILER_VIDEO_LIBRARY", missing.c_str(), 1);
    EXPECT_FALSE(cache.thumbnail(home + "/again.mp4", 128));
    ::unsetenv("LUMBRA_THUMBNAILER_VIDEO_LIBRARY");
    EXPECT_TRUE(platform::FileOps::attributes(cache.failPathFor(home + "/again.mp4"))) << "remembered as failed";
}

// A picture made is handed over before its PNG is written, a hit without generating, a failure
// before it is remembered; a write that fails costs the cache entry, not the picture.
TEST(ThumbnailCachePicture, HandedOverBeforeItIsWritten) {
    const std::string home = platform::test::tempHome();
    FakeGenerator fake;
    ThumbnailCache cache(home + "/.cache/thumbnails", fake.fn());
    const std::string file = platform::test::writeFile("pics/a.png", "x");
    const std::string png = cache.pathFor(file, ThumbnailCache::Flavor::normal);

    int handed = 0;
    bool writtenYet = true;
    auto made = cache.picture(file, 128, nullptr, [&](const QImage& image) {
        ++handed;
        EXPECT_EQ(image.size(), QSize(128, 64));
        writtenYet = bool(platform::FileOps::attributes(png));
    });
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(handed, 1);
    EXPECT_FALSE(writtenYet) << "the caller had the picture first";
    EXPECT_EQ(made.value().size(), QSize(128, 64));
    EXPECT_TRUE(cache.lookup(file, 128)) << "then the cache has it";

    auto hit = cache.picture(file, 128, nullptr, [&](const QImage&) { ++handed; });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.value().size(), QSize(128, 64));
    EXPECT_EQ(hit.value().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(fake.calls, 1) << "a hit is decoded from the cache";
    EXPECT_EQ(handed, 2);

    fake.fail = true;
    const std::string bad = platform::test::writeFile("pics/bad.xyz", "x");
    bool rememberedYet = true;
    EXPECT_FALSE(cache.picture(bad, 128, nullptr, [&](const QImage& image) {
        EXPECT_TRUE(image.isNull());
        rememberedYet = bool(platform::FileOps::attributes(cache.failPathFor(bad)));
    }));
    EXPECT_FALSE(rememberedYet);
    EXPECT_TRUE(platform::FileOps::attributes(cache.failPathFor(bad)));
    handed = 0;
    EXPECT_FALSE(cache.picture(bad, 128, nullptr, [&](const QImage&) { ++handed; }));
    EXPECT_EQ(handed, 0) << "a remembered failure hands nothing over";

    // A cache that cannot be written still gives the picture.
    fake.fail = false;
    platform::test::writeFile("ro/thumbnails", "a file where the cache's folder should be");
    ThumbnailCache unwritable(home + "/ro/thumbnails", fake.fn());
    auto shown = unwritable.picture(file, 128);
    ASSERT_TRUE(shown) << shown.error().message();
    EXPECT_FALSE(shown.value().isNull());
    EXPECT_FALSE(unwritable.thumbnail(file, 128)) << "the path-giving call reports the failed write";
}

// A camera's Exif preview stands in for decoding the whole photo when it is large enough for the
// flavour and shows the whole picture, turned as the photo's orientation says.
TEST(ThumbnailCacheGenerate, CameraPreviewsWhereTheyFit) {
    const std::string home = platform::test::tempHome();
    ThumbnailCache cache(home + "/.cache/thumbnails");
    struct Case {
        const char* name;
        QSize preview;
        int orientation;
        int pixelSize;
        QSize expected;
        bool fromPreview;
    };
    const Case cases[] = {
        {"camera", {160, 120}, 1, 128, {128, 96}, true},
        {"turned", {160, 120}, 6, 128, {96, 128}, true},
        {"mirrored-turned", {160, 120}, 8, 128, {96, 128}, true},
        {"letterboxed", {160, 160}, 1, 128, {128, 96}, false},
        {"too-small-for-large", {160, 120}, 1, 250, {256, 192}, false},
    };
    for (const Case& c : cases) {
        const std::string path = home + "/" + c.name + ".jpg";
        const QImage preview = filled(c.preview.width(), c.preview.height(), Qt::red);
        writeBytes(path, platform::test::jpegWithExifThumbnail(filled(320, 240, Qt::blue), preview, c.orientation));
        auto picture = cache.picture(path, c.pixelSize);
        ASSERT_TRUE(picture) << c.name << ": " << picture.error().message();
        EXPECT_EQ(picture.value().size(), c.expected) << c.name;
        const QColor middle = picture.value().pixelColor(picture.value().width() / 2, picture.value().height() / 2);
        EXPECT_EQ(middle.red() > 200, c.fromPreview) << c.name;
        EXPECT_EQ(middle.blue() > 200, !c.fromPreview) << c.name;
    }
}

// Files that give no picture: each fails without taking the memory its header asks for, and the
// failure is remembered under fail/ so it is not tried again until the file changes.
TEST(ThumbnailCacheGenerate, BadFilesFailAndAreRemembered) {
    const std::string home = platform::test::tempHome();
    const QByteArray jpeg = platform::test::encodeJpeg(filled(640, 480, Qt::green));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool vanishes = false;
    };
    const Case cases[] = {
        {"cut-short.jpg", jpeg.left(jpeg.size() * 2 / 3)},
        {"cut-after-preview.jpg", [] {
             const QImage photo = filled(640, 480, Qt::green);
             const QByteArray whole = platform::test::jpegWithExifThumbnail(photo, filled(160, 120, Qt::red));
             return whole.left(whole.size() - 200);
         }()},
        {"huge.png", pngClaiming(30000, 30000)},
        {"vanishing.jpg", jpeg, true},
    };
    for (const Case& c : cases) {
        const std::string path = home + "/" + c.name;
        writeBytes(path, c.bytes);
        int calls = 0;
        ThumbnailCache cache(home + "/.cache/thumbnails", [&](const ThumbnailCache::Source& source) {
            ++calls;
            if (c.vanishes) ::unlink(source.path.c_str());  // gone between the look-up and the read
            return ThumbnailCache::generate(source);
        });
        EXPECT_FALSE(cache.picture(path, 128)) << c.name;
        EXPECT_TRUE(platform::FileOps::attributes(cache.failPathFor(path))) << c.name << ": remembered";
        if (c.vanishes) continue;
        EXPECT_FALSE(cache.picture(path, 128)) << c.name;
        EXPECT_EQ(calls, 1) << c.name << ": not tried again";
    }
}

// A desktop entry is text, but its picture is its icon: no page of its lines is made, whether its
// name or only its first bytes say what it is. A text file of the same lines gets its page.
TEST(ThumbnailCacheGenerate, DesktopEntriesGetNoPageOfText) {
    const std::string home = platform::test::tempHome();
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes %f\nIcon=notes\n";
    struct Case {
        const char* name;
        bool page;
    };
    ThumbnailCache cache(home + "/.cache/thumbnails");
    for (const Case& c : {Case{"notes.desktop", false}, Case{"notes-launcher", false}, Case{"notes.txt", true}}) {
        const std::string path = platform::test::writeFile(c.name, entry);
        EXPECT_EQ(static_cast<bool>(cache.picture(path, 128)), c.page) << c.name;
        EXPECT_EQ(static_cast<bool>(cache.lookup(path, 128)), c.page) << c.name;
    }
}

// Linux names are bytes: a name that is no UTF-8 (and one with spaces at either end, where the
// extension then says nothing) still gets its picture from every reader, under the name the shared
// cache gives the percent-encoded bytes, and no failure record.
TEST(ThumbnailCacheGenerate, NamesThatAreNoUtf8GetTheirPictures) {
    const std::string home = platform::test::tempHome();
    const auto encoded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const QByteArray pdf = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::red);
        painter.end();
        return bytes;
    }();
    struct Case {
        std::string name;
        QByteArray bytes;
        QSize size;
    };
    const Case cases[] = {
        {"  Urlaub \xff\xfe.png", encoded(filled(400, 200, Qt::green), "png"), {128, 64}},
        {" Strand \xe4.png ", encoded(filled(400, 200, Qt::green), "png"), {128, 64}},  // by its first bytes
        {"caf\xe9.jpg", encoded(filled(400, 200, Qt::green), "jpg"), {128, 64}},
        {"camera \xff.jpg",
         platform::test::jpegWithExifThumbnail(filled(320, 240, Qt::blue), filled(160, 120, Qt::red)), {128, 96}},
        {"r\xe9sum\xe9.pdf", pdf, {0, 128}},
        {"notes \xff.txt", "hello\n", {0, 128}},
    };
    ThumbnailCache cache(home + "/.cache/thumbnails");
    for (const Case& c : cases) {
        const std::string path = home + "/" + c.name;
        platform::test::writeFile(path, c.bytes.toStdString());
        auto png = cache.thumbnail(path, 128);
        ASSERT_TRUE(png) << c.name << ": " << png.error().message();
        EXPECT_EQ(png.value(), home + "/.cache/thumbnails/normal/" + ThumbnailCache::fileName(ThumbnailCache::fileURI(path)));
        const QImage thumb(QString::fromStdString(png.value()));
        ASSERT_FALSE(thumb.isNull()) << c.name;
        EXPECT_EQ(thumb.height(), c.size.height()) << c.name;
        if (c.size.width() > 0) {
            EXPECT_EQ(thumb.width(), c.size.width()) << c.name;
        }
        EXPECT_EQ(thumb.text("Thumb::URI").toStdString(), ThumbnailCache::fileURI(path)) << c.name;
        EXPECT_FALSE(platform::FileOps::attributes(cache.failPathFor(path))) << c.name << ": no failure record";
    }
    EXPECT_TRUE(ThumbnailCache::fileURI(home + "/  Urlaub \xff\xfe.png").ends_with("/%20%20Urlaub%20%FF%FE.png"));
}

namespace {

// A stand-in for lumbra-thumbnailer: a shell script the cache runs in its place, with a temporary
// directory of the test's own, so the helper's folders can be seen. A helper that blocks tells its
// process id through a FIFO once it runs and then waits on a second FIFO nobody opens: it ends only
// when it is ended.
class FakeHelper {
public:
    // Tells its id, then blocks.
    static constexpr const char* blocks = "echo $$ > \"$LUMBRA_TEST_READY\"\nexec cat \"$LUMBRA_TEST_HOLD\" > /dev/null\n";
    // Writes a real picture where it is asked to.
    static constexpr const char* succeeds = "exec cp \"$LUMBRA_TEST_PNG\" \"$3\"\n";

    FakeHelper() : home_(platform::test::tempHome()), tmp_(home_ + "/tmp"), script_(home_ + "/fake-thumbnailer") {
        EXPECT_EQ(::mkdir(tmp_.c_str(), 0700), 0);
        EXPECT_EQ(::mkfifo((home_ + "/ready").c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo((home_ + "/hold").c_str(), 0600), 0);
        EXPECT_TRUE(filled(64, 32, Qt::green).save(QString::fromStdString(home_ + "/picture.png"), "png"));
        for (const char* name : {"TMPDIR", "LUMBRA_THUMBNAILER"})
            if (const char* value = std::getenv(name)) previous_.emplace_back(name, value);
            else previous_.emplace_back(name, std::nullopt);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::setenv("LUMBRA_THUMBNAILER", script_.c_str(), 1);
        ::setenv("LUMBRA_TEST_READY", (home_ + "/ready").c_str(), 1);
        ::setenv("LUMBRA_TEST_HOLD", (home_ + "/hold").c_str(), 1);
        ::setenv("LUMBRA_TEST_PNG", (home_ + "/picture.png").c_str(), 1);
    }
    ~FakeHelper() {
        for (const auto& [name, value] : previous_)
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        for (const char* name : {"LUMBRA_TEST_READY", "LUMBRA_TEST_HOLD", "LUMBRA_TEST_PNG"}) ::unsetenv(name);
    }

    void setScript(const std::string& body) {
        ASSERT_TRUE(platform::FileOps::writeFileAtomically(script_, "#!/bin/sh\n" + body, 0700));
    }
    // The id of the blocking helper, once it runs (-1 when none came within half a minute: a
    // guard against hanging the suite, not a wait for a timer).
    pid_t waitUntilRunning() {
        const int fd = ::open((home_ + "/ready").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        std::string text;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            char buffer[32];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.find('\n') != std::string::npos) break;
        }
        ::close(fd);
        return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
    }
    // The helper's folders in the temporary directory.
    std::vector<std::string> folders() const {
        auto names = platform::test::namesIn(tmp_);
        std::erase_if(names, [](const std::string& name) { return !name.starts_with("lumbra-thumb-"); });
        return names;
    }
    std::string document(const std::string& name) const { return platform::test::writeFile(home_ + "/" + name, "%PDF-1.4\n"); }

private:
    std::string home_, tmp_, script_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// Whether the process is gone and reaped (a child not reaped would still answer as a zombie).
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

// A cancel while the helper runs (every load is cancelled at the application's exit) ends it,
// politely first and by force when it does not listen, reaps it and removes its folder before the
// call returns.
TEST(ThumbnailCacheHelper, ACancelEndsTheRunningHelperAndLeavesNothingBehind) {
    FakeHelper fake;
    ThumbnailCache cache(platform::test::tempHome() + "/.cache/thumbnails");
    struct Case {
        std::string name;
        std::string prologue;
    };
    const Case cases[] = {
        {"ends when asked", ""},
        {"ignores the request to end", "trap '' TERM\n"},
    };
    for (const Case& c : cases) {
        fake.setScript(c.prologue + FakeHelper::blocks);
        const std::string document = fake.document(c.name + ".pdf");
        std::atomic<bool> cancelled{false};
        std::optional<platform::Result<std::string>> result;
        std::thread worker([&] { result = cache.thumbnail(document, 128, &cancelled); });
        const pid_t helper = fake.waitUntilRunning();
        EXPECT_GT(helper, 0) << c.name;
        const auto folders = fake.folders();
        EXPECT_EQ(folders.size(), 1u) << c.name << ": the helper's folder while it runs";
        // Named for this process, so a later start can tell whether its owner still runs.
        const ThumbnailCache::HelperFolderOwner self{::getpid(), platform::ProcessInfo::startTicks(::getpid()).value_or(0)};
        for (const auto& name : folders) EXPECT_EQ(ThumbnailCache::helperFolderOwner(name), self) << name;
        cancelled = true;
        worker.join();
        ASSERT_TRUE(result && !*result) << c.name;
        EXPECT_EQ(result->error().code(), ECANCELED) << c.name;
        if (helper > 0) {
            EXPECT_TRUE(reaped(helper)) << c.name << ": the helper ended and was reaped";
        }
        EXPECT_EQ(fake.folders(), std::vector<std::string>{}) << c.name;
        EXPECT_FALSE(platform::FileOps::attributes(cache.failPathFor(document))) << c.name << ": a cancel is no verdict";
    }
}

// How a helper ends decides whether the file is remembered as failed: a failure or a crash of its
// own is a verdict on the file; being ended from outside (the kernel reclaiming memory, a shutdown)
// is not, and the next request tries again.
TEST(ThumbnailCacheHelper, OnlyTheHelpersOwnFailureIsRemembered) {
    FakeHelper fake;
    ThumbnailCache cache(platform::test::tempHome() + "/.cache/thumbnails");
    struct Case {
        std::string name;
        std::string script;
        int code;
        bool remembered;
    };
    const Case cases[] = {
        {"cannot render", "exit 2\n", EINVAL, true},
        {"crashes", "ulimit -c 0\nkill -SEGV $$\n", EINVAL, true},
        {"killed from outside", "kill -KILL $$\n", EAGAIN, false},
        {"stopped from outside", "kill -TERM $$\n", EAGAIN, false},
    };
    for (const Case& c : cases) {
        const std::string document = fake.document(c.name + ".pdf");
        fake.setScript(c.script);
        auto first = cache.thumbnail(document, 128);
        ASSERT_FALSE(first) << c.name;
        EXPECT_EQ(first.error().code(), c.code) << c.name << ": " << first.error().message();
        EXPECT_EQ(bool(platform::FileOps::attributes(cache.failPathFor(document))), c.remembered) << c.name;

        // Asked again with a helper that would succeed: a remembered failure does not run it.
        fake.setScript(FakeHelper::succeeds);
        auto again = cache.thumbnail(document, 128);
        EXPECT_EQ(bool(again), !c.remembered) << c.name;
        EXPECT_EQ(fake.folders(), std::vector<std::string>{}) << c.name;
    }
}

// The application's exit (platform/dispatch/ExitQuiesce.h) ends a running helper at once, by force
// and with no grace, even one that ignores the request to end and whose load nobody cancelled: the
// exit does not wait for the thumbnail. The exit is for good, so this runs in a child process.
[[noreturn]] void exitWhileAHelperRuns() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "broken: %s\n", what.c_str());
        std::_Exit(1);
    };
    FakeHelper fake;
    platform::ScopedManualClock clock;  // the helper's deadline never comes
    ThumbnailCache cache(platform::test::tempHome() + "/.cache/thumbnails");
    const std::string document = fake.document("exit.pdf");
    fake.setScript(std::string("trap '' TERM\n") + FakeHelper::blocks);
    std::promise<platform::Result<std::string>> made;
    auto result = made.get_future();
    std::thread worker([&] { made.set_value(cache.thumbnail(document, 128)); });
    if (fake.waitUntilRunning() <= 0) fail("no helper ran");
    (void)platform::closeWorkerPoolsForExit(std::chrono::milliseconds(0));
    if (result.wait_for(platform::test::scaled(std::chrono::seconds(10))) != std::future_status::ready)
        fail("the thumbnail still waits for its helper after the exit was asked for");
    worker.join();
    const auto got = result.get();
    if (got || got.error().code() != ECANCELED) fail("the thumbnail did not end as cancelled");
    if (platform::FileOps::attributes(cache.failPathFor(document))) fail("the exit was remembered as a failure of the file");
    std::_Exit(0);
}

TEST(ThumbnailCacheHelper, TheExitEndsARunningHelperAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAHelperRuns(), ::testing::ExitedWithCode(0), "");
}

// A helper past its deadline (on the process's clock) is ended and its file is not remembered as
// failed: a picture missed in a busy minute is made at the next request.
TEST(ThumbnailCacheHelper, AHelperPastItsDeadlineIsEndedAndTriedAgainLater) {
    FakeHelper fake;
    platform::ScopedManualClock clock;
    ThumbnailCache cache(platform::test::tempHome() + "/.cache/thumbnails");
    const std::string document = fake.document("slow.pdf");
    fake.setScript(FakeHelper::blocks);
    std::optional<platform::Result<std::string>> result;
    std::thread worker([&] { result = cache.thumbnail(document, 128); });
    const pid_t helper = fake.waitUntilRunning();
    EXPECT_GT(helper, 0);
    clock->advanceSeconds(21);
    worker.join();
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().code(), ETIMEDOUT) << result->error().message();
    if (helper > 0) {
        EXPECT_TRUE(reaped(helper));
    }
    EXPECT_EQ(fake.folders(), std::vector<std::string>{});
    EXPECT_FALSE(platform::FileOps::attributes(cache.failPathFor(document))) << "a timeout is no verdict on the file";

    fake.setScript(FakeHelper::succeeds);
    auto again = cache.thumbnail(document, 128);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_FALSE(QImage(QString::fromStdString(again.value())).isNull());
}

// The folders that helpers of a process killed mid-thumbnail left in the temporary folder go at a
// later start; a folder of a process still running stays, and so does anything that is not a
// folder of this user named for a process: another user's folder, a link (and what it points
// to), a file, a folder named as the helpers' folders were before they named their process.
TEST(ThumbnailCacheHelper, OnlyTheLeftoverFoldersOfProcessesThatNoLongerRunGo) {
    const std::string tmp = platform::test::tempHome() + "/tmp";
    const auto ended = platform::test::endedProcess();
    const auto selfStart = platform::ProcessInfo::startTicks(::getpid());
    if (!ended || !selfStart) GTEST_SKIP() << "no /proc to tell a process's start time";
    const auto named = [](int pid, unsigned long long start) {
        return "lumbra-thumb-" + std::to_string(pid) + "-" + std::to_string(start) + "-Ab3dE9";
    };
    const std::string dead = named(ended->pid, ended->start);
    const std::string live = named(::getpid(), *selfStart);
    struct Case {
        std::string name;
        std::string make;  // "folder", "file", "link", "other user's folder"
        bool goes;
    };
    std::vector<Case> cases = {
        {dead, "folder", true},
        // The id taken again by another process (here: this one), which started later.
        {named(::getpid(), *selfStart + 1), "folder", true},
        {live, "folder", false},
        {named(ended->pid, ended->start + 3), "link", false},
        {named(ended->pid, ended->start + 1), "file", false},
        {"lumbra-thumb-Ab3dE9", "folder", false},
        {named(ended->pid, ended->start) + "x", "folder", false},
    };
    if (::geteuid() == 0) cases.push_back({named(ended->pid, ended->start + 2), "other user's folder", false});
    const std::string pointedTo = platform::test::writeFile(platform::test::tempHome() + "/kept/thumb.png", "png");
    for (const auto& c : cases) {
        const std::string path = tmp + "/" + c.name;
        if (c.make == "file") {
            platform::test::writeFile(path, "png");
        } else if (c.make == "link") {
            std::filesystem::create_directories(tmp);
            ASSERT_EQ(::symlink((platform::test::tempHome() + "/kept").c_str(), path.c_str()), 0);
        } else {
            platform::test::writeFile(path + "/thumb.png", "png");
            if (c.make == "other user's folder") {
                ASSERT_EQ(::chown((path + "/thumb.png").c_str(), 65534, 65534), 0);
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            }
        }
    }
    EXPECT_EQ(ThumbnailCache::removeLeftoverHelperFolders(tmp), 2u);
    for (const auto& c : cases) {
        struct stat st {};
        EXPECT_EQ(::lstat((tmp + "/" + c.name).c_str(), &st) != 0, c.goes) << c.make << " " << c.name;
    }
    EXPECT_EQ(platform::test::readFile(pointedTo), "png") << "nothing is removed through a link";
    EXPECT_EQ(ThumbnailCache::removeLeftoverHelperFolders(tmp + "/missing"), 0u);
}
