/*
 * Keeps at most one pending timer and, when it fires, sends the scroll command first and then sets
 * the selection. Both arming and disarming go through reset(), which drops the pending item before
 * anything else, so arming twice leaves one timer counted from the later call. fire() reads the
 * displayed list when it runs, not when it was armed.
 */
#include "app/grid/AutomaticScroller.h"

#include "app/base/LBSignal.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"

#include "platform/basalt/Basalt.h"

#include <chrono>

namespace lumbra {

AutomaticScroller::AutomaticScroller(double scrollAfterSec) : AutomaticScroller(scrollAfterSec, Services{}) {}

AutomaticScroller::AutomaticScroller(double scrollAfterSec, Services services)
    : scrollAfterSec(scrollAfterSec),
      signals_(services.signals ? *services.signals : basalt::Basalt::signals()),
      refreshGate_(services.refreshGate ? *services.refreshGate : RefreshGate::shared()),
      selection_(services.selection ? *services.selection : SelectionHolder::shared()) {}

AutomaticScroller::~AutomaticScroller() {
    if (timerCall) timerCall->cancel();
}

void AutomaticScroller::reset(bool stop) {
    if (timerCall) {
        timerCall->cancel();
        timerCall.reset();
    }
    if (stop) return;
    // Cancelling the item in the destructor keeps it from running after the scroller is gone.
    timerCall = platform::DispatchWorkItem::make([this] { fire(); });
    // Going through a double keeps fractions of a second: 0.25 becomes 250,000,000 ns.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(scrollAfterSec));
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + delay, timerCall);
}

void AutomaticScroller::fire() {
    signals_.send(LBSignal::Recents::Action{LBCAction::ScrollToTop(), true});
    const auto& displayed = refreshGate_.displayedURLs();
    auto& holder = selection_;
    if (displayed.empty()) {
        if (!holder.selection.get().empty()) holder.setSelection({});
        return;
    }
    // front() needs a non-empty list, which the return above ensures.
    holder.setSelectionSticky({displayed.front()});
}

}  // namespace lumbra
