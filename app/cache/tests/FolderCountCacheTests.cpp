// Folder item counts: what counts, which folders a fresh count is refused for, unreadable folders,
// and the checked request that lists once.

#include "app/cache/FolderCountCache.h"

#include "platform/core/FileOps.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using lumbra::FolderCountCache;
using platform::URL;

URL folderURL(const std::string& path) { return URL::fileURLWithPath(path, true); }

// The queue is serial, so an empty synchronous job returns only after the jobs queued before it.
// Announcements need drainMainQueue as well.
void waitForQueue(FolderCountCache& cache) { cache.queue()->sync([] {}); }

}  // namespace

TEST(FolderCounts, CountsVisibleChildrenOnceAndKeepsNoEntryForUnreadable) {
    // An instance of its own starts empty, whatever other tests put into shared().
    FolderCountCache cache;
    const std::string home = platform::test::tempHome();
    // Three of these count: a.txt, b.txt and sub. The file inside sub is not a direct child, and
    // .hidden starts with a dot.
    for (const char* name : {"f/a.txt", "f/b.txt", "f/sub/c.txt", "f/.hidden"}) platform::test::writeFile(name, "x");
    const URL folder = folderURL(home + "/f");
    std::vector<std::string> announced;
    auto token = cache.stored.sink([&](const std::string& path) { announced.push_back(path); });
    cache.requestIfMissing(folder);
    // Whether this call already finds the count or its job does, one count is stored and one path
    // announced.
    cache.requestIfMissing(folder);
    waitForQueue(cache);
    EXPECT_EQ(cache.count(folder), 3);
    platform::test::drainMainQueue();
    EXPECT_EQ(announced.size(), 1u) << "the second checked job found the count and stopped";

    EXPECT_EQ(cache.count(folderURL(home + "/gone")), std::nullopt);
    cache.requestIfMissing(folderURL(home + "/gone"));
    // A regular file cannot be listed as a folder, so it gets no entry either.
    cache.requestIfMissing(URL::fileURLWithPath(home + "/f/a.txt", false));
    waitForQueue(cache);
    EXPECT_EQ(cache.count(folderURL(home + "/gone")), std::nullopt);
    EXPECT_EQ(cache.count(URL::fileURLWithPath(home + "/f/a.txt", false)), std::nullopt);

    cache.removeAll();
    EXPECT_EQ(cache.count(folder), std::nullopt);
}

TEST(FolderCounts, FreshCountsOnlyForHomeAndVolumesJudgedThroughLinks) {
    FolderCountCache cache;
    const std::string home = platform::test::tempHome();
    platform::test::writeFile("in/a", "x");
    ASSERT_EQ(::symlink((home + "/in").c_str(), (home + "/link-in").c_str()), 0);
    // Lies in the home by its own path but resolves to /usr/share, so a fresh count is refused
    // just as for /usr/share itself.
    ASSERT_EQ(::symlink("/usr/share", (home + "/link-out").c_str()), 0);
    cache.request(folderURL(home + "/link-in"));
    cache.request(folderURL(home + "/link-out"));
    cache.request(folderURL("/usr/share"));
    waitForQueue(cache);
    EXPECT_EQ(cache.count(folderURL(home + "/link-in")), 1) << "kept under the link's own path";
    EXPECT_EQ(cache.count(folderURL(home + "/link-out")), std::nullopt);
    EXPECT_EQ(cache.count(folderURL("/usr/share")), std::nullopt);
    // A checked request has no rule about homes or volumes, so the folder refused above is counted
    // now.
    cache.requestIfMissing(folderURL("/usr/share"));
    waitForQueue(cache);
    EXPECT_TRUE(cache.count(folderURL("/usr/share")));

    // A fresh count replaces the held one.
    cache.store(99, folderURL(home + "/in"));
    // The folder holds only "a", so the made-up 99 gives way to 1.
    cache.request(folderURL(home + "/in"));
    waitForQueue(cache);
    EXPECT_EQ(cache.count(folderURL(home + "/in")), 1);
}

// A watched folder outside the homes and drives: its tile's count follows a change once asked for.
TEST(FolderCounts, AHeldCountElsewhereIsRefreshed) {
    FolderCountCache cache;
    const std::string home = platform::test::tempHome();
    // A sibling of the home, not a folder in it, although its path begins with the same
    // characters. It is therefore removed by hand at the end.
    const std::string elsewhere = home + "-elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere + "/a") << "x";
    const URL folder = folderURL(elsewhere);
    cache.requestIfMissing(folder);
    waitForQueue(cache);
    ASSERT_EQ(cache.count(folder), 1);
    std::ofstream(elsewhere + "/b") << "x";
    // Accepted only because the count of 1 is held; the new listing finds a and b.
    cache.request(folder);  // as after a drop into it
    waitForQueue(cache);
    EXPECT_EQ(cache.count(folder), 2);
    std::filesystem::remove_all(elsewhere);
}
