#pragma once

// A view's refresh after its model changed, run once per burst of changes on the next turn of the
// event loop. A view that rebinds what it already shows (texts, pixmaps, visibility) in that
// refresh, instead of building its children again, costs one pass per burst however many of its
// model's properties changed.
//
//   CoalescedRefresh refresh_{this, [this] { rebind(); }};            // a member of the view
//   watch_ = model.objectWillChange.sink([this](auto) { refresh_.request(); });
//
// - request() queues one call on the owner's thread; requests made before it runs join it. The
//   refresh runs a turn later, so it reads values a Published property announced before storing.
// - flush() runs a pending refresh now (a view asked for its state before the turn came); the
//   queued call then does nothing.
// - A refresh never runs once the owner or this object is gone.
// Threads: the owner's (the main thread for widgets). Cost: one queued call per burst.

#include "pavane_export.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;

namespace pavane {

class PAVANE_EXPORT CoalescedRefresh {
public:
    CoalescedRefresh(QObject* owner, std::function<void()> refresh);
    CoalescedRefresh(const CoalescedRefresh&) = delete;
    CoalescedRefresh& operator=(const CoalescedRefresh&) = delete;

    void request();
    void flush();
    bool pending() const { return pending_; }

private:
    QPointer<QObject> owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
    // Held weakly by the queued call, which finds this object gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pavane
