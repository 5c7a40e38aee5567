#include "Divodizara/flow/Signal.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using divodizara::Vodu::AfterThrottling;
using divodizara::Vodu::Signal;
using platform::DispatchQueue;

// A window that never ends (the clock does not move) must not keep the limited signal alive once
// nobody holds the chain any more.
TEST(VoduThrottleLifetime, OpenWindowDoesNotOutliveItsSignal) {
    platform::ScopedManualClock clock;
    for (bool debounce : {false, true}) {
        std::weak_ptr<Signal<int>> weakOut;
        {
            auto source = Signal<int>::make(DispatchQueue::main());
            auto out = debounce ? source->debounce(5) : source->throttle(5, AfterThrottling::sendLast);
            weakOut = out;
            source->update(1);
            platform::test::drainMainQueue();  // the leading value opens the window
            source->update(2);                 // and this one is held
            platform::test::drainMainQueue();
        }
        EXPECT_TRUE(platform::test::runMainUntil([&] { return weakOut.expired(); })) << "debounce " << debounce;
    }
}

}  // namespace
