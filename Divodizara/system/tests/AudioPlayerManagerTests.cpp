#include "Divodizara/system/AudioPlayerManager.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"
#include "platform/core/Logger.h"
#include "platform/ui/AudioPlayer.h"
#include "platform/ui/MediaPlayback.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using divodizara::AudioPlayerManager;
using platform::AudioPlayer;
using platform::URL;

namespace {

// A mono 16-bit PCM WAV file of silence lasting `seconds` at 8 kHz.
std::string wav(const std::string& relative, double seconds) {
    const std::uint32_t rate = 8000, samples = std::uint32_t(seconds * rate), dataSize = samples * 2;
    std::string out;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](std::uint16_t v) { out.push_back(char(v & 0xff)); out.push_back(char(v >> 8)); };
    out += "RIFF"; u32(36 + dataSize); out += "WAVE";
    out += "fmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    out += "data"; u32(dataSize); out.append(dataSize, '\0');
    return platform::test::writeFile(relative, out);
}

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path, false); }

// An Ogg Vorbis file (the sound theme's format) of `seconds` of a tone, encoded by GStreamer's
// command-line tool; empty when the tool or its elements are missing.
std::string oggTone(const std::string& relative, double seconds) {
    const std::string path = platform::test::tempHome() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const QString tool = QStandardPaths::findExecutable("gst-launch-1.0");
    if (tool.isEmpty()) return {};
    QProcess encode;
    encode.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    encode.start(tool, {"-q", "audiotestsrc", "num-buffers=" + QString::number(int(seconds * 10)), "samplesperbuffer=4410",
                        "!", "audio/x-raw,rate=44100,channels=2", "!", "vorbisenc", "!", "oggmux", "!", "filesink",
                        "location=" + QString::fromStdString(path)});
    if (!encode.waitForFinished(60000) || encode.exitStatus() != QProcess::NormalExit || encode.exitCode() != 0) return {};
    return std::filesystem::file_size(path) > 0 ? path : std::string();
}

// QSoundEffect decodes its sample on a loader thread; destroying the effect while that load is still
// running leaks the sample inside Qt. Waits (bounded) for the load to end, which is an I/O event,
// not a timer.
void waitForSampleLoad(const AudioPlayer& player) {
    const QSoundEffect* effect = player.soundEffect();
    if (!effect) return;
    platform::test::runMainUntil([effect] {
        const auto status = effect->status();
        return status == QSoundEffect::Ready || status == QSoundEffect::Error;
    });
}

// The player tests run twice: as usual, each in a process of its own, and once more all in one
// process with an empty GStreamer plugin registry and LUMBRA_TEST_EXPECT_NO_PLAYBACK set, where the
// media back end can play nothing. There the tests that need a player are skipped and the refusal
// test must take its path.
bool expectNoPlayback() { return std::getenv("LUMBRA_TEST_EXPECT_NO_PLAYBACK") != nullptr; }

#define REQUIRE_PLAYBACK()                                                                     \
    do {                                                                                       \
        if (auto reason = platform::MediaPlayback::unavailableReason()) GTEST_SKIP() << *reason; \
    } while (0)

TEST(SysAudio, PlayersAreRefusedOrChosenByContent) {
    const std::string shortWav = wav("s/short.wav", 0.2);
    const std::string longWav = wav("s/long.wav", 6.0);
    const std::string text = platform::test::writeFile("s/notes.wav", "just some text\n");
    const std::string home = platform::test::tempHome();

    // The file's own faults come first, whether or not anything can play.
    struct Refused {
        std::string path;
        int code;
    };
    for (const Refused& r : {Refused{text, platform::CocoaError::fileReadCorruptFile},
                             Refused{home + "/s/none.wav", platform::CocoaError::fileReadNoSuchFile},
                             Refused{home + "/s", platform::CocoaError::fileReadNoPermission}}) {
        auto made = AudioPlayer::make(fileURL(r.path));
        ASSERT_TRUE(made.isFailure()) << r.path;
        EXPECT_EQ(made.error().code(), r.code) << r.path;
    }

    REQUIRE_PLAYBACK();
    auto shortPlayer = AudioPlayer::make(fileURL(shortWav));
    ASSERT_TRUE(shortPlayer.isSuccess());
    EXPECT_EQ(shortPlayer.value()->engine(), AudioPlayer::Engine::soundEffect);
    auto longPlayer = AudioPlayer::make(fileURL(longWav));
    ASSERT_TRUE(longPlayer.isSuccess());
    EXPECT_EQ(longPlayer.value()->engine(), AudioPlayer::Engine::mediaPlayer);
}

// Without GStreamer's elements nothing may reach the media back end (whose player would crash in
// its constructor): every player is refused with the reason, which names the package and is logged
// once, and the manager keeps nothing and reports nothing but the bell.
TEST(SysAudio, WithoutTheBackEndsElementsEveryPlayerIsRefused) {
    platform::ScopedLogCapture log;
    const auto& reason = platform::MediaPlayback::unavailableReason();
    if (!expectNoPlayback() && !reason)
        GTEST_SKIP() << "media playback is available here; the run with an empty plugin registry takes this path";
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find("(install gstreamer1.0-plugins-base)"), std::string::npos) << *reason;

    for (const URL& sound : {fileURL(wav("n/short.wav", 0.2)), fileURL(wav("n/long.wav", 6.0))}) {
        auto made = AudioPlayer::make(sound);
        ASSERT_TRUE(made.isFailure()) << sound.path();
        EXPECT_TRUE(made.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::featureUnsupported));
        EXPECT_EQ(made.error().localizedDescription(), "Media playback unavailable: " + *reason);
    }
    AudioPlayerManager manager;
    testing::internal::CaptureStdout();
    manager.playSound(fileURL(wav("n/ding.wav", 0.5)), 1.0f, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(manager.players().empty());
    EXPECT_FALSE(manager.isPlaying());

    const auto messages = log.messages();
    const auto logged = std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.find("Media playback unavailable: " + *reason) != std::string::npos;
    });
    // Logged by the process's first question: here when this test runs alone, else by an earlier
    // test of the same process; never again for the requests above.
    EXPECT_LE(logged, 1) << testing::PrintToString(messages);
}

TEST(SysAudio, PlayingKeepsAPlayerSetUpAsAsked) {
    REQUIRE_PLAYBACK();
    AudioPlayerManager manager;
    const URL sound = fileURL(wav("p/ding.wav", 0.5));
    manager.playSound(sound, 0.25f, true);
    ASSERT_EQ(manager.players().size(), 1u);
    const auto& player = *manager.players().front();
    EXPECT_EQ(player.url(), sound);
    EXPECT_FLOAT_EQ(player.volume(), 0.25f);
    EXPECT_EQ(player.numberOfLoops(), -1);
    ASSERT_NE(player.soundEffect(), nullptr);
    EXPECT_EQ(player.soundEffect()->loopCount(), int(QSoundEffect::Infinite));
    EXPECT_EQ(player.soundEffect()->source().toLocalFile().toStdString(), sound.path());
    // Playback itself needs an audio device, which test machines lack; only the state is checked.
    waitForSampleLoad(player);
    manager.stopPlayingAll();
    EXPECT_TRUE(manager.players().empty());
    EXPECT_FALSE(manager.isPlaying());
}

TEST(SysAudio, FinishedPlayersLeaveAtTheNextSound) {
    REQUIRE_PLAYBACK();
    AudioPlayerManager manager;
    const URL sound = fileURL(wav("f/ding.wav", 0.5));
    manager.playSound(sound, 1.0f, false);
    ASSERT_EQ(manager.players().size(), 1u);
    EXPECT_EQ(manager.players().front()->numberOfLoops(), 0);
    waitForSampleLoad(*manager.players().front());
    manager.players().front()->stop();  // as if it had played to its end
    EXPECT_FALSE(manager.isPlaying());
    EXPECT_EQ(manager.players().size(), 1u);  // still kept until the next sound

    // A file that cannot be played: reported on standard output, finished players still dropped.
    testing::internal::CaptureStdout();
    manager.playSound(fileURL(platform::test::writeFile("f/readme.txt", "hello")), 1.0f, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "The file \u201creadme.txt\u201d couldn\u2019t be opened because it isn\u2019t in the correct format.\n");
    EXPECT_TRUE(manager.players().empty());
}

// A player let go while its sound still plays, as the trash sound's is when two items are binned
// within its length. The back end's streaming threads read the file's pages until the player ends
// them; nothing they read may be freed under them (a use-after-free for AddressSanitizer, a race for
// ThreadSanitizer). Each player goes at another point of its sound: as soon as it plays, and further
// in; the next one is playing by then.
TEST(SysAudio, APlayerLetGoWhileItPlaysEndsItsStreamBeforeItsBuffers) {
    REQUIRE_PLAYBACK();
    const std::string sound = oggTone("g/tone.oga", 10.0);
    ASSERT_FALSE(sound.empty()) << "gst-launch-1.0 could not encode an Ogg Vorbis file";

    std::unique_ptr<AudioPlayer> playing;
    for (const qint64 letGoAtMs : {0, 0, 50, 150, 400, 800}) {
        auto made = AudioPlayer::make(fileURL(sound));
        ASSERT_TRUE(made.isSuccess()) << made.error().localizedDescription();
        ASSERT_EQ(made.value()->engine(), AudioPlayer::Engine::mediaPlayer);
        made.value()->play();
        const QMediaPlayer* media = made.value()->mediaPlayer();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return media->position() > letGoAtMs; }))
            << "at " << letGoAtMs << " ms: " << media->errorString().toStdString();
        EXPECT_TRUE(made.value()->isPlaying());
        if (playing) {
            EXPECT_TRUE(playing->isPlaying());
        }
        playing = std::move(made.value());
    }
    playing.reset();
}

TEST(SysAudio, ResourceSoundsComeFromTheBundle) {
    REQUIRE_PLAYBACK();
    const std::string resources = platform::test::tempHome() + "/res";
    wav("res/pop.wav", 0.1);
    const char* old = std::getenv("LUMBRA_RESOURCES");
    const std::string saved = old ? old : "";
    ::setenv("LUMBRA_RESOURCES", resources.c_str(), 1);

    AudioPlayerManager manager;
    testing::internal::CaptureStdout();
    manager.playSound("nothing", "wav", 1.0f, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(manager.players().empty());
    manager.playSound("pop", "wav", 1.0f, false);
    ASSERT_EQ(manager.players().size(), 1u);
    EXPECT_EQ(manager.players().front()->url().path(), resources + "/pop.wav");
    waitForSampleLoad(*manager.players().front());
    manager.stopPlayingAll();

    if (old)
        ::setenv("LUMBRA_RESOURCES", saved.c_str(), 1);
    else
        ::unsetenv("LUMBRA_RESOURCES");
}

}  // namespace
