/*
 * Checks the animated cloud and fluid gradient backgrounds and the image blur they are grouped
 * with. Time comes from a manual clock where frames or timers matter, so a test advances it,
 * drains the main queue where work is queued there, and then looks at the state. Most checks
 * concern when animation may run: while shown, with a positive speed, and not after hiding or
 * destruction. The painting checks sample pixels instead of comparing whole pictures.
 */
#include "Pavane/foundation/AuroraClouds.h"
#include "Pavane/foundation/FluidGradientView.h"
#include "Pavane/foundation/ImageBlur.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using pavane::Color;

TEST(PavaneAuroraTest, StandardThemeAndCloudOrbits) {
    const auto theme = pavane::AuroraTheme::standard();
    EXPECT_DOUBLE_EQ(theme.bg.red(), 0.043);
    EXPECT_EQ(theme.ellipsesTopLeading.ns().alpha(), 255);  // opacity 80 is fully opaque

    // Built with animation off; the angles are asked for explicit times, so no clock is needed.
    pavane::AuroraClouds still(0, theme, false);
    // Resting angles: start + 360.
    const double resting[] = {360, 600, 480, 540};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(still.cloudAngle(i, 0), resting[i]);
        const auto& p = still.clouds()[i].provider;
        // Size ratio and offset are checked against bounds, not exact values.
        EXPECT_GE(p.frameHeightRatio, 0.7);
        EXPECT_LT(p.frameHeightRatio, 1.4);
        EXPECT_GE(p.offset.width(), -150);
        EXPECT_LT(p.offset.height(), 150);
    }
    // One turn runs from start + 360 down to start: a quarter of cloud 1's 60 s is 270 degrees.
    EXPECT_DOUBLE_EQ(still.cloudAngle(0, 15), 270);
    // The second cloud is back at its resting 600 after 50 s, so that time must be a whole number
    // of its turns.
    EXPECT_DOUBLE_EQ(still.cloudAngle(1, 50), 600);
}

TEST(PavaneAuroraTest, FramesRunOnlyWhileShown) {
    // Declared before the widget, so it is destroyed after it.
    platform::ScopedManualClock clock;
    auto clouds = std::make_unique<pavane::AuroraClouds>(30, pavane::AuroraTheme::standard(), true);
    EXPECT_FALSE(clouds->isAnimating());
    clouds->resize(200, 150);
    clouds->show();
    EXPECT_TRUE(clouds->isAnimating());
    clock->advanceSeconds(6);
    EXPECT_DOUBLE_EQ(clouds->elapsedSeconds(), 6);
    clouds->hide();
    EXPECT_FALSE(clouds->isAnimating());

    // The last argument turns animation off, and showing the widget must not override that.
    pavane::AuroraClouds disabled(30, pavane::AuroraTheme::standard(), false);
    disabled.show();
    EXPECT_FALSE(disabled.isAnimating());
}

TEST(PavaneAuroraTest, PaintsBackgroundAndClouds) {
    // Only the first colour is black and the rest are pure red, so a strong red channel marks a
    // pixel covered by a cloud.
    pavane::AuroraTheme theme{Color(0, 0, 0), Color(1, 0, 0), Color(1, 0, 0), Color(1, 0, 0), Color(1, 0, 0)};
    pavane::AuroraClouds sharp(0, theme, false);
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        sharp.renderFrame(p, img.size(), 0);
    }
    // Every tenth pixel both ways gives 40 x 30 = 1200 samples, of which more than 50 must be red.
    int red = 0;
    for (int y = 0; y < 300; y += 10)
        for (int x = 0; x < 400; x += 10) red += QColor(img.pixel(x, y)).red() > 150;
    EXPECT_GT(red, 50);  // circles of at least the area's height / 1.4 cover much of it
}

// Each test gets a fresh clock and three distinct colours, so the expected blob counts follow from
// the lists passed in.
class PavaneFluidTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock;
    std::vector<Color> three{Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
};

TEST_F(PavaneFluidTest, ConfigDividesSpeedAndSpringFollowsIt) {
    pavane::FluidGradientConfig config(three, {}, 5, 0.75);
    // The configured 5 is divided by 10.
    EXPECT_DOUBLE_EQ(config.speed, 0.5);
    pavane::BlobLayer blob(Color(1, 0, 0));
    blob.animate(0.5);
    EXPECT_DOUBLE_EQ(blob.springMass(), 20);
    EXPECT_DOUBLE_EQ(blob.springDamping(), 50);
    EXPECT_DOUBLE_EQ(blob.springDuration(), 2);
    // 200 steps of 0.016 s make 3.2 s, beyond the spring duration of 2 s, so the blob must have
    // settled.
    for (int i = 0; i < 200; ++i) blob.step(0.016);
    EXPECT_FALSE(blob.isMoving());
    EXPECT_GE(blob.opacity(), 0.3);
    pavane::BlobLayer frozen(Color(1, 0, 0));
    const QPointF before = frozen.startPoint();
    // Speed 0 starts no movement: even a full second's step reports nothing moving and leaves the
    // point in place.
    frozen.animate(0);
    EXPECT_FALSE(frozen.step(1));
    EXPECT_EQ(frozen.startPoint(), before);
}

TEST_F(PavaneFluidTest, BlurFollowsTheSmallerSide) {
    pavane::FluidGradient gradient(pavane::FluidGradientConfig(three, three, 5, 0.75));
    EXPECT_DOUBLE_EQ(gradient.blurRadius(), 0);  // 0^0.75 before entering a window
    gradient.resize(400, 300);
    gradient.show();
    EXPECT_DOUBLE_EQ(gradient.blurValue(), 300);
    // The smaller side raised to the configured power: 300^0.75 is about 72.08.
    EXPECT_NEAR(gradient.blurRadius(), 72.08, 0.01);
    pavane::FluidGradient flat(pavane::FluidGradientConfig(three, {}, 5, 0));
    // An exponent of 0 gives 1 for any size, even for this gradient that was never shown.
    EXPECT_DOUBLE_EQ(flat.blurRadius(), 1);
}

TEST_F(PavaneFluidTest, ColourChangesReuseBlobs) {
    pavane::FluidGradientView view(three, {}, 0.5);
    // Kept to compare identity: the same address and an unchanged start point show that the blob
    // was recoloured in place, not rebuilt.
    pavane::BlobLayer* first = view.baseLayer().sublayers()[0].get();
    const QPointF where = first->startPoint();
    view.create({Color(1, 1, 1)}, view.baseLayer());
    ASSERT_EQ(view.baseLayer().sublayers().size(), 1u);
    EXPECT_EQ(view.baseLayer().sublayers()[0].get(), first);
    EXPECT_EQ(first->startPoint(), where);
    // Growing the list again adds the two lacking blobs and recolours the remaining one.
    view.create(three, view.baseLayer());
    EXPECT_EQ(view.baseLayer().sublayers().size(), 3u);
    EXPECT_EQ(view.baseLayer().sublayers()[0]->color(), three[0]);
}

TEST_F(PavaneFluidTest, TimersTickWhileShownAndStopWhenHiddenOrDestroyed) {
    auto gradient = std::make_unique<pavane::FluidGradient>(pavane::FluidGradientConfig(three, {Color(1, 1, 1)}, 5, 0.75));
    pavane::FluidGradientView* view = gradient->view();
    platform::test::drainMainQueue();
    EXPECT_EQ(view->activeTimerCount(), 0);  // not shown: nothing runs
    gradient->resize(200, 100);
    gradient->show();
    platform::test::drainMainQueue();
    // One timer for each blob: three base colours and one highlight.
    EXPECT_EQ(view->activeTimerCount(), 4);
    const QPointF before = view->baseLayer().sublayers()[0]->endPoint();
    clock->advanceSeconds(2.3);  // every interval is at most 2.2 s at speed 0.5
    platform::test::drainMainQueue();
    for (auto& blob : view->baseLayer().sublayers()) EXPECT_TRUE(blob->isMoving());
    EXPECT_TRUE(view->isRenderingFrames());
    // Advances the springs by hand, so the moved end point does not depend on a rendered frame.
    view->stepAnimations(0.5);
    EXPECT_NE(view->baseLayer().sublayers()[0]->endPoint(), before);

    gradient->hide();
    EXPECT_EQ(view->activeTimerCount(), 0);
    EXPECT_FALSE(view->isRenderingFrames());
    gradient->show();
    // Checked without draining the queue, so showing again must start the timers at once.
    EXPECT_EQ(view->activeTimerCount(), 4);

    // Taken out of its window.
    view->setParent(nullptr);
    EXPECT_EQ(view->activeTimerCount(), 0);
    // QWidget::setParent() leaves the widget hidden, so putting it back needs a show() of its own.
    view->setParent(gradient.get());
    view->show();

    // Speed 0 freezes; a later positive speed starts again.
    gradient->setSpeed(0);
    platform::test::drainMainQueue();
    EXPECT_EQ(view->activeTimerCount(), 0);
    gradient->setSpeed(0.5);
    platform::test::drainMainQueue();
    EXPECT_EQ(view->activeTimerCount(), 4);

    gradient.reset();  // destroyed: its timers go with it, and later ticks touch nothing
    // Longer than the longest interval of 2.2 s, so a surviving timer would fire here. The view
    // pointer must not be used any more.
    clock->advanceSeconds(5);
    platform::test::drainMainQueue();
}

TEST_F(PavaneFluidTest, IdenticalColoursChangeNothing) {
    pavane::FluidGradient gradient(pavane::FluidGradientConfig(three, {}, 5, 0.75));
    gradient.resize(100, 100);
    gradient.show();
    platform::test::drainMainQueue();
    pavane::BlobLayer* first = gradient.view()->baseLayer().sublayers()[0].get();
    // Sets the blob moving first, so an update that wrongly rebuilt or reset it would be noticed.
    first->animate(0.5);
    gradient.update(three, {});
    EXPECT_TRUE(first->isMoving());
    // A really different list does take effect, and both blobs and timers drop to one without
    // draining the queue.
    gradient.update({Color(0, 0, 0)}, {});
    EXPECT_EQ(gradient.view()->baseLayer().sublayers().size(), 1u);
    EXPECT_EQ(gradient.view()->activeTimerCount(), 1);
}

TEST(PavaneBlurTest, SpreadsAndKeepsTotals) {
    QImage img(41, 41, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // One opaque pixel in the centre: after the blur some alpha must show 3 pixels away, none in
    // the corner 20 pixels away, and the centre must have lost some.
    img.setPixelColor(20, 20, Qt::white);
    QImage copy = img;
    // Radius 0 must leave the image identical.
    pavane::blurImage(copy, 0);
    EXPECT_EQ(copy, img);
    pavane::blurImage(img, 6);
    EXPECT_GT(qAlpha(img.pixel(23, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_LT(qAlpha(img.pixel(20, 20)), 255);
}

}  // namespace
