#pragma once

// Connects a running drop copy to the copy-progress pill: the pill's cancel button calls onCancel,
// and the engine's progress reaches the pill's fraction, throttled to steps of 0.005 (every value
// at 0.999 passes) and handed over on the main queue.
//
//   auto& tracker = DropProgressTracker::shared();
//   tracker.start([] { FileChunkedCopier::shared().cancel(); },
//                 [](double f) { MainViewModel::shared().setCopyFraction(f); });   // the drop start
//   tracker.update(0.42);                               // the engine, any thread
//   tracker.finish([] { MainViewModel::shared().copyProgress = std::nullopt; });   // the drop's end
//
// Threads: any; the sink and the finish step run on the main queue. Lifetime: shared() exists for
// the whole process.

#include <functional>
#include <mutex>

namespace lumbra {

class DropProgressTracker {
public:
    static DropProgressTracker& shared();

    // A drop starts: its cancel action and where fractions go; the throttle starts afresh.
    void start(std::function<void()> onCancel, std::function<void(double)> sink);
    // The pill's cancel button; nothing when no drop runs.
    void cancel();
    bool hasCancel();
    // A fraction (capped at 0.999); passes the throttle or is dropped.
    void update(double fraction);
    // The drop ended: the cancel action is released at once, `clear` runs on the main queue.
    void finish(std::function<void()> clear = nullptr);

    double lastReported();

private:
    std::mutex lock_;
    std::function<void()> onCancel_;
    std::function<void(double)> sink_;
    double lastReported_ = -1.0;
};

}  // namespace lumbra
