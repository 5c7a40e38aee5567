// The end of a process: once the worker pools are closed, no queued block starts, a running one is
// waited for (within the bound), work that cannot stop is left to end alone, and sync runs on the
// caller. Closing is for good, so each case runs in a child process of its own.

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// Work that cannot stop at a check (a library's first load; here a wait on a latch that only the
// end of the case releases) runs through runUntilExit from a block: the close does not wait for it
// (the block stops waiting at the exit and its worker ends), and neither does the teardown; the
// wait before the process's static objects go does, until the work has ended and its thread is
// joined.
[[noreturn]] void closeWhileWorkThatCannotStopRuns() {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::_Exit(1);
    };
    // Before the exit the caller waits for the work's end.
    auto value = std::make_shared<std::atomic<int>>(0);
    if (!runUntilExit([value] { *value = 1; }) || *value != 1) fail("work that ended was not waited for");

    auto latch = std::make_shared<DispatchSemaphore>(0);
    auto started = std::make_shared<DispatchSemaphore>(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto workThread = std::make_shared<std::atomic<pid_t>>(0);
    auto waited = std::make_shared<std::atomic<int>>(-1);  // what runUntilExit told the block
    DispatchQueue::global(QoS::utility)->async([=] {
        *waited = runUntilExit([latch, started, ended, workThread] {
            *workThread = ::gettid();
            started->signal();
            latch->wait();
            *ended = true;
        });
    });
    started->wait();

    if (!closeWorkerPoolsForExit(test::scaled(std::chrono::seconds(30))))
        fail("the close waited for the worker whose block waits for work that cannot stop");
    if (*ended) fail("the held work ended before the latch was released");
    if (*waited != 0) fail("the block was not told that its work was left running");
    if (!isExiting()) fail("the exit is not seen as asked for");
    auto lateRan = std::make_shared<std::atomic<bool>>(false);
    if (runUntilExit([lateRan] { *lateRan = true; }) || *lateRan) fail("work was started after the exit was asked for");
    if (waitForWorkLeftAtExit(std::chrono::milliseconds(0))) fail("work still held was reported ended");

    latch->signal();
    if (!waitForWorkLeftAtExit(test::scaled(std::chrono::seconds(30)))) fail("the work left running was not waited for");
    if (!*ended) fail("the wait returned before the work ended");
    struct stat st {};
    if (::stat(("/proc/self/task/" + std::to_string(workThread->load())).c_str(), &st) == 0)
        fail("the work's thread is still alive after the wait");
    std::_Exit(0);
}

TEST(CloseWorkerPoolsForExit, WorkThatCannotStopIsLeftToEndAloneAndWaitedForOnlyBeforeTheProcessGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closeWhileWorkThatCannotStopRuns(), ::testing::ExitedWithCode(0), "");
}

// Qt keeps per-thread caches (fonts, images) in thread-local storage that is freed when the thread
// ends; a worker that outlives the close ends after the application object is gone. Each worker
// that runs a block here gets a thread-local object that counts its own destruction.
std::atomic<int> g_threadLocalsEnded{0};
struct CountsItsEnd {
    ~CountsItsEnd() { ++g_threadLocalsEnded; }
};
thread_local CountsItsEnd t_countsItsEnd;

[[noreturn]] void closeAfterWorkersOfEveryPoolRan() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "broken: %s\n", what.c_str());
        std::_Exit(1);
    };
    std::mutex mutex;
    std::set<pid_t> workers;
    // Two blocks per pool that wait for each other run on two workers of it at once; a block on
    // a serial queue and one on a private concurrent queue too. All return before the close, so
    // the workers sit idle when it comes.
    constexpr QoS kPools[] = {QoS::background, QoS::utility, QoS::default_, QoS::userInitiated, QoS::userInteractive};
    auto group = DispatchGroup::make();
    auto runOn = [&](const DispatchQueuePtr& queue, DispatchSemaphore* meet, DispatchSemaphore* partner) {
        group->enter();
        queue->async([&, meet, partner] {
            (void)&t_countsItsEnd;  // made on this thread
            {
                std::lock_guard lock(mutex);
                workers.insert(::gettid());
            }
            if (meet) {
                partner->signal();
                meet->wait();
            }
            group->leave();
        });
    };
    std::vector<std::unique_ptr<DispatchSemaphore>> semaphores;
    for (QoS qos : kPools) {
        auto* a = semaphores.emplace_back(std::make_unique<DispatchSemaphore>(0)).get();
        auto* b = semaphores.emplace_back(std::make_unique<DispatchSemaphore>(0)).get();
        runOn(DispatchQueue::global(qos), a, b);
        runOn(DispatchQueue::global(qos), b, a);
    }
    runOn(DispatchQueue::make("test.closing.serial", QoS::utility), nullptr, nullptr);
    runOn(DispatchQueue::make("test.closing.concurrent", QoS::default_, true), nullptr, nullptr);
    if (group->wait(DispatchTime::now() + std::chrono::seconds(60)) != DispatchTimeoutResult::success)
        fail("the blocks did not all run");

    const int made = [&] {
        std::lock_guard lock(mutex);
        return static_cast<int>(workers.size());
    }();
    if (made < 10) fail("the pools ran their blocks on " + std::to_string(made) + " workers, not one per block");
    if (!closeWorkerPoolsForExit(std::chrono::seconds(30))) fail("the close reported workers still running");
    if (g_threadLocalsEnded != made)
        fail(std::to_string(made - g_threadLocalsEnded) + " of " + std::to_string(made) +
             " workers had not destroyed their thread-local objects when the close returned");
    for (pid_t tid : workers) {
        struct stat st {};
        if (::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0)
            fail("worker " + std::to_string(tid) + " is still alive after the close");
    }
    std::_Exit(0);
}

TEST(CloseWorkerPoolsForExit, EveryWorkerHasEndedWithItsThreadLocalsWhenTheCloseReturns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closeAfterWorkersOfEveryPoolRan(), ::testing::ExitedWithCode(0), "");
}

// A worker whose block has returned but whose thread takes long to end (on a busy machine a
// background worker at its low priority gets next to no processor time while the main thread waits
// in the close) runs nothing that the teardown could pull away: the close waits for it beyond its
// bound, and reports the pools quiet once its thread-local objects are gone.
std::atomic<std::chrono::steady_clock::rep> g_slowEndUntil{0};
std::atomic<bool> g_slowEndDone{false};
struct EndsSlowly {
    ~EndsSlowly() {
        while (std::chrono::steady_clock::now().time_since_epoch().count() < g_slowEndUntil.load()) std::this_thread::yield();
        g_slowEndDone = true;
    }
};
thread_local EndsSlowly t_endsSlowly;

[[noreturn]] void closeWhileAWorkerEndsSlowly() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "broken: %s\n", what.c_str());
        std::_Exit(1);
    };
    DispatchSemaphore ran(0);
    DispatchQueue::global(QoS::background)->async([&] {
        (void)&t_endsSlowly;  // made on this worker, destroyed as it ends
        ran.signal();
    });
    ran.wait();
    constexpr auto bound = std::chrono::milliseconds(50);
    g_slowEndUntil = (std::chrono::steady_clock::now() + bound * 6).time_since_epoch().count();
    if (!closeWorkerPoolsForExit(bound)) fail("the close gave up on a worker that ran no block and was only ending");
    if (!g_slowEndDone) fail("the close returned before the ending worker had destroyed its thread-local objects");
    if (const auto after = describeWorkStillRunning(); !after.empty()) fail("a worker is still described after the close: " + after.front());
    std::_Exit(0);
}

TEST(CloseWorkerPoolsForExit, AWorkerThatRunsNoBlockAndEndsSlowlyIsWaitedForBeyondTheBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closeWhileAWorkerEndsSlowly(), ::testing::ExitedWithCode(0), "");
}

// An exit that cannot wait for its background work says what held it: the worker's pool, the queue
// whose block it runs, the thread's state and its stack; and a work left to end alone.
__attribute__((noinline)) void holdInABlockOfTheQueue(DispatchSemaphore& started, DispatchSemaphore& release) {
    started.signal();
    release.wait();
    asm volatile("");  // keeps this frame on the stack
}

[[noreturn]] void describeWhatStillRunsWhenTheCloseGivesUp() {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "broken: %s\n", what.c_str());
        std::_Exit(1);
    };
    DispatchSemaphore started(0);
    DispatchSemaphore release(0);
    auto serial = DispatchQueue::make("test.held.thumbnails", QoS::utility);
    serial->async([&] { holdInABlockOfTheQueue(started, release); });
    started.wait();
    auto latch = std::make_shared<DispatchSemaphore>(0);
    auto workStarted = std::make_shared<DispatchSemaphore>(0);
    DispatchQueue::global(QoS::background)->async([latch, workStarted] {
        runUntilExit([latch, workStarted] {
            workStarted->signal();
            latch->wait();
        });
    });
    workStarted->wait();

    if (closeWorkerPoolsForExit(std::chrono::milliseconds(0))) fail("close reported quiet while a block ran");
    const auto lines = describeWorkStillRunning();
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    const auto held = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"test.held.thumbnails\"") != std::string::npos;
    });
    if (held == lines.end()) fail("no line names the queue whose block still runs:\n" + all);
    for (const char* part : {"of global.utility", "runs a block of", " ms", "state S", "stack: "})
        if (held->find(part) == std::string::npos) fail(std::string("the held block's line lacks \"") + part + "\": " + *held);
    // The stack names the module the block's code is in (this test program).
    if (held->find("platform_dispatch_tests+0x") == std::string::npos) fail("the stack does not reach the block's own code: " + *held);
    if (all.find("runs a work left to end alone") == std::string::npos) fail("no line names the work left to end alone:\n" + all);

    release.signal();
    latch->signal();
    if (!closeWorkerPoolsForExit(test::scaled(std::chrono::seconds(30)))) fail("the released block was not waited for");
    if (!waitForWorkLeftAtExit(test::scaled(std::chrono::seconds(30)))) fail("the released work was not waited for");
    if (const auto after = describeWorkStillRunning(); !after.empty()) fail("work still described after it ended: " + after.front());
    std::_Exit(0);
}

TEST(CloseWorkerPoolsForExit, WhatStillRunsWhenTheCloseGivesUpIsDescribedWithItsQueueStateAndStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(describeWhatStillRunsWhenTheCloseGivesUp(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
