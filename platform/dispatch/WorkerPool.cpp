#include "platform/dispatch/WorkerPool.h"

#include "platform/dispatch/DispatchInternal.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

namespace platform::detail {

namespace {

using namespace std::chrono_literals;

// Extra threads leave after this long without work; the first `width` stay.
constexpr auto kIdleExit = 5s;
// How long the close waits beyond its bound for workers that run no block any more and are only
// ending (see closeAll).
constexpr auto kEndingBound = 10s;
// How often the monitor looks at pools whose queued work is not being picked up.
constexpr auto kMonitorTick = 20ms;

thread_local WorkerPool* t_pool = nullptr;
std::atomic<bool> g_allClosed{false};
thread_local int t_blockingDepth = 0;
thread_local WorkerPool::Activity* t_activity = nullptr;

// The cores the process may run on: its CPU affinity (a process pinned with taskset, or confined by
// a cpuset), not every core of the machine, which would let a pool keep more workers runnable than
// there are cores for them and the main thread.
int hardwareWidth() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int n = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(2, n);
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

WorkerPool::WorkerPool(std::string name, int niceness, bool batch)
    : name_(std::move(name)), niceness_(niceness), batch_(batch), width_(hardwareWidth()) {}

namespace {

WorkerPool* const* qosPools() {
    // Every QoS below the interface's runs below the main thread (nice 0), the lower the further
    // below, and as batch work: a worker that wakes never preempts the running main thread, and
    // on cores that the main thread shares with the pools it gets the larger share. Only the
    // user-interactive pool runs as the main thread does.
    static WorkerPool* pools[] = {
        new WorkerPool("global.background", 10, true), new WorkerPool("global.utility", 5, true),
        new WorkerPool("global.default", 3, true),     new WorkerPool("global.userInitiated", 2, true),
        new WorkerPool("global.userInteractive", 0, false),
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
    // Workers that left after idling are reaped here once they have ended, so their handles do not
    // pile up in a long run.
    std::erase_if(departed_, [](pthread_t t) { return ::pthread_tryjoin_np(t, nullptr) == 0; });
    pthread_t thread;
    if (const int error = ::pthread_create(&thread, nullptr, &WorkerPool::workerEntry, this); error != 0) {
        std::fprintf(stderr, "dispatch: cannot start a worker for %s: %s\n", name_.c_str(), std::strerror(error));
        return false;
    }
    // The new worker needs the lock held here before it looks for its own handle.
    workers_.push_back(thread);
    ++threads_;
    ++searching_;
    return true;
}

void* WorkerPool::workerEntry(void* pool) {
    static_cast<WorkerPool*>(pool)->workerMain();
    return nullptr;
}

void WorkerPool::workerMain() {
    t_pool = this;
    pid_t tid = ::gettid();
    nameWorkerThread(name_);
    // A new thread inherits the policy and nice value of the thread that started it (which may be
    // a worker of another pool): each worker takes its pool's own. Raising a priority above the
    // starter's may be refused without the privilege; the worker then keeps the lower one.
    const sched_param none{};
    ::sched_setscheduler(0, batch_ ? SCHED_BATCH : SCHED_OTHER, &none);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceness_);

    auto activity = std::make_shared<Activity>();
    activity->tid = tid;
    t_activity = activity.get();

    std::unique_lock lock(mutex_);
    tids_.push_back(tid);
    activities_.push_back(activity);
    bool searching = true;  // counted in searching_ by whoever started or woke this worker
    for (;;) {
        if (closed_) break;
        if (!queue_.empty()) {
            Task task = std::move(queue_.front());
            queue_.pop_front();
            ++dequeued_;
            if (searching) {
                searching = false;
                --searching_;
                if (!queue_.empty()) wakeOrSpawnLocked();
            }
            lock.unlock();
            task();
            task = nullptr;  // release what the block captured before taking the lock again
            lock.lock();
            continue;
        }
        if (searching) {
            searching = false;
            --searching_;
        }
        IdleSlot slot;
        idle_.push_back(&slot);
        slot.cv.wait_for(lock, kIdleExit, [&] { return slot.woken || closed_; });
        if (slot.woken) {  // taken off idle_ by whoever woke it
            searching = true;
            continue;
        }
        std::erase(idle_, &slot);
        if (closed_ || threads_ > width_) break;
    }
    if (searching) --searching_;
    --threads_;
    std::erase(tids_, tid);
    std::erase(activities_, activity);
    t_activity = nullptr;
    const pthread_t self = ::pthread_self();
    std::erase_if(workers_, [&](pthread_t t) { return ::pthread_equal(t, self); });
    departed_.push_back(self);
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
    std::vector<pthread_t> threads;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Idle workers leave now; the slots live on their stacks, so they are notified under the lock.
        for (IdleSlot* slot : idle_) slot->cv.notify_one();
        // No worker starts once the pool is closed, so these are all there will be.
        threads = workers_;
        threads.insert(threads.end(), departed_.begin(), departed_.end());
    }
    std::vector<pthread_t> joined;
    for (pthread_t t : threads)
        if (joinBy(t, deadline)) joined.push_back(t);
    std::lock_guard lock(mutex_);
    auto wasJoined = [&](pthread_t t) {
        return std::any_of(joined.begin(), joined.end(), [&](pthread_t j) { return ::pthread_equal(t, j); });
    };
    std::erase_if(workers_, wasJoined);
    std::erase_if(departed_, wasJoined);
    return workers_.empty() && departed_.empty();
}

bool WorkerPool::closeAll(std::chrono::steady_clock::time_point deadline) {
    g_allClosed = true;
    WorkerPool* const* pools = qosPools();
    // All closed, and every idle worker told, before any wait: a block finishing in one pool must
    // not start more in another, and a pool waited for last must not have its idle workers start
    // leaving only then.
    for (int i = 0; i < 5; ++i) {
        std::lock_guard lock(pools[i]->mutex_);
        pools[i]->closed_ = true;
        for (IdleSlot* slot : pools[i]->idle_) slot->cv.notify_one();
    }
    bool ended = true;
    for (int i = 0; i < 5; ++i) ended = pools[i]->close(deadline) && ended;
    if (ended) return true;
    // The bound is for blocks: one still running may use what the caller is about to tear down.
    // A worker that runs none has returned from its last block and starts no other; what is left
    // of it is the thread's own end (its thread-local objects, the sanitizers' bookkeeping), which
    // only a lack of processor time can stretch: a busy machine leaves a background worker at its
    // low priority next to nothing while the main thread waits here. Such workers get a further,
    // longer bound, so a loaded machine still ends through the teardown; it is still a bound, so a
    // thread-local destructor that hangs cannot hold the process for ever.
    const auto workers = runningWorkers();
    if (std::any_of(workers.begin(), workers.end(), [](const Running& worker) { return !worker.queue.empty(); })) return false;
    const auto endingDeadline = std::max(deadline, std::chrono::steady_clock::now()) + kEndingBound;
    ended = true;
    for (int i = 0; i < 5; ++i) ended = pools[i]->close(endingDeadline) && ended;
    return ended;
}

bool WorkerPool::allClosed() { return g_allClosed; }

std::vector<WorkerPool::Running> WorkerPool::runningWorkers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Running> running;
    WorkerPool* const* pools = qosPools();
    for (int i = 0; i < 5; ++i) {
        std::vector<std::shared_ptr<Activity>> activities;
        {
            std::lock_guard lock(pools[i]->mutex_);
            activities = pools[i]->activities_;
        }
        for (const auto& activity : activities) {
            std::lock_guard lock(activity->mutex);
            running.push_back({pools[i]->name_, activity->tid, activity->queue,
                               activity->queue.empty() ? std::chrono::steady_clock::duration{} : now - activity->since});
        }
    }
    return running;
}

BlockActivityScope::BlockActivityScope(const std::string& label) : activity_(t_activity) {
    if (!activity_) return;
    std::lock_guard lock(activity_->mutex);
    if (activity_->queue != label) activity_->queue = label;  // the same queue's blocks allocate nothing
    activity_->since = std::chrono::steady_clock::now();
}

BlockActivityScope::~BlockActivityScope() {
    if (!activity_) return;
    std::lock_guard lock(activity_->mutex);
    activity_->queue.clear();
}

WorkerPool::Stats WorkerPool::stats() {
    std::lock_guard lock(mutex_);
    return {threads_, static_cast<int>(idle_.size()), blocked_, queue_.size()};
}

bool joinBy(pthread_t thread, std::chrono::steady_clock::time_point deadline) {
    // The join that takes a deadline on the wall clock, which the thread sanitizer knows as a
    // join (it does not know pthread_clockjoin_np, and took every thread joined with it for a
    // leaked thread): the time left on the steady deadline, from the wall clock read just before.
    const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    const long long ns = static_cast<long long>(until.tv_nsec) + std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    return ::pthread_timedjoin_np(thread, nullptr, &until) == 0;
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
