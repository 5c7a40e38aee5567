// The freedesktop thumbnail cache: names, hits only on a matching URI and mtime, regeneration of
// stale and corrupt PNGs, remembered failures, cancellation, and the real image generator.

#include "platform/files/ThumbnailCache.h"

#include "platform/core/FileOps.h"
#include "platform/testsupport/TempHome.h"

#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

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
