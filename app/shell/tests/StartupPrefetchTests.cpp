// Start-up work run on threads of its own while Qt starts: what was made on the thread works on the
// main thread.

#include "app/shell/StartupPrefetch.h"

#include "app/shell/DockIconController.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace lumbra {
namespace {

TEST(StartupPrefetchTests, TrayImageMadeOnAThreadFirstStillDrawsOnTheMainThread) {
    { StartupPrefetch trayImage(StartupPrefetch::Work::trayImage); }
    const QIcon image = DockIconController::statusItemImage();
    ASSERT_FALSE(image.isNull());
    const QImage drawn = image.pixmap(22, 22).toImage();
    ASSERT_FALSE(drawn.isNull());
    bool painted = false;
    for (int y = 0; y < drawn.height() && !painted; ++y)
        for (int x = 0; x < drawn.width() && !painted; ++x) painted = qAlpha(drawn.pixel(x, y)) > 0;
    EXPECT_TRUE(painted);
}

}  // namespace
}  // namespace lumbra
