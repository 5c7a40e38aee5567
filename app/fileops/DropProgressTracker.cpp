/*
 * Holds the cancel action and progress sink of one drop under a lock, and runs them only after
 * releasing it, so they may call back into the tracker.
 */
#include "app/fileops/DropProgressTracker.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace lumbra {

DropProgressTracker& DropProgressTracker::shared() {
    static auto* tracker = new DropProgressTracker();
    return *tracker;
}

void DropProgressTracker::start(std::function<void()> onCancel, std::function<void(double)> sink) {
    std::lock_guard guard(lock_);
    onCancel_ = std::move(onCancel);
    sink_ = std::move(sink);
    // Below any real fraction, so even a first 0.0 is 1.0 above it and passes.
    lastReported_ = -1.0;
}

void DropProgressTracker::cancel() {
    std::function<void()> action;
    {
        std::lock_guard guard(lock_);
        action = onCancel_;
    }
    if (action) action();
}

bool DropProgressTracker::hasCancel() {
    std::lock_guard guard(lock_);
    return static_cast<bool>(onCancel_);
}

void DropProgressTracker::update(double fraction) {
    const double v = std::min(fraction, 0.999);
    std::function<void(double)> sink;
    {
        std::lock_guard guard(lock_);
        // After 0.420, 0.424 is dropped and 0.426 passes; a smaller fraction is dropped too, as
        // its difference is negative.
        if (v < 0.999 && v - lastReported_ < 0.005) return;
        lastReported_ = v;
        sink = sink_;
    }
    if (sink) platform::DispatchQueue::main()->async([sink, v] { sink(v); });
}

void DropProgressTracker::finish(std::function<void()> clear) {
    std::function<void()> released;
    {
        std::lock_guard guard(lock_);
        released = std::move(onCancel_);
        onCancel_ = nullptr;
        sink_ = nullptr;
    }
    // Destroys the action's captures outside the lock, since their destructors may run code that
    // uses the tracker.
    released = nullptr;
    if (clear) platform::DispatchQueue::main()->async(std::move(clear));
}

double DropProgressTracker::lastReported() {
    std::lock_guard guard(lock_);
    return lastReported_;
}

}  // namespace lumbra
