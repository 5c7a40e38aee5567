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
      sendAction([signals = services.signals ? services.signals : &basalt::Basalt::signals()](const LBCAction& action,
                                                                                              bool clean) {
          signals->send(LBSignal::Recents::Action{action, clean});
      }),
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
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(scrollAfterSec));
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + delay, timerCall);
}

void AutomaticScroller::fire() {
    ++scrollBacks;
    if (sendAction) sendAction(LBCAction::ScrollToTop(), true);
    const auto& displayed = refreshGate_.displayedURLs();
    auto& holder = selection_;
    if (displayed.empty()) {
        if (!holder.selection.get().empty()) holder.setSelection({});
        return;
    }
    holder.setSelectionSticky({displayed.front()});
}

}  // namespace lumbra
