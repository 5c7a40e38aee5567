// The end of a process: once the worker pools are closed, no queued block starts, a running one is
// waited for (within the bound), and sync runs on the caller. Closing is for good, so each case
// runs in a child process of its own.

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace platform;

namespace {

// Prints the first broken promise and ends the child with 1; else 0.
[[noreturn]] void closeWhileABlockRunsAndOthersWait() {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::_Exit(1);
    };
    DispatchSemaphore started(0);
    DispatchSemaphore release(0);
    std::atomic<bool> firstReturned{false};
    std::atomic<bool> queuedRan{false};
    std::atomic<bool> laterRan{false};

    // A serial queue: its first block runs, the second waits behind it in the same drain.
    auto serial = DispatchQueue::make("test.closing", QoS::utility);
    serial->async([&] {
        started.signal();
        release.wait();
        firstReturned = true;
    });
    serial->async([&] { queuedRan = true; });
    started.wait();

    if (closeWorkerPoolsForExit(std::chrono::milliseconds(0))) fail("close reported quiet while a block ran");
    DispatchQueue::global()->async([&] { laterRan = true; });
    release.signal();
    if (!closeWorkerPoolsForExit(test::scaled(std::chrono::seconds(30)))) fail("the running block was not waited for");
    if (!firstReturned) fail("close returned before the running block did");
    if (queuedRan) fail("a block queued behind the running one started after the close");
    if (laterRan) fail("a block submitted after the close ran");

    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    serial->sync([&] { ranOn = std::this_thread::get_id(); });
    if (ranOn != caller) fail("sync after the close did not run on the caller");
    std::_Exit(0);
}

TEST(CloseWorkerPoolsForExit, NothingQueuedStartsTheRunningBlockIsWaitedForAndSyncRunsOnTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closeWhileABlockRunsAndOthersWait(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
