#include "platform/dispatch/DispatchTesting.h"

#include "platform/dispatch/DispatchInternal.h"
#include "platform/testsupport/WaitScale.h"

#include <QCoreApplication>

namespace platform::test {

int drainMainQueue() {
    dispatchPreconditionMain("drainMainQueue() must be called on the main thread");
    return detail::drainMainQueue();
}

bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    dispatchPreconditionMain("runMainUntil() must be called on the main thread");
    return runMainFor(done, scaled(timeout));
}

bool runMainFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    dispatchPreconditionMain("runMainFor() must be called on the main thread");
    using std::chrono::steady_clock;
    const auto end = steady_clock::now() + timeout;
    for (;;) {
        detail::drainMainQueue();
        if (done()) return true;
        auto now = steady_clock::now();
        if (now >= end) return false;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        // Background work ends by posting to the main queue, or by changing what done() reads:
        // wake at the post, and look again every couple of milliseconds.
        detail::waitForMainWork(std::min<steady_clock::duration>(end - now, std::chrono::milliseconds(2)));
    }
}

}  // namespace platform::test
