/*
 * Keeps the display times of the last 16 distinct mouse button events in a ring, filled by an
 * application-wide event filter between start() and stop() and searched by contains().
 */
#include "platform/ui/OwnPointerEvents.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>

namespace platform {

OwnPointerEvents& OwnPointerEvents::shared() {
    static auto* record = new OwnPointerEvents();  // never destroyed: the filter may outlive statics
    return *record;
}

void OwnPointerEvents::start() {
    if (watching_ || !qApp) return;
    watching_ = true;
    qApp->installEventFilter(this);
}

void OwnPointerEvents::stop() {
    if (!watching_) return;
    watching_ = false;
    if (qApp) qApp->removeEventFilter(this);
    // The old times stay in the array, but a count of zero hides them from contains().
    count_ = next_ = 0;
}

bool OwnPointerEvents::contains(std::uint32_t displayTime) const {
    // Searches only the filled part, or the unused zeros would match a time of 0.
    return std::find(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(count_), displayTime) !=
           times_.begin() + static_cast<std::ptrdiff_t>(count_);
}

bool OwnPointerEvents::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // The window gets it first, then the widget under the pointer with the same time: kept once.
        remember(static_cast<std::uint32_t>(static_cast<QMouseEvent*>(event)->timestamp()));
        break;
    default: break;
    }
    // False lets the event go on to its receiver.
    return false;
}

void OwnPointerEvents::remember(std::uint32_t displayTime) {
    if (contains(displayTime)) return;
    times_[next_] = displayTime;
    // After slot 15 comes slot 0, so the 17th time replaces the oldest.
    next_ = (next_ + 1) % times_.size();
    count_ = std::min(count_ + 1, times_.size());
}

}  // namespace platform
