// Global, serial and concurrent queues over the worker pools; which queue the caller runs on; sync.

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/WorkerPool.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>

namespace platform {

namespace detail {

namespace {
thread_local const QueueFrame* t_frame = nullptr;
thread_local std::string t_threadName;
}  // namespace

const QueueFrame* currentFrame() { return t_frame; }

FrameScope::FrameScope(const DispatchQueue* queue, const QueueFrame* parent)
    : frame_{queue, parent}, saved_(t_frame) {
    t_frame = &frame_;
}

FrameScope::~FrameScope() { t_frame = saved_; }

std::string threadNameFor(const std::string& label) {
    constexpr size_t kMax = 15;
    std::string name = label;
    while (name.size() > kMax) {
        auto dot = name.find('.');
        if (dot == std::string::npos || dot + 1 >= name.size()) break;
        name.erase(0, dot + 1);
    }
    if (name.size() > kMax) name.resize(kMax);
    return name;
}

void nameWorkerThread(const std::string& label) {
    if (!WorkerPool::current() || t_threadName == label) return;
    t_threadName = label;
    pthread_setname_np(pthread_self(), threadNameFor(label).c_str());
}

void fatal(const std::string& message) {
    std::fprintf(stderr, "dispatch: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

std::optional<std::chrono::nanoseconds> timeUntil(DispatchTime deadline) {
    if (deadline >= DispatchTime::distantFuture()) return std::nullopt;
    auto left = deadline.uptime - Clock::current().uptime();
    return std::max(left, std::chrono::nanoseconds(0));
}

namespace {

void runBlock(const DispatchQueue& queue, const DispatchBlock& block) {
    FrameScope frame(&queue);
    nameWorkerThread(queue.label());
    BlockActivityScope activity(queue.label());
    block();
}

// A concurrent queue: blocks go straight to the pool of its QoS.
class ConcurrentQueue final : public DispatchQueue {
public:
    ConcurrentQueue(std::string label, QoS qos, Kind kind)
        : DispatchQueue(std::move(label), qos, kind), pool_(WorkerPool::forQoS(qos)) {}

    using DispatchQueue::async;

    void async(DispatchBlock block) override {
        // A private queue stays alive while its blocks wait; the global ones live forever anyway.
        pool_.submit([self = shared_from_this(), block = std::move(block)] { runBlock(*self, block); });
    }

private:
    WorkerPool& pool_;
};

// A serial queue: a strand on the pool of its QoS. At most one drain task is in the pool at a time;
// it runs the blocks in order and gives its thread back after a batch, so a busy queue cannot keep
// a worker from the other queues' work.
class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(std::string label, QoS qos)
        : DispatchQueue(std::move(label), qos, Kind::serial), pool_(WorkerPool::forQoS(qos)) {}

    using DispatchQueue::async;

    void async(DispatchBlock block) override {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(block));
            if (scheduled_) return;
            scheduled_ = true;
        }
        schedule(std::static_pointer_cast<SerialQueue>(shared_from_this()));
    }

private:
    static constexpr int kBatch = 64;

    void schedule(std::shared_ptr<SerialQueue> self) {
        pool_.submit([self = std::move(self)]() mutable { self->drain(self); });
    }

    void drain(std::shared_ptr<SerialQueue>& self) {
        FrameScope frame(this);
        nameWorkerThread(label());
        for (int i = 0; i < kBatch; ++i) {
            DispatchBlock block;
            {
                std::lock_guard lock(mutex_);
                // At the end of the process a drain that is running starts no further block; what
                // waits stays queued (and scheduled, so nothing reschedules it).
                if (detail::WorkerPool::allClosed()) return;
                if (items_.empty()) {
                    scheduled_ = false;
                    return;
                }
                block = std::move(items_.front());
                items_.pop_front();
            }
            BlockActivityScope activity(label());
            block();
        }
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) {
                scheduled_ = false;
                return;
            }
        }
        schedule(std::move(self));
    }

    WorkerPool& pool_;
    std::mutex mutex_;
    std::deque<DispatchBlock> items_;
    bool scheduled_ = false;
};

}  // namespace
}  // namespace detail

DispatchQueue::DispatchQueue(std::string label, QoS qos, Kind kind)
    : label_(std::move(label)), qos_(qos), kind_(kind) {}

DispatchQueue::~DispatchQueue() = default;

const DispatchQueuePtr& DispatchQueue::global(QoS qos) {
    auto make = [](const char* label, QoS q) {
        return new DispatchQueuePtr(std::make_shared<detail::ConcurrentQueue>(label, q, Kind::global));
    };
    static const DispatchQueuePtr* queues[] = {
        make("global.background", QoS::background), make("global.utility", QoS::utility),
        make("global.default", QoS::default_),      make("global.userInitiated", QoS::userInitiated),
        make("global.userInteractive", QoS::userInteractive),
    };
    switch (qos) {
        case QoS::background: return *queues[0];
        case QoS::utility: return *queues[1];
        case QoS::userInitiated: return *queues[3];
        case QoS::userInteractive: return *queues[4];
        case QoS::default_:
        case QoS::unspecified: break;
    }
    return *queues[2];
}

DispatchQueuePtr DispatchQueue::make(std::string label, QoS qos, bool concurrent) {
    if (concurrent) return std::make_shared<detail::ConcurrentQueue>(std::move(label), qos, Kind::concurrent);
    return std::make_shared<detail::SerialQueue>(std::move(label), qos);
}

void DispatchQueue::async(const DispatchWorkItemPtr& item) {
    async([item] { item->perform(); });
}

void DispatchQueue::sync(const DispatchBlock& block) {
    // Waiting for a queue that the caller itself holds up can never end.
    if (kind_ == Kind::main && isMainThread())
        detail::fatal("sync onto the main queue from the main thread would deadlock");
    if (kind_ == Kind::main || kind_ == Kind::serial) {
        for (auto* f = detail::currentFrame(); f; f = f->parent)
            if (f->queue == this)
                detail::fatal("sync onto queue \"" + label_ + "\" from code that this queue is waiting for would deadlock");
    }

    // The block runs "inside" the caller's queues as well: they are blocked until it returns.
    detail::QueueFrame mainRoot{DispatchQueue::main().get(), nullptr};
    const detail::QueueFrame* caller = detail::currentFrame();
    if (!caller && isMainThread()) caller = &mainRoot;

    if (kind_ != Kind::main && detail::WorkerPool::allClosed()) {
        // At the end of the process no worker runs blocks any more (closeWorkerPoolsForExit), and
        // none still runs one of this queue's: the caller runs it.
        detail::FrameScope frame(this, caller);
        block();
        return;
    }

    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    async([&] {
        {
            detail::FrameScope frame(this, caller);
            try {
                block();
            } catch (...) {
                error = std::current_exception();
            }
        }
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_one();  // under the lock: the waiter's stack frame owns cv
    });
    std::unique_lock lock(mutex);
    if (!done) {
        lock.unlock();
        detail::BlockingScope blocking;
        lock.lock();
        cv.wait(lock, [&] { return done; });
    }
    if (error) std::rethrow_exception(error);
}

void DispatchQueue::asyncAfter(DispatchTime deadline, DispatchBlock block) {
    detail::TimerService::shared().add(deadline, std::nullopt,
                                       [self = shared_from_this(), block = std::move(block)] {
                                           self->async(block);
                                           return true;
                                       });
}

void DispatchQueue::asyncAfter(DispatchTime deadline, const DispatchWorkItemPtr& item) {
    asyncAfter(deadline, [item] { item->perform(); });
}

bool DispatchQueue::isCurrent() const {
    for (auto* f = detail::currentFrame(); f; f = f->parent)
        if (f->queue == this) return true;
    return kind_ == Kind::main && isMainThread();
}

DispatchQueue* DispatchQueue::current() {
    if (auto* f = detail::currentFrame()) return const_cast<DispatchQueue*>(f->queue);
    return isMainThread() ? main().get() : nullptr;
}

std::string DispatchQueue::currentLabel() {
    auto* q = current();
    return q ? q->label() : std::string();
}

void dispatchPreconditionMain(const char* message) {
    if (!isMainThread()) detail::fatal(message ? message : "must be called on the main thread");
}

void dispatchPreconditionOnQueue(const DispatchQueue& queue, const char* message) {
    if (queue.isCurrent()) return;
    std::string text = message ? message : "must be called on queue \"" + queue.label() + "\"";
    text += " (running on \"" + DispatchQueue::currentLabel() + "\")";
    detail::fatal(text);
}

}  // namespace platform
