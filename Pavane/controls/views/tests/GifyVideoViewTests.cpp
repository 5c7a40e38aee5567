#include "Pavane/controls/views/GifyVideoView.h"

#include "platform/ui/LoopingVideoView.h"
#include "platform/ui/MediaPlayback.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the main bundle's resources at a folder for one test.
struct ScopedResources {
    QByteArray before = qgetenv("LUMBRA_RESOURCES");
    explicit ScopedResources(const QString& folder) { qputenv("LUMBRA_RESOURCES", folder.toLocal8Bit()); }
    ~ScopedResources() {
        if (before.isEmpty()) qunsetenv("LUMBRA_RESOURCES");
        else qputenv("LUMBRA_RESOURCES", before);
    }
};

TEST(PavaneGifyVideoTest, MissingOrClimbingNamesShowTheMessageAndMakeNoPlayer) {
    QTemporaryDir dir;
    QFile outside(dir.filePath("secret.mp4"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("not a video");
    outside.close();
    QDir(dir.path()).mkdir("res");
    QDir(dir.path()).mkdir("res/folder.mp4");
    QDir(dir.path()).mkdir("res/en.lproj");  // a language folder without a table: keys stay keys
    ScopedResources resources(dir.filePath("res"));
    for (const QString& name : {QString("absent"), QString("../secret"), QString("a/b"), QString("folder")}) {
        pavane::GifyVideoView view(name, "mp4");
        EXPECT_EQ(view.videoView(), nullptr) << name.toStdString();
        ASSERT_NE(view.messageLabel(), nullptr);
        EXPECT_EQ(view.messageLabel()->text(), "Can't open video resource \"" + name + "\"");
        EXPECT_EQ(view.messageLabel()->textFormat(), Qt::PlainText);
    }
}

TEST(PavaneGifyVideoTest, ABundleVideoLoopsItsOwnPlayerWithoutSound) {
    QTemporaryDir dir;
    QFile clip(dir.filePath("clip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(64, '\0'));
    clip.close();
    ScopedResources resources(dir.path());
    pavane::GifyVideoView view("clip", "mp4");
    if (!platform::MediaPlayback::isAvailable()) {
        // Playback refused in this process: the message, not a crash.
        EXPECT_EQ(view.videoView(), nullptr);
        EXPECT_NE(view.messageLabel(), nullptr);
        return;
    }
    ASSERT_NE(view.videoView(), nullptr);
    QMediaPlayer* player = view.videoView()->player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->loops(), QMediaPlayer::Infinite) << "each view restarts its own clip";
    EXPECT_EQ(player->audioOutput(), nullptr) << "muted: no audio output at all";
}

TEST(PavaneGifyVideoTest, TheLoopingViewRefusesWhatIsNotARegularFile) {
    QTemporaryDir dir;
    platform::LoopingVideoView view;
    EXPECT_FALSE(view.setSource(dir.path().toStdString()));
    EXPECT_FALSE(view.setSource(dir.filePath("nothing.mp4").toStdString()));
    EXPECT_EQ(view.player(), nullptr);
}

}  // namespace
