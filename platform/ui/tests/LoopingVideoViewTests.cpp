#include "platform/ui/LoopingVideoView.h"

#include "platform/testsupport/IconTestSupport.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace platform {
namespace {

// The release notes' play/pause button took the style's standard icons, which come from the
// desktop's icon theme and are read on the main thread: a FIFO standing as the theme's
// media-playback-start held the application as the button was painted. It draws the symbol
// font's play and pause.
TEST(LoopingVideoViewTests, ThePlayButtonNeverReadsTheIconTheme) {
    const test::TestIconTheme theme;
    std::vector<std::string> fifos;
    for (const char* name : {"media-playback-start", "media-playback-pause"}) {
        fifos.push_back(theme.file("128x128/apps", name));
        test::makeBadFile(fifos.back(), test::BadFile::fifo);
    }
    test::FifoWatchdog watchdog(fifos);
    LoopingVideoView view;
    view.resize(320, 180);
    view.setShowsInlineControls(true);
    ASSERT_TRUE(view.controlsBar());
    auto* button = view.controlsBar()->findChild<QToolButton*>();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->icon().name().isEmpty()) << "the theme's " << button->icon().name().toStdString();
    button->grab();
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "the play button read an icon of the theme: " << watchdog.blockedOn();
}

}  // namespace
}  // namespace platform
