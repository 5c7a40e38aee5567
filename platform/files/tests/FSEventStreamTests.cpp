#include "platform/files/FSEventStream.h"

#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/files/tests/FilesTestSupport.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <sys/inotify.h>

using namespace platform;
using namespace files_test;
namespace F = platform::FSEventFlag;

namespace {

class FSEventStreamTest : public ::testing::Test {
protected:
    void SetUp() override { root = makeDir(test::tempHome() + "/watched"); }

    std::unique_ptr<FSEventStream> startStream(std::vector<std::string> paths = {},
                                               FSEventStream::TestHooks hooks = {}) {
        auto s = FSEventStream::create(paths.empty() ? std::vector<std::string>{root} : paths, 0.0, collector.handler());
        EXPECT_TRUE(s);
        s->setDispatchQueue(DispatchQueue::make("lumbra-fsevents", QoS::utility));
        s->setTestHooks(std::move(hooks));
        EXPECT_TRUE(s->start());
        return s;
    }

    // Events of one inotify instance arrive in order: once the sentinel is reported, everything
    // done before it has been reported too (or never will be).
    void syncWith(const std::string& dir) {
        const std::string sentinel = dir + "/sentinel-" + std::to_string(++sentinels);
        writeText(sentinel);
        ASSERT_TRUE(collector.waitForFlags(sentinel, F::itemCreated)) << sentinel;
    }

    std::string root;
    EventCollector collector;
    int sentinels = 0;
};

TEST_F(FSEventStreamTest, NoStreamWithoutPaths) {
    EXPECT_EQ(FSEventStream::create({}, 0.0, [](const FSEventBatch&) {}), nullptr);
}

TEST_F(FSEventStreamTest, CreateWriteAttribDeleteAndKinds) {
    const std::string sub = makeDir(root + "/sub");
    auto stream = startStream();
    EXPECT_EQ(stream->watchedFolderCount(), 2u);

    const std::string file = writeText(sub + "/a.txt", "hello");
    ASSERT_TRUE(collector.waitForFlags(file, F::itemCreated | F::itemModified | F::itemIsFile));

    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(collector.waitForFlags(file, F::itemInodeMetaMod | F::itemModified));

    const std::string dir = root + "/newdir";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_TRUE(collector.waitForFlags(dir, F::itemCreated | F::itemIsDir));

    const std::string link = root + "/link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(link, F::itemCreated | F::itemIsSymlink));

    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(file, F::itemRemoved));
    ASSERT_EQ(::rmdir(dir.c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(dir, F::itemRemoved | F::itemIsDir));
    EXPECT_EQ(collector.flagsFor(link) & F::itemIsFile, 0u);
}

// A rename inside the watched area is two consecutive renamed events in one batch, old path first;
// a move across the boundary is one renamed event for the path inside.
TEST_F(FSEventStreamTest, RenamesInsideAndAcrossTheBoundary) {
    const std::string outside = makeDir(test::tempHome() + "/outside");
    const std::string sub = makeDir(root + "/sub");
    const std::string a = writeText(root + "/a.txt");
    const std::string leaving = writeText(sub + "/leaving.txt");
    const std::string arriving = writeText(outside + "/arriving.txt");
    auto stream = startStream();

    const std::string b = sub + "/b.txt";
    ASSERT_EQ(std::rename(a.c_str(), b.c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(b, F::itemRenamed));
    bool paired = false;
    for (const auto& batch : collector.batches())
        for (size_t i = 0; i + 1 < batch.size(); ++i)
            if (batch[i].path == a && batch[i + 1].path == b && (batch[i].flags & F::itemRenamed) &&
                (batch[i + 1].flags & F::itemRenamed) && batch[i].renameCookie != 0 &&
                batch[i].renameCookie == batch[i + 1].renameCookie)
                paired = true;
    EXPECT_TRUE(paired);

    ASSERT_EQ(std::rename(leaving.c_str(), (outside + "/left.txt").c_str()), 0);
    ASSERT_EQ(std::rename(arriving.c_str(), (root + "/arrived.txt").c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(root + "/arrived.txt", F::itemRenamed | F::itemIsFile));
    ASSERT_TRUE(collector.waitForFlags(leaving, F::itemRenamed | F::itemIsFile));
    syncWith(root);
    const auto events = collector.events();
    int renamedEvents = 0;
    for (const auto& e : events) {
        EXPECT_EQ(e.path.find(outside), std::string::npos) << e.path;
        if (e.flags & F::itemRenamed) ++renamedEvents;
        if (e.path == leaving || e.path == root + "/arrived.txt") {
            EXPECT_EQ(e.renameCookie, 0u);
        }
    }
    EXPECT_EQ(renamedEvents, 4);  // the pair, then one each for the moves out and in
}

TEST_F(FSEventStreamTest, RenamedFolderKeepsReportingUnderItsNewPath) {
    makeDir(root + "/old/deep");
    auto stream = startStream();
    ASSERT_EQ(std::rename((root + "/old").c_str(), (root + "/new").c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(root + "/new", F::itemRenamed | F::itemIsDir));
    const std::string file = writeText(root + "/new/deep/f.txt");
    ASSERT_TRUE(collector.waitForFlags(file, F::itemCreated));
    EXPECT_FALSE(collector.sawPath(root + "/old/deep/f.txt"));
}

// A folder renamed while the events of folders made in it wait unread: those events name the old
// path, gone by the time they are read. The folders are watched under the new name all the same,
// nested ones too, and what was made in them before they were watched is reported under it.
TEST_F(FSEventStreamTest, FoldersMadeInAFolderRenamedBeforeTheirEventsWereReadAreWatchedUnderItsNewName) {
    makeDir(root + "/Being written");
    FSEventStream::TestHooks hooks;
    hooks.holdReading = std::make_shared<std::atomic<bool>>(true);
    auto stream = startStream({}, hooks);
    makeDir(root + "/Being written/sub/deeper");
    writeText(root + "/Being written/sub/early.txt");
    writeText(root + "/Being written/sub/deeper/early.png");
    const std::string renamed = root + "/Written out";
    ASSERT_EQ(std::rename((root + "/Being written").c_str(), renamed.c_str()), 0);
    hooks.holdReading->store(false);
    ASSERT_TRUE(collector.waitForFlags(renamed, F::itemRenamed | F::itemIsDir));

    for (const auto* made : {"/sub/early.txt", "/sub/deeper/early.png"})
        EXPECT_TRUE(collector.waitForFlags(renamed + made, F::itemCreated | F::itemIsFile)) << made;
    for (const auto* later : {"/sub/later.txt", "/sub/deeper/later.png"}) {
        const std::string file = writeText(renamed + later);
        EXPECT_TRUE(collector.waitForFlags(file, F::itemCreated | F::itemIsFile)) << later;
    }
    EXPECT_EQ(stream->watchedFolderCount(), 4u);
}

// Quiet only once every event written has reached its handler: not while it waits unread in the
// kernel's queue, and from the moment it is quiet again the event has been handled. Tests settle a
// live run on it, which a busy machine may not have read yet.
TEST_F(FSEventStreamTest, QuietOnlyOnceEveryEventWrittenHasReachedItsHandler) {
    FSEventStream::TestHooks hooks;
    hooks.holdReading = std::make_shared<std::atomic<bool>>(true);
    auto stream = startStream({}, hooks);
    const std::string file = writeText(root + "/unread.txt");
    EXPECT_FALSE(FSEventStream::quietForTesting()) << "an event waits in the kernel's queue";
    hooks.holdReading->store(false);
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(10));
    bool quiet = false;
    while (!(quiet = FSEventStream::quietForTesting()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(quiet) << "never quiet again after the reader read the event";
    EXPECT_TRUE(collector.sawPath(file)) << "quiet before the event reached its handler";
}

// Files made in a new folder before its watch exists are found by scanning it once.
TEST_F(FSEventStreamTest, NewFolderWithFilesCreatedAtOnce) {
    auto stream = startStream();
    std::vector<std::string> expected;
    const std::string dir = root + "/burst";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (int i = 0; i < 30; ++i) expected.push_back(writeText(dir + "/f" + std::to_string(i) + ".txt"));
    makeDir(dir + "/inner/innermost");
    expected.push_back(writeText(dir + "/inner/innermost/deep.txt"));
    for (const auto& p : expected) ASSERT_TRUE(collector.waitForFlags(p, F::itemCreated)) << p;
    // The folders below got watches too.
    const std::string later = writeText(dir + "/inner/innermost/later.txt");
    ASSERT_TRUE(collector.waitForFlags(later, F::itemCreated));
}

TEST_F(FSEventStreamTest, HiddenFoldersAreReportedButNotDescended) {
    makeDir(root + "/.existing");
    auto stream = startStream();
    EXPECT_EQ(stream->watchedFolderCount(), 1u);
    const std::string hidden = root + "/.cache";
    ASSERT_EQ(::mkdir(hidden.c_str(), 0700), 0);
    ASSERT_TRUE(collector.waitForFlags(hidden, F::itemCreated | F::itemIsDir));
    writeText(hidden + "/inside.txt");
    writeText(root + "/.existing/inside.txt");
    syncWith(root);
    for (const auto& e : collector.events()) EXPECT_EQ(e.path.find("inside.txt"), std::string::npos) << e.path;
}

TEST_F(FSEventStreamTest, RootGivenAsALinkIsWatchedThroughIt) {
    const std::string link = test::tempHome() + "/link-to-watched";
    ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
    auto stream = startStream({link});
    EXPECT_EQ(stream->watchedFolderCount(), 1u);
    writeText(root + "/via-link.txt");
    ASSERT_TRUE(collector.waitForFlags(link + "/via-link.txt", F::itemCreated));
}

TEST_F(FSEventStreamTest, RemovedRootReportsRootChanged) {
    const std::string r = makeDir(test::tempHome() + "/doomed");
    auto stream = startStream({r});
    ASSERT_EQ(::rmdir(r.c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(r, F::rootChanged));
}

// A queue overflow (here: more events waiting than the hook's limit) reports must-scan-subdirs on
// every root, and the stream goes on, with watches for folders made meanwhile.
TEST_F(FSEventStreamTest, OverflowReportsMustScanSubDirsAndKeepsWatching) {
    const std::string second = makeDir(test::tempHome() + "/second");
    FSEventStream::TestHooks hooks;
    hooks.maxQueuedEvents = 10;
    hooks.holdReading = std::make_shared<std::atomic<bool>>(true);
    auto stream = startStream({root, second}, hooks);

    for (int i = 0; i < 40; ++i) writeText(root + "/f" + std::to_string(i));
    makeDir(root + "/made-during-overflow");
    hooks.holdReading->store(false);
    ASSERT_TRUE(collector.waitForFlags(root, F::mustScanSubDirs));
    ASSERT_TRUE(collector.waitForFlags(second, F::mustScanSubDirs));
    EXPECT_FALSE(collector.sawPath(root + "/f0"));  // dropped with the queue

    const std::string after = writeText(root + "/made-during-overflow/after.txt");
    ASSERT_TRUE(collector.waitForFlags(after, F::itemCreated));
}

// Out of watches: logged once with the limit and the folder, and what is watched still reports.
TEST_F(FSEventStreamTest, WatchExhaustionIsLoggedOnceAndTheStreamGoesOn) {
    makeDir(root + "/a");
    makeDir(root + "/b");
    makeDir(root + "/c");
    ScopedLogCapture capture;
    FSEventStream::TestHooks hooks;
    hooks.maxWatches = std::make_shared<std::atomic<size_t>>(2);
    auto stream = startStream({}, hooks);
    EXPECT_EQ(stream->watchedFolderCount(), 2u);

    const std::string file = writeText(root + "/top.txt");
    ASSERT_TRUE(collector.waitForFlags(file, F::itemCreated));
    makeDir(root + "/d");
    ASSERT_TRUE(collector.waitForFlags(root + "/d", F::itemCreated));
    syncWith(root);

    int logged = 0;
    for (const auto& m : capture.messages())
        if (m.find("max_user_watches = 2") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1);
}

size_t countOf(const std::vector<std::string>& messages, const std::string& text) {
    return size_t(std::count_if(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

// With the user's inotify instances taken by other programs the stream starts blind and tries
// again after 1 s, 2 s, 4 s (on the manual clock, counted from each failed try); once inotify
// opens it watches, and reports a must-scan on every root for what changed while it was blind.
// The blind state is logged once, and once more when it ends, not at every try.
TEST_F(FSEventStreamTest, WithoutAnInotifyInstanceTheStreamTriesAgainUntilItOpensAndAsksForARescan) {
    ScopedManualClock clock;
    ScopedLogCapture capture;
    const std::string second = makeDir(test::tempHome() + "/second");
    makeDir(root + "/sub");
    struct Tries {
        std::mutex mutex;
        std::vector<std::chrono::nanoseconds> at;  // on the manual clock
        int failuresLeft = 3;
    };
    auto tries = std::make_shared<Tries>();
    FSEventStream::setInotifyOpenerForTesting([tries](int flags) {
        std::lock_guard lock(tries->mutex);
        tries->at.push_back(Clock::current().uptime());
        if (tries->failuresLeft > 0) {
            --tries->failuresLeft;
            errno = EMFILE;
            return -1;
        }
        return ::inotify_init1(flags);
    });
    struct Restore {
        ~Restore() { FSEventStream::setInotifyOpenerForTesting({}); }
    } restore;
    const auto triesMade = [&] {
        std::lock_guard lock(tries->mutex);
        return tries->at.size();
    };

    const auto start = clock->uptime();
    auto stream = startStream({root, second});
    EXPECT_EQ(stream->watchedFolderCount(), 0u);
    const std::string whileBlind = writeText(root + "/sub/while-blind.txt");

    // Second by second: a try is waited for where one is due, and none may come in between.
    using std::chrono::seconds;
    const std::vector<int> dueAt{0, 1, 3, 7};
    for (int s = 1; s <= 7; ++s) {
        clock->advance(seconds(1));
        const auto due = size_t(std::count_if(dueAt.begin(), dueAt.end(), [s](int at) { return at <= s; }));
        if (std::find(dueAt.begin(), dueAt.end(), s) != dueAt.end())
            ASSERT_TRUE(waitUntil([&] { return triesMade() >= due; })) << "no try at " << s << " s";
        else
            EXPECT_FALSE(test::runMainFor([&] { return triesMade() > due; }, std::chrono::milliseconds(200)))
                << "a try at " << s << " s";
    }
    ASSERT_TRUE(collector.waitForFlags(root, F::mustScanSubDirs | F::userDropped));
    ASSERT_TRUE(collector.waitForFlags(second, F::mustScanSubDirs | F::userDropped));
    {
        std::lock_guard lock(tries->mutex);
        const std::vector<std::chrono::nanoseconds> want{start, start + seconds(1), start + seconds(3), start + seconds(7)};
        EXPECT_EQ(tries->at, want) << "tries at 0, 1, 3 and 7 s";
    }
    EXPECT_FALSE(collector.sawPath(whileBlind)) << "nothing was watched then";
    EXPECT_EQ(stream->watchedFolderCount(), 3u);

    // Live from now on, below the roots too.
    const std::string after = writeText(root + "/sub/after.txt");
    ASSERT_TRUE(collector.waitForFlags(after, F::itemCreated));
    const auto messages = capture.messages();
    EXPECT_EQ(countOf(messages, "cannot open inotify"), 1u);
    EXPECT_EQ(countOf(messages, "inotify opened"), 1u);
}

// Out of watches: the folders that found no room are tried again once there is room, each
// reported as a must-scan for what changed in it meanwhile, and folders made while there was no
// room are watched too. Logged when it begins and when it ends.
TEST_F(FSEventStreamTest, FoldersThatFoundNoWatchAreWatchedOnceThereIsRoom) {
    ScopedManualClock clock;
    ScopedLogCapture capture;
    makeDir(root + "/a");
    makeDir(root + "/b/deep");
    FSEventStream::TestHooks hooks;
    hooks.maxWatches = std::make_shared<std::atomic<size_t>>(2);  // the root and one folder
    auto stream = startStream({}, hooks);
    ASSERT_EQ(stream->watchedFolderCount(), 2u);
    // Which of a and b got the watch depends on the order the folder lists them in.
    const bool aWatched = [&] {
        const std::string probe = writeText(root + "/a/probe.txt");
        syncWith(root);
        return collector.sawPath(probe);
    }();
    const std::string missed = root + (aWatched ? "/b" : "/a");
    const std::string missedFile = writeText(missed + "/meanwhile.txt");
    makeDir(root + "/made-without-room");
    syncWith(root);  // its creation was read while there was no room

    hooks.maxWatches->store(100);
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(collector.waitForFlags(missed, F::mustScanSubDirs | F::userDropped));
    ASSERT_TRUE(collector.waitForFlags(root + "/made-without-room", F::mustScanSubDirs | F::userDropped));
    EXPECT_FALSE(collector.sawPath(missedFile));
    ASSERT_TRUE(waitUntil([&] { return stream->watchedFolderCount() == 5u; }))
        << stream->watchedFolderCount();

    for (const std::string& folder : {missed, root + "/made-without-room", root + "/b/deep"}) {
        const std::string file = writeText(folder + "/after.txt");
        EXPECT_TRUE(collector.waitForFlags(file, F::itemCreated)) << file;
    }
    const auto messages = capture.messages();
    EXPECT_EQ(countOf(messages, "out of inotify watches"), 1u);
    EXPECT_EQ(countOf(messages, "room for inotify watches again"), 1u);
}

TEST_F(FSEventStreamTest, NothingIsDeliveredAfterStop) {
    auto stream = startStream();
    const std::string file = writeText(root + "/one.txt");
    ASSERT_TRUE(collector.waitForFlags(file, F::itemCreated));
    stream->stop();
    const size_t before = collector.events().size();
    EXPECT_EQ(stream->watchedFolderCount(), 0u);
    writeText(root + "/two.txt");
    stream.reset();
    EXPECT_EQ(collector.events().size(), before);
}

// A handler that stops its own stream while another thread stops it too: neither waits for the
// other's lock. Looped, since the two must meet inside stop() to deadlock.
TEST_F(FSEventStreamTest, AHandlerStoppingItsStreamWhileAnotherThreadStopsItFinishes) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        FSEventStream* self = nullptr;
        std::promise<void> entered;
        std::atomic<bool> first{true};
        std::shared_future<void> otherStopping;
        std::promise<void> otherStarted;
        otherStopping = otherStarted.get_future().share();
        auto stream = FSEventStream::create({root}, 0.0, [&](const FSEventBatch&) {
            if (!first.exchange(false)) return;
            entered.set_value();
            otherStopping.wait();
            for (int i = 0; i < 2000; ++i) std::this_thread::yield();  // let the other thread go first
            self->stop();
        });
        self = stream.get();
        stream->setDispatchQueue(DispatchQueue::make("lumbra-fsevents", QoS::utility));
        ASSERT_TRUE(stream->start());
        auto enteredFuture = entered.get_future();
        writeText(root + "/file-" + std::to_string(round));
        ASSERT_EQ(enteredFuture.wait_for(test::scaled(std::chrono::seconds(10))), std::future_status::ready);
        auto other = std::async(std::launch::async, [&] {
            otherStarted.set_value();
            stream->stop();
        });
        if (other.wait_for(test::scaled(std::chrono::seconds(30))) != std::future_status::ready) {
            ADD_FAILURE() << "stop() deadlocked";
            std::abort();  // the two threads cannot be joined
        }
        stream.reset();
    }
}

// On a concurrent queue a stop() from another block of the same queue waits for the handler that
// is running on another worker, as it does from any other thread.
TEST_F(FSEventStreamTest, StopFromAnotherBlockOfAConcurrentQueueWaitsForTheRunningHandler) {
    auto queue = DispatchQueue::make("lumbra-fsevents-concurrent", QoS::utility, /*concurrent=*/true);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    std::atomic<bool> handlerDone{false};
    auto stream = FSEventStream::create({root}, 0.0, [&](const FSEventBatch&) {
        if (!first.exchange(false)) return;
        entered.set_value();
        released.wait();
        handlerDone = true;
    });
    stream->setDispatchQueue(queue);
    ASSERT_TRUE(stream->start());
    auto enteredFuture = entered.get_future();
    writeText(root + "/file");
    ASSERT_EQ(enteredFuture.wait_for(test::scaled(std::chrono::seconds(10))), std::future_status::ready);

    std::promise<bool> stopped;  // whether the handler had finished when stop() returned
    auto stoppedFuture = stopped.get_future();
    queue->async([&] {
        stream->stop();
        stopped.set_value(handlerDone.load());
    });
    // stop() must still be waiting while the handler runs (a bounded wait for something that
    // must not happen; no timer is involved).
    EXPECT_EQ(stoppedFuture.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(stoppedFuture.wait_for(test::scaled(std::chrono::seconds(10))), std::future_status::ready);
    EXPECT_TRUE(stoppedFuture.get());
}

// The inotify instances this process holds.
size_t inotifyInstances() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code rc;
        if (std::filesystem::read_symlink(e.path(), rc).string() == "anon_inode:inotify") ++n;
    }
    return n;
}

// Two streams over the same folders, started at once from two threads, share one set of watches,
// and each gets every change, in folders that were there and in folders made later; the one left
// when the other stops goes on with the watches, which go with the last of them.
TEST_F(FSEventStreamTest, StreamsOverTheSameFoldersShareOneSetOfWatches) {
    for (const char* d : {"/a", "/a/b", "/a/b/c", "/d"}) makeDir(root + d);
    const size_t before = inotifyInstances();
    EventCollector other;
    std::unique_ptr<FSEventStream> first, second;
    {
        auto startOn = [&](std::unique_ptr<FSEventStream>& out, EventCollector& into) {
            out = FSEventStream::create({root}, 0.0, into.handler());
            out->setDispatchQueue(DispatchQueue::make("lumbra-fsevents", QoS::utility));
            return out->start();
        };
        auto a = std::async(std::launch::async, [&] { return startOn(first, collector); });
        auto b = std::async(std::launch::async, [&] { return startOn(second, other); });
        ASSERT_TRUE(a.get());
        ASSERT_TRUE(b.get());
    }
    EXPECT_EQ(inotifyInstances(), before + 1);
    EXPECT_EQ(first->watchedFolderCount(), 5u);
    EXPECT_EQ(second->watchedFolderCount(), 5u);

    const std::string deep = writeText(root + "/a/b/c/deep.txt");
    makeDir(root + "/d/new");
    const std::string inNew = writeText(root + "/d/new/inside.txt");
    for (const auto* c : {&collector, &other}) {
        EXPECT_TRUE(c->waitForFlags(deep, F::itemCreated));
        EXPECT_TRUE(c->waitForFlags(inNew, F::itemCreated));
    }

    first->stop();
    EXPECT_EQ(first->watchedFolderCount(), 0u);
    makeDir(root + "/after");
    const std::string later = writeText(root + "/after/later.txt");
    EXPECT_TRUE(other.waitForFlags(later, F::itemCreated));
    EXPECT_FALSE(collector.sawPath(later));
    EXPECT_EQ(inotifyInstances(), before + 1);

    second->stop();
    EXPECT_EQ(inotifyInstances(), before);
}

// A stream that lost its folder holds no watches over the folder made again under that name: a
// stream started then watches it afresh instead of joining the one that lost it.
TEST_F(FSEventStreamTest, AStreamOverAFolderMadeAgainWatchesItAfresh) {
    const std::string r = makeDir(test::tempHome() + "/again");
    auto stream = startStream({r});
    ASSERT_EQ(::rmdir(r.c_str()), 0);
    ASSERT_TRUE(collector.waitForFlags(r, F::rootChanged));

    makeDir(r);
    EventCollector later;
    auto fresh = FSEventStream::create({r}, 0.0, later.handler());
    ASSERT_TRUE(fresh->start());
    EXPECT_EQ(fresh->watchedFolderCount(), 1u);
    const std::string file = writeText(r + "/file.txt");
    EXPECT_TRUE(later.waitForFlags(file, F::itemCreated));
}

}  // namespace
