#pragma once

// Internals shared by the dispatch sources; not installed, not exported.

#include "platform/dispatch/Dispatch.h"

#include <chrono>
#include <optional>

namespace platform::detail {

// What the calling thread runs "inside": the queue of the block running now and, for a block run by
// sync(), the frames of the caller that waits for it. sync() walks the chain to refuse waits that can
// never end, and isCurrent() walks it because a caller blocked in sync() still owns its queue.
struct QueueFrame {
    const DispatchQueue* queue = nullptr;
    const QueueFrame* parent = nullptr;
};

const QueueFrame* currentFrame();

class FrameScope {
public:
    explicit FrameScope(const DispatchQueue* queue, const QueueFrame* parent = nullptr);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    QueueFrame frame_;
    const QueueFrame* saved_;
};

// Names the calling pool thread after the queue whose blocks it runs (when that changes).
void nameWorkerThread(const std::string& label);
// The at most 15 characters the kernel keeps of a thread name, picked from a queue label:
// leading reverse-DNS parts are dropped first ("com.qendro.Lumbra.PackMemoryStore" -> "PackMemoryStore").
std::string threadNameFor(const std::string& label);

// Marks the calling pool worker as blocked for the scope's lifetime, so its pool may add a thread
// while work waits. Does nothing on other threads (the main thread, foreign threads).
class BlockingScope {
public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

private:
    void* pool_;
};

// Prints `message` to stderr and aborts.
[[noreturn]] void fatal(const std::string& message);

// The real-time span left until `deadline` on the clock in force, or nullopt for "never".
std::optional<std::chrono::nanoseconds> timeUntil(DispatchTime deadline);

// Waits on `cv` until `ready()` or `deadline`; returns ready(). Marks a pool worker as blocked.
template <class Lock, class Pred>
bool waitUntilDeadline(std::condition_variable& cv, Lock& lock, DispatchTime deadline, Pred ready) {
    if (ready()) return true;
    auto span = timeUntil(deadline);
    if (span && span->count() <= 0) return false;
    lock.unlock();
    BlockingScope blocking;
    lock.lock();
    if (!span) {
        cv.wait(lock, ready);
        return true;
    }
    // Bounded so the steady-clock arithmetic cannot overflow; a span this long is "forever" anyway.
    constexpr std::chrono::nanoseconds cap = std::chrono::hours(24 * 365 * 10);
    return cv.wait_for(lock, std::min(*span, cap), ready);
}

// The main queue's internals used by the test helpers.
int drainMainQueue();
// Waits up to `span` of real time for a block to be queued on the main queue.
void waitForMainWork(std::chrono::nanoseconds span);

}  // namespace platform::detail
