/*
 * Tests two picture widgets: ZELImage, which loads a thumbnail or icon in the background once
 * shown, and DoubleIcon, which places a badge and its cut-out by plain arithmetic. Loaded pictures
 * arrive through the main queue, so the tests pump that queue until the result is there. The count
 * of pending loads is shared by all ZELImage objects, so each load should be finished before the
 * count is relied on.
 */
#include "Pavane/controls/views/FileImages.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PavaneFileImageTest, ThumbnailOrIconOnceShown) {
    QTemporaryDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = dir.filePath("red.png");
    ASSERT_TRUE(red.save(png));

    pavane::ZELImage picture(png.toStdString(), 32);
    EXPECT_TRUE(picture.thumbnail().isNull());
    EXPECT_FALSE(picture.isLoading()) << "nothing is loaded before the view is shown";
    picture.resize(32, 32);
    picture.show();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !picture.thumbnail().isNull(); }));
    const QImage t = picture.thumbnail();
    EXPECT_LE(std::max(t.width(), t.height()), 32);
    // Sampled at the centre, away from edges that scaling might blend.
    EXPECT_EQ(t.pixelColor(t.width() / 2, t.height() / 2).red(), 255);

    // A folder, a vanished path and a name that is not UTF-8: the icon at whole pixels.
    for (const std::string& path : {dir.path().toStdString(), dir.filePath("gone.txt").toStdString(),
                                   dir.path().toStdString() + "/\xff\xfe.bin"}) {
        // The path stays a std::string of raw bytes, because \xff\xfe would not survive conversion
        // to QString. The size 24.7 is cut to 24, so at a pixel ratio of 2 the icon may be 48
        // wide; the 0.5 below absorbs fractional ratios.
        pavane::ZELImage icon(path, 24.7);
        icon.show();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !icon.thumbnail().isNull(); })) << path;
        EXPECT_EQ(pavane::ZELImage::pendingLoads(), 0);
        EXPECT_LE(icon.thumbnail().width(), 24 * icon.devicePixelRatioF() + 0.5);
    }
}

TEST(PavaneFileImageTest, BadSizesFallBackAndAViewGoneFirstDropsItsPicture) {
    EXPECT_EQ(pavane::ZELImage::iconPixels(64.7), 64);
    // 1e300 is finite and positive but far outside the range of int, so checking only for NaN,
    // infinity and sign would not be enough.
    for (double bad : {-3.0, 0.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_EQ(pavane::ZELImage::iconPixels(bad), 64) << bad;
        EXPECT_EQ(pavane::ZELImage("/x", bad).sizeHint(), QSize(64, 64));
    }

    QTemporaryDir dir;
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(dir.filePath("b.png")));
    auto* doomed = new pavane::ZELImage(dir.filePath("b.png").toStdString(), 16);
    doomed->show();
    // Deleted before the main queue is pumped, so the picture can only be handed over after its
    // view has gone.
    delete doomed;
    // Wait until the load has run, then let its hand-over reach the main queue.
    ASSERT_TRUE(platform::test::runMainUntil([] { return pavane::ZELImage::pendingLoads() == 0; }));
    platform::test::drainMainQueue();
    SUCCEED() << "no use of the destroyed view";
}

TEST(PavaneFileImageTest, DoubleIconCutsOutAroundTheBadge) {
    pavane::DoubleIcon icon("doc", std::nullopt, 40, "checkmark", pavane::Color(0, 1, 0), 12, 0, 0, 4);
    icon.resize(icon.sizeHint());
    EXPECT_EQ(icon.sizeHint(), QSize(40, 40));
    // The cut-out is the badge plus the last argument, 12 + 4 = 16 a side, set in the bottom right
    // corner at 40 - 16 = 24.
    EXPECT_EQ(icon.cutOutRect(), QRectF(24, 24, 16, 16));
    pavane::DoubleIcon shifted("doc", std::nullopt, 40, "checkmark", std::nullopt, 12, 3, -2, 0);
    shifted.resize(shifted.sizeHint());
    // With no margin the corner is 40 - 12 = 28; the offsets 3 and -2 move it to 31 and 26.
    EXPECT_EQ(shifted.cutOutRect(), QRectF(31, 26, 12, 12));
    // A badge frame larger than the icon grows the view.
    pavane::DoubleIcon big("doc", std::nullopt, 10, "checkmark", std::nullopt, 20, 0, 0, 4);
    // 20 + 4 = 24 exceeds the icon's 10, so the badge frame decides the size.
    EXPECT_EQ(big.sizeHint(), QSize(24, 24));
    icon.grab();
}

}  // namespace
