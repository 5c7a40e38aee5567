#pragma once

// Grand-Central-Dispatch-like queues over Qt and a thread pool.
//
// - DispatchQueue::main() runs blocks on the thread of the Qt event loop, in the order posted,
//   never inline (even when posting from the main thread).
// - DispatchQueue::global(qos) is a concurrent queue over an elastic pool per QoS: when every worker
//   is blocked a new thread is added (up to a cap), so blocking waits cannot starve the pool.
// - DispatchQueue::make(label, qos) is a serial queue: blocks run one at a time, in order, on pool
//   threads (a strand); make(label, qos, concurrent) gives a concurrent one. A queue stays alive
//   while blocks of it wait, so dropping the last reference does not drop queued work. Pool threads
//   take the name of the queue they serve (at most 15 characters: "com.x.y.PackMemoryStore" becomes
//   "PackMemoryStore").
// - Labels: "main" for the main queue, "global.<qos>" (for example "global.utility") for global ones.
// - Blocks posted before the QCoreApplication exists run once it is constructed (or when a test
//   drains the main queue by hand).
// - sync() posts the block and waits; the block runs on the queue's own thread, never on the caller's.
//   While it runs, the waiting caller's queues count as current too (isCurrent(), preconditions).
//   A sync that can never finish (onto main from the main thread, onto a serial queue or main that
//   the caller itself holds up, directly or through other sync() calls) aborts with a message.
// - Deadlines are measured on Clock::current(): with a ManualClock, asyncAfter and timers fire only
//   when the test advances the clock. Inside ManualClock::advance() every deadline that became due
//   is handed to its queue (ordered by deadline, then by scheduling order) before advance() returns;
//   a deadline already reached when scheduled is handed over at once. A repeating timer fires once
//   per elapsed interval (advancing 3 intervals queues 3 handler runs; past 1000 in one advance the
//   rest are skipped). Pending deadlines belong to the clock that was in force when they were
//   scheduled: when a manual clock stops being the current one, its pending deadlines are dropped.
//   With the system clock a timer that fell behind fires once and keeps its phase (missed runs are
//   coalesced).
// - Waits with a deadline (semaphores, groups, work items) compare the deadline with Clock::current()
//   once and then block on real time for the remaining span; a manual clock's advance() does not
//   wake them.

#include "platform_dispatch_export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using DispatchBlock = std::function<void()>;

enum class QoS { background, utility, default_, userInitiated, userInteractive, unspecified };

// A point on the monotonic clock (Clock::current().uptime()).
struct PLATFORM_DISPATCH_EXPORT DispatchTime {
    std::chrono::nanoseconds uptime{0};

    static DispatchTime now();
    static DispatchTime distantFuture();
    // Saturates at distantFuture() instead of overflowing.
    DispatchTime operator+(std::chrono::nanoseconds d) const {
        constexpr auto max = std::chrono::nanoseconds::max();
        return {d.count() > 0 && uptime > max - d ? max : uptime + d};
    }
    DispatchTime operator+(double seconds) const;
    auto operator<=>(const DispatchTime&) const = default;
};

// Convenience to write `.seconds(0.5)`-like intervals.
inline std::chrono::nanoseconds seconds(double s) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}
inline std::chrono::nanoseconds milliseconds(int64_t ms) { return std::chrono::milliseconds(ms); }

enum class DispatchTimeoutResult { success, timedOut };

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

// A block that can be cancelled before it starts, waited for, and told to notify a queue.
class PLATFORM_DISPATCH_EXPORT DispatchWorkItem : public std::enable_shared_from_this<DispatchWorkItem> {
public:
    static std::shared_ptr<DispatchWorkItem> make(DispatchBlock block);
    explicit DispatchWorkItem(DispatchBlock block);

    // Runs the block now on this thread unless cancelled (each item runs at most once).
    void perform();
    void cancel();
    bool isCancelled() const;
    // Waits for the block to have run (or the item to be cancelled).
    void wait();
    DispatchTimeoutResult wait(DispatchTime deadline);
    // Runs `block` on `queue` once this item has run (immediately if it already has).
    void notify(const DispatchQueuePtr& queue, DispatchBlock block);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    DispatchBlock block_;
    bool cancelled_ = false;
    bool started_ = false;
    bool finished_ = false;
    std::vector<std::pair<DispatchQueuePtr, DispatchBlock>> notifications_;
};
using DispatchWorkItemPtr = std::shared_ptr<DispatchWorkItem>;

class PLATFORM_DISPATCH_EXPORT DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { main, global, serial, concurrent };

    // The main queue (the Qt GUI thread's event loop). Needs a QCoreApplication to run blocks.
    static const DispatchQueuePtr& main();
    static const DispatchQueuePtr& global(QoS qos = QoS::default_);
    static DispatchQueuePtr make(std::string label, QoS qos = QoS::default_, bool concurrent = false);

    virtual ~DispatchQueue();

    const std::string& label() const { return label_; }
    QoS qos() const { return qos_; }
    Kind kind() const { return kind_; }

    // Queues a block. Never runs it inline.
    virtual void async(DispatchBlock block) = 0;
    void async(const DispatchWorkItemPtr& item);
    // Runs the block on this queue and waits for it. On the main queue from the main thread, or on a
    // serial queue from inside itself, this would deadlock: it aborts with a message instead.
    void sync(const DispatchBlock& block);
    template <class F>
    auto syncResult(F&& f) -> decltype(f()) {
        std::optional<decltype(f())> out;
        sync([&] { out.emplace(f()); });
        return std::move(*out);
    }
    // Queues a block when the deadline (on Clock::current()) is reached.
    void asyncAfter(DispatchTime deadline, DispatchBlock block);
    void asyncAfter(DispatchTime deadline, const DispatchWorkItemPtr& item);

    // Whether the calling code runs on this queue right now (for serial queues: inside a block of
    // it; for the main queue: on the main thread).
    bool isCurrent() const;
    // The queue whose block is running on this thread, if any (the main queue on the main thread).
    static DispatchQueue* current();
    // Label of the current queue, or "" when unknown (for logs).
    static std::string currentLabel();

protected:
    DispatchQueue(std::string label, QoS qos, Kind kind);

private:
    std::string label_;
    QoS qos_;
    Kind kind_;
};

PLATFORM_DISPATCH_EXPORT bool isMainThread();

// How long one turn of the Qt event loop runs main-queue blocks at most before it lets the loop's
// other events (timers, input, painting) in; a block that starts within it runs to its end.
inline constexpr std::chrono::milliseconds mainQueueTurn{8};

// Aborts the process with `message` when not on the main thread.
PLATFORM_DISPATCH_EXPORT void dispatchPreconditionMain(const char* message = "must be called on the main thread");
// Aborts unless the caller runs on `queue`.
PLATFORM_DISPATCH_EXPORT void dispatchPreconditionOnQueue(const DispatchQueue& queue, const char* message = nullptr);

class PLATFORM_DISPATCH_EXPORT DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    // Returns true when a waiter was woken.
    bool signal();
    void wait();
    DispatchTimeoutResult wait(DispatchTime deadline);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
    long waiters_ = 0;
};

class PLATFORM_DISPATCH_EXPORT DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    static std::shared_ptr<DispatchGroup> make();
    void enter();
    void leave();
    void async(const DispatchQueuePtr& queue, DispatchBlock block);
    void wait();
    DispatchTimeoutResult wait(DispatchTime deadline);
    // Runs `block` on `queue` when the group becomes empty (at once if it is empty now).
    void notify(const DispatchQueuePtr& queue, DispatchBlock block);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_ = 0;
    std::vector<std::pair<DispatchQueuePtr, DispatchBlock>> notifications_;
};
using DispatchGroupPtr = std::shared_ptr<DispatchGroup>;

// A one-shot or repeating timer whose handler runs on a queue. Created suspended: call resume().
// Deadlines follow Clock::current(). Cancelling (or destroying) stops it and releases the handler;
// a handler already queued checks the cancel flag before running. schedule() again replaces the
// schedule; a non-positive interval means one-shot. Each due fire queues one handler run: on a
// concurrent queue two runs of one timer can overlap if a handler outlasts the interval.
class PLATFORM_DISPATCH_EXPORT DispatchSourceTimer : public std::enable_shared_from_this<DispatchSourceTimer> {
public:
    static std::shared_ptr<DispatchSourceTimer> make(DispatchQueuePtr queue);
    ~DispatchSourceTimer();

    // First fire at `deadline`, then every `interval` if given.
    void schedule(DispatchTime deadline, std::optional<std::chrono::nanoseconds> interval = std::nullopt);
    void setEventHandler(DispatchBlock handler);
    void resume();
    void cancel();
    bool isCancelled() const;

    struct State;
    explicit DispatchSourceTimer(DispatchQueuePtr queue);

private:
    std::shared_ptr<State> state_;
};
using DispatchSourceTimerPtr = std::shared_ptr<DispatchSourceTimer>;

}  // namespace platform
