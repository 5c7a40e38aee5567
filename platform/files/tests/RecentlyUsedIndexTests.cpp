// The desktop's recently-used records are other programs' files: a FIFO, a link to /dev/zero or a
// file of hundreds of megabytes where a list or an entry should be is passed over at once, and the
// records beside it still count.

#include "platform/files/RecentlyUsedIndex.h"

#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::RecentlyUsedIndex;
using platform::test::BadFile;

TEST(RecentlyUsedIndexTest, ListsThatAreNoRegularFilesArePassedOverWithoutWaiting) {
    const std::string data = std::string(std::getenv("XDG_DATA_HOME"));
    for (BadFile xbelKind : {BadFile::fifo, BadFile::devZero, BadFile::huge}) {
        SCOPED_TRACE(std::string("recently-used.xbel is ") + platform::test::nameOf(xbelKind));
        // A home of its own for each kind: the index reads a list again when its place changes.
        const std::string home = data + "/case-" + std::to_string(static_cast<int>(xbelKind));
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        std::vector<std::string> fifos;
        platform::test::makeBadFile(home + "/recently-used.xbel", xbelKind);
        if (xbelKind == BadFile::fifo) fifos.push_back(home + "/recently-used.xbel");
        const std::string opened = platform::test::writeFile(home + "/opened.txt", "x");
        platform::test::writeFile(home + "/RecentDocuments/opened.txt.desktop",
                                  "[Desktop Entry]\nType=Link\nURL[$e]=file://" + opened + "\n");
        for (BadFile bad : {BadFile::fifo, BadFile::devZero, BadFile::huge}) {
            const std::string entry = home + "/RecentDocuments/bad-" + std::to_string(static_cast<int>(bad)) + ".desktop";
            platform::test::makeBadFile(entry, bad);
            if (bad == BadFile::fifo) fifos.push_back(entry);
        }
        platform::test::FifoWatchdog watchdog(fifos);
        auto lastUsed = std::make_shared<std::optional<platform::Date>>();
        ASSERT_TRUE(platform::test::endsWithin([lastUsed, opened] {
            RecentlyUsedIndex::shared().refreshIfChanged();
            *lastUsed = RecentlyUsedIndex::shared().lastUsed(opened);
        })) << "the index read a device without end";
        watchdog.stop();
        EXPECT_FALSE(watchdog.hung()) << watchdog.blockedOn();
        EXPECT_TRUE(*lastUsed) << "the entry beside the bad ones counts";
    }
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
}
