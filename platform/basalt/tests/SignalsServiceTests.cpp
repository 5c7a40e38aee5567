/*
 * Tests the typed signal service: a sent value reaches the channels subscribed to its type, then
 * the hook. Handlers on the immediate executor make the order of calls checkable at once, while
 * those on the main executor need drainMainQueue first. The last test covers the process-wide
 * service of Basalt.
 */
#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/Executor.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace {

struct Renamed {
    std::string from, to;
};
struct Deleted {
    std::vector<std::string> paths;
};

using platform::Executor;
using platform::test::drainMainQueue;

TEST(SignalsServiceTests, DeliversEachValueToTheChannelsOfItsTypeOnlyThenCallsTheHook) {
    basalt::SignalsService signals;
    std::vector<std::string> log;
    signals.setHook([&](const std::any& value) {
        // The pointer form of any_cast gives null for another type instead of throwing, so one
        // hook can sort out both signals.
        if (auto r = std::any_cast<Renamed>(&value)) log.push_back("hook renamed " + r->to);
        if (auto d = std::any_cast<Deleted>(&value)) log.push_back("hook deleted " + d->paths.at(0));
    });
    auto renamed = signals.subscribeFor<Renamed>();
    auto renamedAgain = signals.subscribeFor<Renamed>();
    auto deleted = signals.subscribeFor<Deleted>();
    renamed.onUpdate(Executor::immediate(), [&](const Renamed& r) { log.push_back("a " + r.to); });
    renamedAgain.onUpdate(Executor::immediate(), [&](const Renamed& r) { log.push_back("b " + r.to); });
    deleted.onUpdate(Executor::immediate(), [&](const Deleted& d) { log.push_back("deleted " + d.paths.at(0)); });

    signals.send(Renamed{"/x", "/y"});
    signals.send(Deleted{{"/z"}});
    // Both Renamed channels get the value, in the order they subscribed, and the hook comes last.
    // Deleted then reaches its own channel and the hook.
    EXPECT_EQ(log, (std::vector<std::string>{"a /y", "b /y", "hook renamed /y", "deleted /z", "hook deleted /z"}));
}

TEST(SignalsServiceTests, ChannelsGetOnlyLaterValuesAndEndWhenDropped) {
    basalt::SignalsService signals;
    signals.send(Deleted{{"/before"}});  // nobody listens: only the (absent) hook would see it
    std::vector<std::string> seen;
    {
        auto channel = signals.subscribeFor<Deleted>();
        channel.onUpdate(Executor::main(), [&](const Deleted& d) { seen.push_back(d.paths.at(0)); });
        signals.send(Deleted{{"/one"}});
        signals.send(Deleted{{"/two"}});
        // Drained while the channel is still alive, so both pending values are handled before the
        // block ends and drops it.
        drainMainQueue();
    }
    // The channel is gone, so this value must not reach the handler, even after another drain.
    signals.send(Deleted{{"/after"}});
    drainMainQueue();
    EXPECT_EQ(seen, (std::vector<std::string>{"/one", "/two"}));
}

TEST(SignalsServiceTests, SettingTheHookReplacesThePreviousOne) {
    basalt::SignalsService signals;
    int first = 0, second = 0;
    signals.setHook([&](const std::any&) { ++first; });
    // Nobody subscribed to int, so send finds no producer and goes straight to the hook.
    signals.send(1);
    signals.setHook([&](const std::any&) { ++second; });
    signals.send(2);
    // A null hook becomes an empty std::function, which send tests before calling; the third value
    // therefore raises neither counter.
    signals.setHook(nullptr);
    signals.send(3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(SignalsServiceTests, ProcessWideServiceAndDaemonStart) {
    // Comparing addresses shows that repeated calls return the same object, not equal copies.
    EXPECT_EQ(&basalt::Basalt::signals(), &basalt::Basalt::signals());
    basalt::Basalt::initDaemonService(nullptr, nullptr);  // nothing to start; must simply return
}

}  // namespace
