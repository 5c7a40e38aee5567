#pragma once

// The elastic thread pool behind the global queues, one per QoS. Not exported.

#include "platform/dispatch/Dispatch.h"

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::detail {

// Runs tasks on up to `width` (hardware threads) running workers. A worker that blocks does not
// count against the width: our own waits (semaphores, groups, sync, work items) say so at once
// (BlockingScope), and a monitor notices workers blocked elsewhere (mutexes, I/O) by their kernel
// state when queued work makes no progress. Threads beyond the width leave after a few idle seconds.
class WorkerPool {
public:
    using Task = std::function<void()>;

    // Workers run at `niceness` and, when `batch`, under SCHED_BATCH (see qosPools()).
    WorkerPool(std::string name, int niceness, bool batch);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The pool of a QoS (created on first use, never destroyed).
    static WorkerPool& forQoS(QoS qos);
    // The pool whose worker is the calling thread, or nullptr.
    static WorkerPool* current();

    void submit(Task task);

    void enterBlocking();
    void leaveBlocking();

    // Called by the monitor while work waits; returns whether work still waits.
    bool checkStarvation();

    // Process teardown: the pool starts no block from now on (queued and later blocks are kept,
    // never run, so nothing they hold is touched while the process goes), its workers leave as soon
    // as they run no block, and the call joins each of them, or gives up at the deadline. Joined,
    // a worker has also destroyed its thread-local objects (Qt's per-thread font and image caches
    // among them), which must happen while what they belong to still exists. Returns whether every
    // worker has ended.
    bool close(std::chrono::steady_clock::time_point deadline);
    // Closes every QoS pool at once, then waits for each; workers that run no block at the deadline
    // are waited for a while longer. See closeWorkerPoolsForExit.
    static bool closeAll(std::chrono::steady_clock::time_point deadline);
    static bool allClosed();

    struct Stats {
        int threads = 0;
        int idle = 0;
        int blocked = 0;
        size_t queued = 0;
    };
    Stats stats();

    static constexpr int kMaxThreads = 512;

    // A worker of some pool that has not ended, and the block it runs (for the report of an exit
    // that could not wait for it).
    struct Running {
        std::string pool;
        pid_t tid = 0;
        std::string queue;  // the label of the queue whose block it runs; empty between blocks
        std::chrono::steady_clock::duration runningFor{};
    };
    // Every worker of every QoS pool that has not ended yet.
    static std::vector<Running> runningWorkers();

    // What the calling worker does, kept for runningWorkers(); per block, so it is cheap: one
    // uncontended lock at the start and one at the end.
    struct Activity;

private:
    struct IdleSlot {
        std::condition_variable cv;
        bool woken = false;
    };

    static void* workerEntry(void* pool);
    void workerMain();
    // Hands queued work to an idle worker or a new thread if the pool may grow; else arms the monitor.
    void wakeOrSpawnLocked();
    bool spawnLocked();

    const std::string name_;
    const int niceness_;
    const bool batch_;
    const int width_;

    std::mutex mutex_;
    std::deque<Task> queue_;
    std::vector<IdleSlot*> idle_;  // LIFO: the most recently idle worker is woken first
    std::vector<pid_t> tids_;
    // One per worker that has not ended (removed by the worker as it leaves).
    std::vector<std::shared_ptr<Activity>> activities_;
    // Every worker is joinable: a live one is in workers_; one that has left (idle too long, or the
    // pool closed) moves to departed_ and is joined by the next spawn (if it has ended) or by close.
    std::vector<pthread_t> workers_;
    std::vector<pthread_t> departed_;
    int threads_ = 0;
    int blocked_ = 0;
    int searching_ = 0;  // started or woken workers that have not reached the queue yet
    bool closed_ = false;
    uint64_t dequeued_ = 0;
    uint64_t dequeuedAtLastCheck_ = 0;
};

struct WorkerPool::Activity {
    pid_t tid = 0;
    std::mutex mutex;
    std::string queue;
    std::chrono::steady_clock::time_point since{};
};

// Marks the calling pool worker as running a block of the queue `label` for the scope's lifetime.
// Does nothing on other threads.
class BlockActivityScope {
public:
    explicit BlockActivityScope(const std::string& label);
    ~BlockActivityScope();
    BlockActivityScope(const BlockActivityScope&) = delete;
    BlockActivityScope& operator=(const BlockActivityScope&) = delete;

private:
    WorkerPool::Activity* activity_;
};

// Joins `thread` unless it is still running at `deadline`; returns whether it was joined.
bool joinBy(pthread_t thread, std::chrono::steady_clock::time_point deadline);

}  // namespace platform::detail
