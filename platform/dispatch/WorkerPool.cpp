#include "platform/dispatch/WorkerPool.h"

#include "platform/dispatch/DispatchInternal.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>

namespace platform::detail {

namespace {

using namespace std::chrono_literals;

// Extra threads leave after this long without work; the first `width` stay.
constexpr auto kIdleExit = 5s;
// How often the monitor looks at pools whose queued work is not being picked up.
constexpr auto kMonitorTick = 20ms;

thread_local WorkerPool* t_pool = nullptr;
std::atomic<bool> g_allClosed{false};
thread_local int t_blockingDepth = 0;

int hardwareWidth() {
    unsigned n = std::thread::hardware_concurrency();
    return std::max(2, static_cast<int>(n));
}

// Whether a thread of this process is running or runnable (state 'R'), from /proc.
bool isRunning(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    // "tid (comm) S ..." where comm may hold spaces and parentheses: the state follows the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    return line[close + 2] == 'R';
}

// One thread for all pools; it sleeps until a pool reports work that no worker could take.
class Monitor {
public:
    static Monitor& shared() {
        static Monitor* monitor = new Monitor();
        return *monitor;
    }

    void arm(WorkerPool* pool) {
        {
            std::lock_guard lock(mutex_);
            if (std::find(watched_.begin(), watched_.end(), pool) != watched_.end()) return;
            watched_.push_back(pool);
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        cv_.notify_one();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "pool.monitor");
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return !watched_.empty(); });
            cv_.wait_for(lock, kMonitorTick);
            auto pools = watched_;
            lock.unlock();
            std::vector<WorkerPool*> settled;
            for (auto* pool : pools)
                if (!pool->checkStarvation()) settled.push_back(pool);
            lock.lock();
            for (auto* pool : settled) std::erase(watched_, pool);
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<WorkerPool*> watched_;
    bool started_ = false;
};

}  // namespace

WorkerPool::WorkerPool(std::string name, int niceness)
    : name_(std::move(name)), niceness_(niceness), width_(hardwareWidth()) {}

namespace {

WorkerPool* const* qosPools() {
    // Lower QoS runs at a higher nice value so background crawls yield the CPU to the interface.
    static WorkerPool* pools[] = {
        new WorkerPool("global.background", 10), new WorkerPool("global.utility", 5),
        new WorkerPool("global.default", 0),     new WorkerPool("global.userInitiated", 0),
        new WorkerPool("global.userInteractive", 0),
    };
    return pools;
}

}  // namespace

WorkerPool& WorkerPool::forQoS(QoS qos) {
    WorkerPool* const* pools = qosPools();
    switch (qos) {
        case QoS::background: return *pools[0];
        case QoS::utility: return *pools[1];
        case QoS::userInitiated: return *pools[3];
        case QoS::userInteractive: return *pools[4];
        case QoS::default_:
        case QoS::unspecified: break;
    }
    return *pools[2];
}

WorkerPool* WorkerPool::current() { return t_pool; }

void WorkerPool::submit(Task task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    wakeOrSpawnLocked();
}

void WorkerPool::wakeOrSpawnLocked() {
    if (closed_) return;
    // A worker already on its way to the queue takes this work and wakes the next one if more
    // waits: a burst of posts costs one wake-up, not one per post.
    if (searching_ > 0) return;
    if (!idle_.empty()) {
        IdleSlot* slot = idle_.back();
        idle_.pop_back();
        slot->woken = true;
        ++searching_;
        // Notified under the lock: the slot lives on the worker's stack and may go once it sees woken.
        slot->cv.notify_one();
        return;
    }
    if (threads_ - blocked_ < width_ && spawnLocked()) return;
    Monitor::shared().arm(this);
}

bool WorkerPool::spawnLocked() {
    if (threads_ >= kMaxThreads) return false;
    try {
        std::thread([this] { workerMain(); }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "dispatch: cannot start a worker for %s: %s\n", name_.c_str(), e.what());
        return false;
    }
    ++threads_;
    ++searching_;
    return true;
}

void WorkerPool::workerMain() {
    t_pool = this;
    pid_t tid = ::gettid();
    nameWorkerThread(name_);
    if (niceness_ != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceness_);

    std::unique_lock lock(mutex_);
    tids_.push_back(tid);
    bool searching = true;  // counted in searching_ by whoever started or woke this worker
    for (;;) {
        if (!queue_.empty() && !closed_) {
            Task task = std::move(queue_.front());
            queue_.pop_front();
            ++dequeued_;
            ++running_;
            if (searching) {
                searching = false;
                --searching_;
                if (!queue_.empty()) wakeOrSpawnLocked();
            }
            lock.unlock();
            task();
            task = nullptr;  // release what the block captured before taking the lock again
            lock.lock();
            --running_;
            if (closed_ && running_ == 0) quiet_.notify_all();
            continue;
        }
        if (searching) {
            searching = false;
            --searching_;
        }
        IdleSlot slot;
        idle_.push_back(&slot);
        if (slot.cv.wait_for(lock, kIdleExit, [&] { return slot.woken; })) {
            searching = true;
            continue;
        }
        std::erase(idle_, &slot);
        if (threads_ > width_) {
            --threads_;
            std::erase(tids_, tid);
            return;
        }
    }
}

void WorkerPool::enterBlocking() {
    std::lock_guard lock(mutex_);
    ++blocked_;
    if (!queue_.empty()) wakeOrSpawnLocked();
}

void WorkerPool::leaveBlocking() {
    std::lock_guard lock(mutex_);
    --blocked_;
}

bool WorkerPool::checkStarvation() {
    std::vector<pid_t> tids;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || closed_) {
            dequeuedAtLastCheck_ = dequeued_;
            return false;
        }
        if (!idle_.empty()) {
            wakeOrSpawnLocked();
            return true;
        }
        if (dequeued_ != dequeuedAtLastCheck_) {  // workers are getting through it
            dequeuedAtLastCheck_ = dequeued_;
            return true;
        }
        tids = tids_;
    }
    int running = 0;
    for (pid_t tid : tids)
        if (isRunning(tid)) ++running;
    std::lock_guard lock(mutex_);
    // Every worker that is not running sits in a wait we cannot see: add threads up to the width.
    size_t want = std::min(queue_.size(), static_cast<size_t>(std::max(0, width_ - running)));
    for (size_t i = 0; i < want; ++i)
        if (!spawnLocked()) break;
    return !queue_.empty();
}

bool WorkerPool::close(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    return quiet_.wait_until(lock, deadline, [&] { return running_ == 0; });
}

bool WorkerPool::closeAll(std::chrono::steady_clock::time_point deadline) {
    g_allClosed = true;
    WorkerPool* const* pools = qosPools();
    // All closed before any wait: a block finishing in one pool must not start more in another.
    for (int i = 0; i < 5; ++i) {
        std::lock_guard lock(pools[i]->mutex_);
        pools[i]->closed_ = true;
    }
    bool quiet = true;
    for (int i = 0; i < 5; ++i) quiet = pools[i]->close(deadline) && quiet;
    return quiet;
}

bool WorkerPool::allClosed() { return g_allClosed; }

WorkerPool::Stats WorkerPool::stats() {
    std::lock_guard lock(mutex_);
    return {threads_, static_cast<int>(idle_.size()), blocked_, queue_.size()};
}

BlockingScope::BlockingScope() : pool_(nullptr) {
    if (t_pool && t_blockingDepth++ == 0) {
        pool_ = t_pool;
        t_pool->enterBlocking();
    }
}

BlockingScope::~BlockingScope() {
    if (!t_pool) return;
    --t_blockingDepth;
    if (pool_) static_cast<WorkerPool*>(pool_)->leaveBlocking();
}

}  // namespace platform::detail
