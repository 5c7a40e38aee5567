#include "platform/ui/MediaPlayback.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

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

}  // namespace
}  // namespace platform
