// Start-up work run on threads of its own while Qt starts: the main thread's own call, made before
// the thread is done, gets the same service made from the same settings, and what was made on the
// thread works on the main thread.

#include "app/shell/StartupPrefetch.h"

#include "app/noise/PackMemoryStore.h"
#include "app/shell/DockIconController.h"

#include "platform/testsupport/TempHome.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumbra {
namespace {

constexpr const char* kPack = "/home/u/Downloads/Photos";
constexpr const char* kHiddenChild = "/home/u/Downloads/Photos/a.jpg";

// Runs in a process of its own, which makes the pack memory for the first time: the settings thread
// makes it while the main thread asks for it at once. Ends the process with 0 when the main thread
// got the stored packs, without the exit handlers (the store's exit flush would write into the
// child's home after it is removed here).
[[noreturn]] void usePackMemoryWhileTheSettingsThreadMakesIt() {
    bool ok = false;
    {
        StartupPrefetch settings(StartupPrefetch::Work::settings);
        PackMemoryStore& memory = PackMemoryStore::shared();
        ok = memory.isPack(kPack) && memory.isRememberedHiddenChild(kHiddenChild) && &memory == &PackMemoryStore::shared();
    }
    std::error_code ec;
    std::filesystem::remove_all(platform::test::tempHome(), ec);
    std::_Exit(ok ? 0 : 1);
}

TEST(StartupPrefetchTests, PackMemoryUsedBeforeTheSettingsThreadIsDoneHoldsTheStoredPacks) {
    // A fresh process runs only this test, so no earlier test has made the pack memory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::test::writeFile(".config/com.qendro.Lumbra/defaults.json",
                              std::string("{\n  \"packMemory_packs_v1\": [\"") + kPack +
                                  "\"],\n  \"packMemory_hiddenChildren_v1\": {\"" + kPack + "\": [\"" + kHiddenChild +
                                  "\"]}\n}\n");
    EXPECT_EXIT(usePackMemoryWhileTheSettingsThreadMakesIt(), ::testing::ExitedWithCode(0), "");
}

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
