#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Generous real-time bound for background work; a healthy run takes milliseconds.
DispatchTime safetyDeadline() { return DispatchTime::now() + test::scaled(std::chrono::seconds(30)); }

// 64 blocks wait for a signal that only a 65th block gives: the pool must grow past its width.
TEST(GlobalQueue, BlockedWorkersDoNotStarveThePool) {
    constexpr int kWaiters = 64;
    DispatchSemaphore semaphore(0);
    auto group = DispatchGroup::make();
    std::atomic<int> released{0};
    for (int i = 0; i < kWaiters; ++i)
        group->async(DispatchQueue::global(), [&] {
            semaphore.wait();
            ++released;
        });
    group->async(DispatchQueue::global(), [&] {
        for (int i = 0; i < kWaiters; ++i) semaphore.signal();
    });
    ASSERT_EQ(group->wait(safetyDeadline()), DispatchTimeoutResult::success) << "pool deadlocked";
    EXPECT_EQ(released.load(), kWaiters);
}

// The same with waits the pool is not told about (a plain condition variable): the monitor must
// notice the blocked workers.
TEST(GlobalQueue, GrowsPastWaitsItCannotSee) {
    constexpr int kWaiters = 40;
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    auto group = DispatchGroup::make();
    auto queue = DispatchQueue::global(QoS::utility);
    for (int i = 0; i < kWaiters; ++i)
        group->async(queue, [&] {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return open; });
        });
    group->async(queue, [&] {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    });
    ASSERT_EQ(group->wait(safetyDeadline()), DispatchTimeoutResult::success) << "pool deadlocked";
}

// The pools below the interface's run below the main thread, as batch work, so that on cores the
// main thread shares with them it is never queued behind their workers (and a waking worker never
// preempts it); the user-interactive pool runs as the main thread does. A worker takes its pool's
// own priority whichever thread started it: here each pool is first started from a worker of the
// lowest one.
TEST(GlobalQueue, PoolsBelowTheInterfaceRunBelowTheMainThread) {
    struct Seen {
        int nice = 0;
        int policy = -1;
    };
    const auto here = [] { return Seen{::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), ::sched_getscheduler(0)}; };
    const Seen main = here();
    struct Case {
        QoS qos;
        const char* name;
        bool below;
    };
    const Case cases[] = {{QoS::background, "background", true},
                          {QoS::utility, "utility", true},
                          {QoS::default_, "default", true},
                          {QoS::userInitiated, "userInitiated", true},
                          {QoS::userInteractive, "userInteractive", false}};
    std::map<std::string, Seen> seen;
    std::mutex mutex;
    auto group = DispatchGroup::make();
    for (const auto& c : cases)
        group->async(DispatchQueue::global(QoS::background), [&, c] {
            DispatchQueue::global(c.qos)->sync([&] {
                const Seen s = here();
                std::lock_guard lock(mutex);
                seen[c.name] = s;
            });
        });
    ASSERT_EQ(group->wait(safetyDeadline()), DispatchTimeoutResult::success);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seen.contains(c.name));
        const Seen s = seen[c.name];
        if (c.below) {
            EXPECT_GT(s.nice, main.nice);
            EXPECT_EQ(s.policy, SCHED_BATCH);
        } else if (::geteuid() == 0) {  // raising a priority back needs the privilege
            EXPECT_EQ(s.nice, main.nice);
            EXPECT_EQ(s.policy, main.policy);
        }
    }
}

TEST(SerialQueue, RunsBlocksOneAtATimeInPostingOrder) {
    auto queue = DispatchQueue::make("com.example.serial-test", QoS::utility);
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 1000;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::pair<int, int>> seen;  // only touched on the queue
    bool labelled = true;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i)
                queue->async([&, p, i] {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen.emplace_back(p, i);
                    labelled = labelled && queue->isCurrent() &&
                               DispatchQueue::currentLabel() == "com.example.serial-test";
                    inside.fetch_sub(1);
                });
        });
    for (auto& t : posters) t.join();
    queue->sync([] {});

    EXPECT_FALSE(overlapped.load()) << "two blocks of a serial queue ran at once";
    EXPECT_TRUE(labelled);
    ASSERT_EQ(seen.size(), size_t(kPosters * kPerPoster));
    std::vector<int> next(kPosters, 0);
    for (auto [p, i] : seen) {
        ASSERT_EQ(i, next[p]);
        ++next[p];
    }
    EXPECT_FALSE(queue->isCurrent());
}

// Pool threads carry the label of the queue they serve (the kernel keeps 15 characters).
TEST(SerialQueue, NamesItsThreadAfterTheLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {"com.qendro.Lumbra.PackMemoryStore", "PackMemoryStore"},
        {"com.qendro.lumbra.fsevents-reaction", "fsevents-reacti"},
        {"folder-count-cache", "folder-count-ca"},
        {"spotlight.async", "spotlight.async"},
    };
    for (auto [label, expected] : cases) {
        auto queue = DispatchQueue::make(label, QoS::utility);
        std::string name = queue->syncResult([] {
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            return std::string(buffer);
        });
        EXPECT_EQ(name, expected) << label;
    }
}

TEST(ConcurrentQueue, RunsBlocksSideBySide) {
    auto queue = DispatchQueue::make("com.example.concurrent", QoS::userInitiated, true);
    EXPECT_EQ(queue->kind(), DispatchQueue::Kind::concurrent);
    DispatchSemaphore first(0), second(0);
    auto group = DispatchGroup::make();
    std::atomic<int> handshakes{0};
    // Each block waits for the other: this only finishes if they run at the same time.
    group->async(queue, [&] {
        second.signal();
        if (first.wait(safetyDeadline()) == DispatchTimeoutResult::success) ++handshakes;
    });
    group->async(queue, [&] {
        first.signal();
        if (second.wait(safetyDeadline()) == DispatchTimeoutResult::success) ++handshakes;
        EXPECT_TRUE(queue->isCurrent());
    });
    group->wait();
    EXPECT_EQ(handshakes.load(), 2);
}

TEST(Sync, FromAWorkerOntoMainRunsOnTheMainThread) {
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    int answer = 0;
    DispatchQueue::global()->async([&] {
        answer = DispatchQueue::main()->syncResult([&] {
            ranOnMain = isMainThread();
            return 42;
        });
        done = true;
    });
    ASSERT_TRUE(test::runMainUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(answer, 42);
}

TEST(Sync, RunsInsideTheCallersQueues) {
    auto outer = DispatchQueue::make("outer");
    auto inner = DispatchQueue::make("inner");
    bool innerCurrent = false, outerCurrent = false, mainCurrent = false;
    std::string label;
    outer->sync([&] {
        inner->sync([&] {
            innerCurrent = inner->isCurrent();
            outerCurrent = outer->isCurrent();  // outer waits for us: we still hold it
            mainCurrent = DispatchQueue::main()->isCurrent();
            label = DispatchQueue::currentLabel();
        });
    });
    EXPECT_TRUE(innerCurrent);
    EXPECT_TRUE(outerCurrent);
    EXPECT_TRUE(mainCurrent);
    EXPECT_EQ(label, "inner");
}

TEST(Sync, PassesExceptionsToTheCaller) {
    auto queue = DispatchQueue::make("throws");
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    queue->sync([] {});  // the queue still works
}

TEST(CurrentQueue, ReportsTheQueueOfTheRunningBlock) {
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main().get());
    EXPECT_EQ(DispatchQueue::currentLabel(), "main");

    auto serial = DispatchQueue::make("com.example.current");
    std::atomic<bool> done{false};
    DispatchQueue* seenOnSerial = nullptr;
    DispatchQueue* seenOnGlobal = nullptr;
    bool mainCurrentOnWorker = true;
    serial->async([&] {
        seenOnSerial = DispatchQueue::current();
        mainCurrentOnWorker = DispatchQueue::main()->isCurrent() || isMainThread();
        DispatchQueue::global(QoS::background)->async([&] {
            seenOnGlobal = DispatchQueue::current();
            done = true;
        });
    });
    ASSERT_TRUE(test::runMainUntil([&] { return done.load(); }));
    EXPECT_EQ(seenOnSerial, serial.get());
    EXPECT_EQ(seenOnGlobal, DispatchQueue::global(QoS::background).get());
    EXPECT_FALSE(mainCurrentOnWorker);

    std::thread foreign([&] { seenOnSerial = DispatchQueue::current(); });
    foreign.join();
    EXPECT_EQ(seenOnSerial, nullptr);
}

// Waits that can never end abort with a message instead of hanging.
TEST(DispatchDeathTest, RefusesSelfDeadlocks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto serial = DispatchQueue::make("com.example.self");
    EXPECT_DEATH(DispatchQueue::main()->sync([] {}), "main queue from the main thread would deadlock");
    EXPECT_DEATH(serial->sync([&] { serial->sync([] {}); }), "com.example.self.*would deadlock");
    // Main waits for the serial queue, whose block waits for main.
    EXPECT_DEATH(serial->sync([] { DispatchQueue::main()->sync([] {}); }), "\"main\".*would deadlock");
}

TEST(DispatchDeathTest, PreconditionsAbortOffTheirQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto serial = DispatchQueue::make("com.example.guarded");
    dispatchPreconditionMain();
    dispatchPreconditionOnQueue(*DispatchQueue::main());
    serial->sync([&] { dispatchPreconditionOnQueue(*serial); });

    EXPECT_DEATH(dispatchPreconditionOnQueue(*serial), "com.example.guarded.*running on \"main\"");
    EXPECT_DEATH(serial->sync([] { dispatchPreconditionOnQueue(*DispatchQueue::global(), "needs the pool"); }),
                 "needs the pool");
    EXPECT_DEATH(DispatchQueue::global()->sync([] { dispatchPreconditionMain("UI work off main"); }),
                 "UI work off main");
    EXPECT_DEATH(DispatchGroup::make()->leave(), "without a matching enter");
}

}  // namespace
