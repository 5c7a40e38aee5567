#include "platform/futures/Channel.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/tests/FuturesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using futures_test::PlainContext;
using futures_test::SharedContext;

namespace {

Error channelError(int code) { return Error("Test", code, "failure"); }

// Subscribes in its constructor, as view models do, before any shared_ptr owns it.
class SubscribingModel : public PlainContext {
public:
    explicit SubscribingModel(const Channel<int>& channel, std::vector<int>& seen) {
        channel.onUpdate(*this, [&seen](SubscribingModel&, const int& v) { seen.push_back(v); });
    }
};

}  // namespace

// Updates sent from one thread reach a handler on a serial queue in order, then the completion.
TEST(ChannelTests, ProducerUpdatesArriveInOrderOnASerialExecutor) {
    constexpr int count = 2000;
    auto queue = DispatchQueue::make("futures.tests.updates");
    Producer<int, std::string> producer;
    std::vector<int> seen;
    std::vector<int> seenWhenCompleted;
    Promise<std::string> completed;
    producer.onUpdate(Executor::queue(queue), [&](const int& v) { seen.push_back(v); });
    producer.onSuccess(Executor::queue(queue), [&](const std::string& s) {
        seenWhenCompleted = seen;
        completed.succeed(s);
    });
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) EXPECT_TRUE(producer.update(i));
        EXPECT_TRUE(producer.succeed("end"));
    });
    EXPECT_EQ(completed.wait().value(), "end");
    sender.join();
    ASSERT_EQ(seenWhenCompleted.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(seenWhenCompleted[i], i);
}

TEST(ChannelTests, LateSubscribersGetOnlyLaterUpdatesAndCompletionIsFinal) {
    Producer<int> producer;
    std::vector<int> early, late;
    producer.onUpdate(Executor::immediate(), [&](const int& v) { early.push_back(v); });
    producer.update(1);
    producer.onUpdate(Executor::immediate(), [&](const int& v) { late.push_back(v); });
    producer.update(2);
    EXPECT_EQ(early, (std::vector<int>{1, 2}));
    EXPECT_EQ(late, (std::vector<int>{2}));

    EXPECT_TRUE(producer.fail(channelError(3)));
    EXPECT_FALSE(producer.update(4));
    EXPECT_FALSE(producer.succeed());
    EXPECT_EQ(early, (std::vector<int>{1, 2}));

    // A completion handler added afterwards still runs, on its executor.
    int failedCode = 0;
    producer.onFailure(Executor::main(), [&](const Error& e) { failedCode = e.code(); });
    EXPECT_EQ(failedCode, 0);
    test::drainMainQueue();
    EXPECT_EQ(failedCode, 3);
    ASSERT_TRUE(producer.completion().has_value());
    EXPECT_TRUE(producer.isCompleted());
}

// A setting's channel of texts mapped to decoded lists on the immediate executor, observed by a
// context on the main queue.
TEST(ChannelTests, MapOnImmediateFeedsABoundHandler) {
    Producer<std::string> texts;
    auto lists = texts.map(Executor::immediate(), [](const std::string& text) {
        std::vector<std::string> parts;
        if (text.empty() || text.front() != '[') return parts;  // bad text: empty list
        std::string current;
        for (char c : text.substr(1)) {
            if (c == ',' || c == ']') {
                if (!current.empty()) parts.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        return parts;
    });
    auto context = std::make_shared<SharedContext>();
    std::vector<std::vector<std::string>> seen;
    bool completed = false;
    lists.onUpdate(*context, [&](SharedContext&, const std::vector<std::string>& list) {
        EXPECT_TRUE(isMainThread());
        seen.push_back(list);
    });
    lists.onComplete(*context, [&](SharedContext&, const Result<std::monostate>& r) { completed = r.isSuccess(); });
    texts.update("[a,b]");
    texts.update("not json");
    EXPECT_TRUE(seen.empty());  // delivered on the main queue only
    test::drainMainQueue();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(seen[1].empty());
    texts.succeed();
    test::drainMainQueue();
    EXPECT_TRUE(completed);
}

// The context's pool keeps the derived channel alive; its death ends the subscription and the
// derived channel, and the source no longer runs the transform.
TEST(ChannelTests, ContextDeathStopsCallbacksAndReleasesDerivedChannels) {
    Producer<int> source;
    std::atomic<int> transforms{0};
    auto context = std::make_shared<SharedContext>();
    std::vector<int> seen;
    std::weak_ptr<void> probe;
    {
        auto doubled = source.map(Executor::immediate(), [&](const int& v) {
            ++transforms;
            return v * 2;
        });
        doubled.onUpdate(*context, [&](SharedContext&, const int& v) { seen.push_back(v); });
        auto marker = std::make_shared<int>(0);
        probe = marker;
        doubled.retain(marker);  // freed with the derived channel
    }
    source.update(1);
    test::drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_FALSE(probe.expired());

    // Queued for the main queue, then the context dies: the delivery does not run.
    source.update(2);
    context.reset();
    test::drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_TRUE(probe.expired());

    source.update(3);
    EXPECT_EQ(transforms.load(), 2);
}

// A channel handed to a pool lives (with its plain handlers) as long as the pool's owner; a bound
// handler may name its own executor and still ends with its context.
TEST(ChannelTests, PoolsKeepChannelsAndBoundHandlersMayUseAnotherExecutor) {
    Producer<int> source;
    auto context = std::make_shared<SharedContext>();  // main-queue context
    std::vector<int> plain, bound;
    {
        auto mapped = source.map(Executor::immediate(), [](const int& v) { return v + 1; });
        mapped.onUpdate(Executor::immediate(), [&](const int& v) { plain.push_back(v); });
        context->keepAliveUntilDeinit(mapped.handle());
    }
    source.onUpdate(*context, Executor::immediate(), [&](SharedContext&, const int& v) { bound.push_back(v); });
    source.update(1);
    EXPECT_EQ(plain, std::vector<int>{2});
    EXPECT_EQ(bound, std::vector<int>{1});  // inline, not on the context's main queue
    context.reset();
    source.update(2);
    EXPECT_EQ(plain, std::vector<int>{2});
    EXPECT_EQ(bound, std::vector<int>{1});
}

// Unheld derived channels are freed at once; the source keeps no handler of theirs, so deriving
// over and over from a long-lived channel leaves nothing behind.
TEST(ChannelTests, UnheldDerivedChannelsLeaveNothingOnTheSource) {
    Producer<int> source;
    std::atomic<int> transforms{0};
    for (int i = 0; i < 100; ++i) {
        source.map(Executor::immediate(), [&](const int& v) {
            ++transforms;
            return v;
        });
    }
    source.update(1);
    EXPECT_EQ(transforms.load(), 0);
}

TEST(ChannelTests, HandlersBoundInAConstructorStopWithTheContext) {
    Producer<int> producer;
    std::vector<int> seen;
    auto model = std::make_unique<SubscribingModel>(producer.channel(), seen);
    producer.update(1);
    test::drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{1});
    producer.update(2);
    model.reset();
    test::drainMainQueue();
    producer.update(3);
    test::drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{1});
}

// Contexts dying on other threads while updates are being delivered to them on the pool: no
// handler runs after its context is gone (ASan reports any use after free).
TEST(ChannelTests, ContextsDyingDuringDeliveryAreSafe) {
    constexpr int contexts = 16;
    Producer<int> producer;
    std::atomic<bool> stop{false};
    struct Probe {
        std::atomic<bool> dead{false};
        std::atomic<int> lateCalls{0};
    };
    std::vector<std::shared_ptr<SharedContext>> owners;
    std::vector<std::shared_ptr<Probe>> probes;
    for (int i = 0; i < contexts; ++i) {
        auto context = std::make_shared<SharedContext>(Executor::primary());
        auto probe = std::make_shared<Probe>();
        producer.onUpdate(*context, [probe](SharedContext&, const int&) {
            if (probe->dead.load()) ++probe->lateCalls;
        });
        owners.push_back(context);
        probes.push_back(probe);
    }
    std::thread sender([&] {
        // Bounded, so the pool's backlog stays small even if the killers are slow to start.
        for (int i = 0; i < 20000 && !stop.load(); ++i) producer.update(i);
    });
    std::vector<std::thread> killers;
    for (int i = 0; i < contexts; ++i) {
        killers.emplace_back([&, i, context = std::move(owners[i])]() mutable {
            // The handler holds the context while it runs, so after the last owner is gone no
            // handler can start; one already running keeps it alive until it returns.
            std::weak_ptr<SharedContext> weak = context;
            context.reset();
            while (!weak.expired()) std::this_thread::yield();
            probes[i]->dead.store(true);
        });
    }
    for (auto& t : killers) t.join();
    stop.store(true);
    sender.join();
    for (auto& probe : probes) EXPECT_EQ(probe->lateCalls.load(), 0);
}
