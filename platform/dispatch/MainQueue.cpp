// The main queue: blocks run on the thread of the Qt event loop, in posting order.
//
// Posting appends to a deque under a mutex and, unless a wake-up is already on its way, posts one
// queued call to the QCoreApplication object. The wake-up runs the blocks that were queued when it
// started; blocks they post get a new wake-up, so Qt events (input, painting, timers) interleave
// with a queue that keeps feeding itself. A wake-up also stops once its blocks have held the
// thread for a turn's worth of time (mainQueueTurn) and leaves the rest to a new one: a burst of
// work queued at once (a pass's results, signals, the next slice) must not add up into one long
// stay away from the event loop, each block being short.

#include "platform/dispatch/DispatchInternal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

namespace {

// The thread that constructed the QCoreApplication; before there is one, the process's first thread.
std::atomic<pid_t> g_mainTid{0};

pid_t currentTid() {
    thread_local pid_t tid = ::gettid();
    return tid;
}

class MainQueue;
MainQueue& mainQueue();

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main", QoS::userInteractive, Kind::main) {}

    using DispatchQueue::async;

    void async(DispatchBlock block) override {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(block));
            requestWakeLocked();
        }
        posted_.notify_all();
    }

    // Runs blocks until the queue is empty (including those queued meanwhile); returns the count.
    int drainAll() {
        int count = 0;
        while (runOne()) ++count;
        return count;
    }

    void waitForWork(std::chrono::nanoseconds span) {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, span, [&] { return !items_.empty(); });
    }

    // A QCoreApplication was just constructed: wake it for blocks posted before it existed.
    void applicationStarted() {
        std::lock_guard lock(mutex_);
        wakeTarget_ = nullptr;
        if (!items_.empty()) requestWakeLocked();
    }

private:
    void requestWakeLocked() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;  // drained by applicationStarted() or by hand
        // A wake-up posted to an application object that has since gone was dropped with it.
        if (wakeTarget_ == app) return;
        wakeTarget_ = app;
        // The call captures nothing and finds the queue itself: Qt's event queue is opaque to the
        // thread sanitizer, so a capture written here and read there would look like a race; the
        // queue's own lock, taken first thing in wake(), orders everything the call touches. Qt
        // frees the call on the main thread, unrun when the application object goes with the call
        // still pending: the call's destructor takes wakeCallMutex_, held here while Qt makes it.
        std::lock_guard post(wakeCallMutex_);
        QMetaObject::invokeMethod(app, WakeCall{}, Qt::QueuedConnection);
    }

    struct WakeCall {
        void operator()() const { mainQueue().wake(); }
        // Recursive: Qt may free the call (or its moved-from temporary) on the posting thread,
        // inside requestWakeLocked().
        ~WakeCall() { std::lock_guard order(mainQueue().wakeCallMutex_); }
    };

    void wake() {
        size_t count;
        {
            std::lock_guard lock(mutex_);
            wakeTarget_ = nullptr;
            count = items_.size();
        }
        const auto until = std::chrono::steady_clock::now() + mainQueueTurn;
        for (size_t i = 0; i < count; ++i) {
            if (!runOne()) break;
            if (i + 1 < count && std::chrono::steady_clock::now() >= until) {
                // The rest after what waits in Qt's own queue: a wake-up for it goes behind that.
                std::lock_guard lock(mutex_);
                if (!items_.empty()) requestWakeLocked();
                break;
            }
        }
    }

    bool runOne() {
        DispatchBlock block;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) return false;
            block = std::move(items_.front());
            items_.pop_front();
        }
        detail::FrameScope frame(this);
        block();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<DispatchBlock> items_;
    QCoreApplication* wakeTarget_ = nullptr;  // the application a wake-up is pending on, if any
    std::recursive_mutex wakeCallMutex_;       // after mutex_ when both are taken
};

MainQueue& mainQueue() {
    // Never destroyed: blocks may be posted from threads that outlive static destruction.
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return **queue;
}

void onApplicationConstructed() {
    g_mainTid.store(currentTid(), std::memory_order_release);
    mainQueue().applicationStarted();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(onApplicationConstructed)

const DispatchQueuePtr& DispatchQueue::main() {
    static const DispatchQueuePtr* ptr =
        new DispatchQueuePtr(std::static_pointer_cast<DispatchQueue>(mainQueue().shared_from_this()));
    return *ptr;
}

bool isMainThread() {
    pid_t main = g_mainTid.load(std::memory_order_acquire);
    return currentTid() == (main ? main : ::getpid());
}

namespace detail {

int drainMainQueue() { return mainQueue().drainAll(); }

void waitForMainWork(std::chrono::nanoseconds span) { mainQueue().waitForWork(span); }

}  // namespace detail

}  // namespace platform
