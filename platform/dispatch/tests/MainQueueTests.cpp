#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

TEST(MainQueue, KeepsEachPostersOrderAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::pair<int, int>> seen;  // (poster, sequence) in the order the blocks ran
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([t, &seen] {
            for (int i = 0; i < kPerThread; ++i)
                DispatchQueue::main()->async([t, i, &seen] {
                    EXPECT_TRUE(isMainThread());
                    seen.emplace_back(t, i);
                });
        });
    }
    for (auto& p : posters) p.join();
    EXPECT_EQ(test::drainMainQueue(), kThreads * kPerThread);

    std::vector<int> next(kThreads, 0);
    for (auto [t, i] : seen) {
        ASSERT_EQ(i, next[t]) << "poster " << t << " delivered out of order";
        ++next[t];
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kPerThread));
}

TEST(MainQueue, PostFromMainRunsLaterInPostingOrder) {
    std::vector<std::string> order;
    auto main = DispatchQueue::main();
    main->async([&] {
        order.push_back("a");
        main->async([&] { order.push_back("c"); });  // queued behind b
        EXPECT_EQ(order.size(), 1u) << "async ran inline";
    });
    main->async([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "async from the main thread ran inline";

    EXPECT_EQ(test::drainMainQueue(), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(test::drainMainQueue(), 0);
}

// The real path: a worker posts, the Qt event loop (not a test helper) runs the block.
TEST(MainQueue, RunsOnTheQtEventLoop) {
    QEventLoop loop;
    std::atomic<int> ran{0};
    bool onMain = false;
    bool mainIsCurrent = false;
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) DispatchQueue::main()->async([&] { ++ran; });
        DispatchQueue::main()->async([&] {
            onMain = isMainThread();
            mainIsCurrent = DispatchQueue::main()->isCurrent() && DispatchQueue::current() == DispatchQueue::main().get();
            loop.quit();
        });
    });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });  // guard against a lost wake-up
    EXPECT_EQ(loop.exec(), 0) << "the main queue was never woken";
    poster.join();
    EXPECT_EQ(ran.load(), 10);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(mainIsCurrent);
}

// Blocks queued together are not one long stay away from the event loop: once a turn's time is
// used, what Qt queued meanwhile (here a queued call; input, timers and painting alike) runs first.
TEST(MainQueue, AWakeUpLetsTheEventLoopInOnceItsTurnIsUsed) {
    QEventLoop loop;
    std::vector<std::string> order;
    auto main = DispatchQueue::main();
    main->async([&] {
        order.push_back("long block");
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { order.push_back("Qt event"); }, Qt::QueuedConnection);
        // Busy for longer than a turn (a block's own work, not a wait).
        const auto until = std::chrono::steady_clock::now() + mainQueueTurn + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    main->async([&] { order.push_back("next block"); });
    main->async([&] {
        order.push_back("last block");
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });  // guard against a lost wake-up
    EXPECT_EQ(loop.exec(), 0) << "the rest of the queue was never woken";
    EXPECT_EQ(order, (std::vector<std::string>{"long block", "Qt event", "next block", "last block"}));
}

TEST(MainQueue, RunMainUntilWaitsForBackgroundWork) {
    std::atomic<bool> done{false};
    DispatchQueue::global()->async([&] { DispatchQueue::main()->async([&] { done = true; }); });
    EXPECT_TRUE(test::runMainUntil([&] { return done.load(); }));
}

}  // namespace
