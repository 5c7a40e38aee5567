#include "app/viewmodel/AccessViewModel.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumbra;

TEST(AccessViewModelTest, AGrantStartsTheSourcesHalfASecondLaterOnce) {
    platform::ScopedManualClock clock;
    std::vector<std::string> calls;
    AccessViewModel model({[&] { calls.push_back("live"); }, [&] { calls.push_back("action"); }, nullptr});
    model.setRecentsRefresher([&] { calls.push_back("refresh"); });
    model.diskAccess.set(false);
    model.diskAccess.set(true);
    model.diskAccess.set(true);  // no change: nothing more
    clock->advanceSeconds(0.49);
    platform::test::drainMainQueue();
    EXPECT_TRUE(calls.empty());
    clock->advanceSeconds(0.01);
    platform::test::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<std::string>{"live", "action", "refresh"}));
}
