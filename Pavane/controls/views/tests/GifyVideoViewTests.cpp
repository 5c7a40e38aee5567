#include "Pavane/controls/views/GifyVideoView.h"

#include "platform/ui/LoopingVideoView.h"
#include "platform/ui/MediaPlayback.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// A clip whose name is no valid UTF-8 (a byte Qt's text would replace) is given to the player as a
// name that opens that very file, not as the replaced text, which names nothing.
TEST(PavaneGifyVideoTest, TheLoopingViewPlaysAClipWhoseNameIsNoUtf8) {
    if (!platform::MediaPlayback::isAvailable()) GTEST_SKIP() << "media playback is not available in this process";
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const auto makeClip = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return false;
        const bool written = ::write(fd, std::string(64, '\0').data(), 64) == 64;
        ::close(fd);
        return written;
    };
    // The file the player's source opens, by device and inode.
    const auto sourceIsFile = [](const QUrl& source, const std::string& path) {
        struct stat given {}, file {};
        return source.isLocalFile() && ::stat(QFile::encodeName(source.toLocalFile()).constData(), &given) == 0 &&
               ::stat(path.c_str(), &file) == 0 && given.st_dev == file.st_dev && given.st_ino == file.st_ino;
    };
    const std::string first = folder + "/clip-\xff\xfe.mp4", second = folder + "/second-\xff.mp4";
    // QTemporaryDir removes by text, which does not name these files.
    struct Remove {
        std::vector<std::string> paths;
        ~Remove() {
            for (const std::string& path : paths) ::unlink(path.c_str());
        }
    } remove{{first, second}};
    ASSERT_TRUE(makeClip(first));
    ASSERT_TRUE(makeClip(second));

    platform::LoopingVideoView view;
    ASSERT_TRUE(view.setSource(first));
    ASSERT_NE(view.player(), nullptr);
    EXPECT_TRUE(sourceIsFile(view.player()->source(), first)) << view.player()->source().toString().toStdString();
    // The next clip replaces it: the player is given a name of its own, not the first one's again.
    ASSERT_TRUE(view.setSource(second));
    EXPECT_TRUE(sourceIsFile(view.player()->source(), second)) << view.player()->source().toString().toStdString();
}

}  // namespace
