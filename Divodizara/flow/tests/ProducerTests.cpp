/*
 * Follows a producer through refresh: the in-progress count goes up, the block runs on the pool's
 * queue, the value is stored and announced, and the count goes down again. One helper records the
 * value visible at each announcement, the other the sequence of counts, so the tests can check
 * order as well as results. Failures leave the stored value alone and are appended to the pool's
 * errors, except when there is no block to run. Both helpers must be attached before refresh is
 * called, or they would miss changes.
 */
#include "Divodizara/flow/Producer.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

namespace Vodu = divodizara::Vodu;
using platform::DispatchQueue;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

// Reads the producer's value from inside the announcement, which shows whether storing came first.
// The sink captures this, so an observer must stay where it was built. The cancellable is declared
// after the vector and so destroyed before it. The weak pointer keeps the observer from prolonging
// the producer's life.
struct VPObserver {
    std::vector<std::optional<int>> valuesAtAnnouncement;
    platform::AnyCancellable cancellable;
    explicit VPObserver(const Vodu::Producer<int>::Ptr& producer) {
        std::weak_ptr<Vodu::Producer<int>> weak = producer;
        cancellable = producer->objectWillChange.sink([this, weak](const platform::Void&) {
            if (auto p = weak.lock()) valuesAtAnnouncement.push_back(p->value());
        });
    }
};

// Collects the counts sent on inProgress, on a serial queue of its own. The handler shares the
// record, so deliveries that arrive after a test has ended write nowhere harmful.
struct VPCounts {
    struct Record {
        std::mutex mutex;
        std::vector<int> seen;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    explicit VPCounts(const Vodu::Producer<int>::Ptr& producer) {
        // The init-capture copies the shared pointer instead of capturing this, so the record
        // outlives the VPCounts object if a delivery is late.
        producer->inProgress()->onUpdate(DispatchQueue::make("VPCounts"), [record = record](const int& n) {
            std::lock_guard lock(record->mutex);
            record->seen.push_back(n);
        });
    }
    std::vector<int> get() {
        std::lock_guard lock(record->mutex);
        return record->seen;
    }
};

TEST(VoduProducer, RefreshStoresCountsAndAnnouncesAfterStoring) {
    auto producer = Vodu::Producer<int>::make(Vodu::Pool::make(DispatchQueue::make("VPPool")),
                                              [] { return platform::Result<int>(5); });
    EXPECT_FALSE(producer->value());
    EXPECT_EQ(producer->inProgress()->currentValue(), 0);
    VPObserver observer(producer);
    VPCounts counts(producer);

    auto result = producer->refresh()->wait();
    ASSERT_TRUE(result.isSuccess());
    // Three counts are awaited: the held 0 delivered on subscribing, 1 when the refresh begins and
    // 0 when it ends.
    ASSERT_TRUE(runMainUntil([&] { return observer.valuesAtAnnouncement.size() == 1 && counts.get().size() == 3; }));
    EXPECT_EQ(observer.valuesAtAnnouncement[0], 5) << "the announcement comes after the value is stored";
    EXPECT_EQ(counts.get(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(producer->refreshing(), producer);
    drainMainQueue();
}

TEST(VoduProducer, ManyOverlappingRefreshesSendCountsInOrder) {
    auto producer = Vodu::Producer<int>::make(Vodu::PoolID("VPOverlap"), [] { return platform::Result<int>(1); });
    VPCounts counts(producer);
    constexpr int kRefreshes = 200;
    std::vector<std::shared_ptr<Vodu::Future<int>>> futures;
    for (int i = 0; i < kRefreshes; ++i) futures.push_back(producer->refresh());
    for (auto& f : futures) ASSERT_TRUE(f->wait().isSuccess());
    // The subscription delivers the held 0, and each refresh adds one step up and one down: 2 *
    // 200 + 1 = 401 entries. Waiting on the futures is not enough, because counts arrive
    // separately on the recorder's queue.
    ASSERT_TRUE(runMainUntil([&] { return counts.get().size() == 2 * kRefreshes + 1; }));
    auto seen = counts.get();
    // Every change is by one, so counts sent in order never jump.
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_EQ(std::abs(seen[i] - seen[i - 1]), 1) << "at " << i;
    EXPECT_EQ(seen.back(), 0);
    drainMainQueue();
}

TEST(VoduProducer, FailuresGoToTheErrorPoolAndLeaveTheValue) {
    auto pool = Vodu::Pool::make(DispatchQueue::make("VPFail"));
    bool fail = false;
    auto producer = Vodu::Producer<int>::make(pool, [&fail]() -> platform::Result<int> {
        if (fail) return divodizara::WTF("broken", 3);
        return 4;
    });
    ASSERT_TRUE(producer->refresh()->wait().isSuccess());
    // The flag is a plain bool shared with the block by reference. It is changed only after the
    // first refresh has been waited for, so no block reads it at the same moment.
    fail = true;
    auto failed = producer->refresh()->wait();
    ASSERT_TRUE(failed.isFailure());
    ASSERT_TRUE(runMainUntil([&] { return pool->errorPool()->errors().size() == 1 && producer->inProgress()->currentValue() == 0; }));
    // The failed refresh does not clear the 4 stored by the successful one.
    EXPECT_EQ(producer->value(), 4);
    EXPECT_EQ(pool->errorPool()->errors()[0]->code(), 3);

    auto context = std::make_shared<int>(1);
    std::weak_ptr<int> weakContext = context;
    auto gated = Vodu::Pool::make(DispatchQueue::make("VPGated"));
    auto blocked = std::make_shared<std::atomic<bool>>(true);
    // Occupies the serial queue so that the refresh below has to queue behind it. That guarantees
    // the context is gone before its block gets a turn.
    gated->queue()->async([blocked] { while (blocked->load()) std::this_thread::yield(); });
    auto withContext = Vodu::Producer<int>::make(gated, [] { return platform::Result<int>(0); });
    auto future = withContext->refresh(context, [](int& c) { return platform::Result<int>(c); });
    // Drops the last strong reference while the refresh is still waiting; the refresh must not
    // hold the context itself. Releasing the gate before this line would let the block find the
    // context and succeed with 1.
    context.reset();
    blocked->store(false);
    auto nilResult = future->wait();
    ASSERT_TRUE(nilResult.isFailure());
    EXPECT_EQ(nilResult.error().localizedDescription(), "context is nil");
    drainMainQueue();
}

TEST(VoduProducer, RefreshWithoutBlockFailsAndTouchesNothing) {
    auto producer = Vodu::Producer<int>::make(Vodu::PoolID("VPNoBlock"));
    // The pool is shared by its id, so its error count is compared with the count before the
    // refresh, not with zero.
    auto before = producer->pool()->errorPool()->errors().size();
    auto result = producer->refresh()->wait();
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().localizedDescription(), "block not provided for Vodu.Producer");
    EXPECT_EQ(producer->inProgress()->currentValue(), 0);
    EXPECT_EQ(producer->pool()->errorPool()->errors().size(), before);
    drainMainQueue();
}

}  // namespace
