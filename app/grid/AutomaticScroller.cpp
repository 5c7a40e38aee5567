#include "app/grid/AutomaticScroller.h"

#include <chrono>

namespace lumbra {

AutomaticScroller::~AutomaticScroller() {
    if (timerCall) timerCall->cancel();
}

void AutomaticScroller::reset(bool stop) {
    if (timerCall) {
        timerCall->cancel();
        timerCall.reset();
    }
    if (stop) return;
    // The item only holds a counter of this object; cancelling it in the destructor keeps it from
    // running after the scroller is gone.
    timerCall = platform::DispatchWorkItem::make([this] {
        ++scrollBacks;
        timerCall.reset();
    });
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(scrollAfterSec));
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + delay, timerCall);
}

}  // namespace lumbra
