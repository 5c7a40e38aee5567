// Real-clock stress for the thread sanitizer: the concurrent parts run against each other for a
// short while on the system clock, the way the application uses them, and the sanitizer watches.
// Each case ends by waiting for what it started; the checks only make sure the work happened.

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/FSEventStream.h"
#include "platform/files/MetadataQuery.h"
#include "platform/futures/Channel.h"
#include "platform/futures/Future.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Reactive.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr auto kRun = 700ms;

bool runFor(std::chrono::milliseconds span) {
    static thread_local auto until = std::chrono::steady_clock::time_point();
    if (until == std::chrono::steady_clock::time_point()) until = std::chrono::steady_clock::now() + span;
    if (std::chrono::steady_clock::now() < until) return true;
    until = {};
    return false;
}

template <class F>
void onThreads(int count, F body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back([&, t] { body(t); });
    for (auto& thread : threads) thread.join();
}

TEST(Stress, QueuesSerialConcurrentAndSyncAcrossThreads) {
    auto serial = DispatchQueue::make("stress.serial", QoS::utility);
    auto concurrent = DispatchQueue::make("stress.concurrent", QoS::utility, true);
    std::atomic<long> ran{0};
    long counter = 0;  // serial queue only
    // An empty sync waits only on a serial queue; the blocks on the concurrent and global queues
    // count on this stack too, so the case waits for them through the group.
    auto group = DispatchGroup::make();
    onThreads(4, [&](int) {
        while (runFor(kRun)) {
            serial->async([&] { ++counter; ++ran; });
            group->async(concurrent, [&] { ++ran; });
            group->async(DispatchQueue::global(QoS::utility), [&] { ++ran; });
            if (ran % 64 == 0) serial->sync([&] { ++counter; });
        }
    });
    serial->sync([] {});
    group->wait();
    EXPECT_GT(ran.load(), 0);
}

TEST(Stress, TimersCancelledFromOtherThreads) {
    auto queue = DispatchQueue::make("stress.timers", QoS::utility, true);
    // A handler that started just before its cancel may still count after the last sync below
    // (the queue is concurrent, so the sync waits for nothing): the count outlives the test body.
    auto fired = std::make_shared<std::atomic<long>>(0);
    onThreads(4, [&](int) {
        while (runFor(kRun)) {
            auto timer = DispatchSourceTimer::make(queue);
            timer->setEventHandler([fired] { ++*fired; });
            timer->schedule(DispatchTime::now() + 1ms, 1ms);
            timer->resume();
            auto item = DispatchWorkItem::make([fired] { ++*fired; });
            queue->asyncAfter(DispatchTime::now() + 1ms, item);
            std::thread([timer, item] {
                std::this_thread::sleep_for(2ms);
                timer->cancel();
                item->cancel();
            }).join();
        }
    });
    queue->sync([] {});
    EXPECT_GT(fired->load(), 0);
}

TEST(Stress, SubjectsWithDebounceAndThrottle) {
    auto queue = DispatchQueue::make("stress.subjects", QoS::utility);
    PassthroughSubject<int> subject;
    std::atomic<long> debounced{0}, throttled{0}, direct{0};
    auto a = subject.eraseToAnyPublisher().debounce(2ms, queue).sink([&](int) { ++debounced; });
    auto b = subject.eraseToAnyPublisher().throttle(3ms, queue, true).sink([&](int) { ++throttled; });
    auto c = subject.eraseToAnyPublisher().receiveOn(DispatchQueue::global(QoS::utility)).sink([&](int) { ++direct; });
    onThreads(4, [&](int t) {
        int i = 0;
        while (runFor(kRun)) {
            subject.send(i++);
            if (i % 500 == 0) std::this_thread::sleep_for(3ms);  // let the debounce fire now and then
            if (t == 0 && i % 2000 == 0) {
                // Subscribe and cancel while values flow.
                auto extra = subject.eraseToAnyPublisher().debounce(1ms, queue).sink([](int) {});
                extra.cancel();
            }
        }
    });
    std::this_thread::sleep_for(20ms);
    queue->sync([] {});
    a.cancel();
    b.cancel();
    c.cancel();
    EXPECT_GT(throttled.load(), 0);
}

TEST(Stress, FuturesAndChannels) {
    std::atomic<long> completed{0}, updates{0};
    // Every handler runs on the pool and counts on this stack, so the case waits for each one: a
    // completion handler always runs once, and each update() that returns true queues exactly one
    // delivery to the single update handler (an update that loses the race with succeed() queues
    // none). An empty sync on the concurrent global queue would not wait for them.
    auto pending = DispatchGroup::make();
    onThreads(4, [&](int) {
        while (runFor(kRun)) {
            Promise<int> promise;
            pending->enter();
            promise.future()
                .map(Executor::immediate(), [](int v) { return v + 1; })
                .onComplete(Executor::primary(), [&completed, pending](const Result<int>&) {
                    ++completed;
                    pending->leave();
                });
            std::thread other([promise] { promise.succeed(1); });
            promise.succeed(2);
            other.join();

            Producer<int, int> producer;
            producer.channel().onUpdate(Executor::primary(), [&updates, pending](const int&) {
                ++updates;
                pending->leave();
            });
            auto send = [producer, pending](int value) {
                pending->enter();
                if (!producer.update(value)) pending->leave();
            };
            std::thread sender([send] {
                for (int i = 0; i < 8; ++i) send(i);
            });
            for (int i = 0; i < 8; ++i) send(i);
            producer.succeed(0);
            sender.join();
        }
    });
    pending->wait();
    EXPECT_GT(completed.load(), 0);
    EXPECT_GT(updates.load(), 0);
}

TEST(Stress, StreamsAndQueriesStoppedWhileEventsFlow) {
    const std::string root = test::tempHome() + "/stress";
    std::filesystem::create_directories(root + "/sub");
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (long i = 0; writing; ++i) {
            std::ofstream(root + "/sub/f" + std::to_string(i % 50)) << i;
            if (i % 50 == 0) std::filesystem::remove(root + "/sub/f0");
        }
    });
    std::atomic<long> batches{0};
    onThreads(2, [&](int t) {
        while (runFor(kRun)) {
            auto owner = std::make_shared<int>(0);
            std::weak_ptr<int> weak = owner;
            auto stream = FSEventStream::create({root}, t ? 0.002 : 0.0, [weak, &batches](const FSEventBatch&) {
                if (auto alive = weak.lock()) ++batches;
            });
            stream->setDispatchQueue(DispatchQueue::make("stress.stream", QoS::utility, t == 1));
            stream->start();
            auto query = MetadataQuery::create(MetadataPredicate::nameContains("f"), {});
            query->setSearchScope({root});
            query->setCrawlThreads(2);
            query->observeUpdate([weak](const MetadataQuery::Update&) { (void)weak.lock(); });
            query->execute(MetadataQuery::wantsUpdates);
            std::this_thread::sleep_for(5ms);
            std::thread stopper([&] { stream->stop(); });
            stream->stop();
            query->stop();
            stopper.join();
        }
    });
    writing = false;
    writer.join();
    EXPECT_GE(batches.load(), 0);
}

// The application starts its thumbnailer with QProcess, whose children borrow the parent's memory
// until they exec, and Qt starts threads of its own (D-Bus, the thread pool). Around such starts
// the main thread and those threads keep sharing locked state; the sanitizer must still see the
// main thread's locks.
TEST(Stress, ChildProcessesStartedWhileQtThreadsShareALock) {
    std::mutex mutex;
    std::vector<int> shared;  // under mutex
    int exits = 0;
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo started; exit 0")});
        if (child.waitForReadyRead(platform::test::scaledMs(10000)) && child.waitForFinished(platform::test::scaledMs(10000)) && child.exitStatus() == QProcess::NormalExit)
            ++exits;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard lock(mutex);
                shared.push_back(i);
            }
        }));
        worker->start();
        for (int i = 0; i < 200; ++i) {
            std::lock_guard lock(mutex);
            if (!shared.empty()) shared.pop_back();
        }
        worker->wait();
        std::lock_guard lock(mutex);  // QThread::wait is invisible to the sanitizer; the lock is not
        shared.clear();
    }
    EXPECT_EQ(exits, 3);
}

}  // namespace
