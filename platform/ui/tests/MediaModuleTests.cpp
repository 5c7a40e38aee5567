#include "platform/ui/AudioPlayer.h"
#include "platform/ui/MediaPlayback.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {
namespace {

// Whether a library whose file name starts with `prefix` is mapped into this process.
bool mediaModuleTestsMapped(const std::string& prefix) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + prefix) != std::string::npos) return true;
    return false;
}

// The players and PDF pages come with the first use, not with the ui library: a program linking it
// starts without Qt Multimedia, GStreamer and Poppler. In a fresh process (a threadsafe death test
// runs the test binary again), so nothing an earlier test did has loaded them already.
TEST(MediaModule, LoadsWithTheFirstUseNotWithTheLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const char* library : {"libQt6Multimedia", "libgstreamer-1.0", "libpoppler", "libplatform_ui_media"})
                if (mediaModuleTestsMapped(library)) {
                    std::fprintf(stderr, "%s mapped at start\n", library);
                    std::_Exit(1);
                }
            (void)MediaPlayback::unavailableReason();
            for (const char* library : {"libplatform_ui_media", "libQt6Multimedia", "libpoppler-qt6"})
                if (!mediaModuleTestsMapped(library)) {
                    std::fprintf(stderr, "%s not mapped after the first use\n", library);
                    std::_Exit(2);
                }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every path below `folder`, folders included, relative to it and sorted.
std::vector<std::string> mediaModuleTestsTree(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        paths.push_back(std::filesystem::relative(entry.path(), folder, ec).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Six seconds of silence, too long for a short sound, so it plays through a media player as the
// sound theme's files do: a mono 16-bit PCM WAV file at 8 kHz.
std::string mediaModuleTestsSilence(const std::string& relative) {
    const std::uint32_t rate = 8000, dataSize = rate * 6 * 2;
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char(v >> 8));
    };
    out += "RIFF";
    u32(36 + dataSize);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(dataSize);
    out.append(dataSize, '\0');
    return test::writeFile(relative, out);
}

// A player's back end keeps what belongs to the process out of the test's home: GStreamer's plugin
// registry and the audio server's runtime folder. A sound still starting as its test ends (a sound
// plays on after the call that started it) made that folder, and the removed home above it, after
// the test, which left the home behind. In a fresh process, so GStreamer starts there and the
// player connects to the audio server as it is made.
TEST(MediaModule, APlayerWritesNothingIntoTheTestsHome) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = test::tempHome();
    const std::string sound = mediaModuleTestsSilence("sounds/silence.wav");
    const std::vector<std::string> before = mediaModuleTestsTree(home);
    EXPECT_EXIT(
        {
            auto player = AudioPlayer::make(URL::fileURLWithPath(sound, false));
            if (!player) std::_Exit(MediaPlayback::isAvailable() ? 1 : 0);  // without GStreamer, nothing to start
            if (player.value()->engine() != AudioPlayer::Engine::mediaPlayer) std::_Exit(2);
            player.value()->play();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(mediaModuleTestsTree(home), before);
}

}  // namespace
}  // namespace platform
