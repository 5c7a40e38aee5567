// The end of a process: the exit flag that long work checks, work left running on threads of its
// own, and the close of the worker pools.

#include "platform/dispatch/ExitQuiesce.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/WorkerPool.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::atomic<bool> g_exiting{false};

// The threads of runUntilExit(). Each is joinable: a caller that waited to the end joins its own;
// one whose caller stopped waiting at the exit is kept in `left` for waitForWorkLeftAtExit().
struct WorkThreads {
    std::mutex mutex;
    std::condition_variable cv;  // a work has ended, or the exit was asked for
    std::vector<pthread_t> left;
};

WorkThreads& workThreads() {
    static auto* threads = new WorkThreads;  // never destroyed: work may end while the process goes
    return *threads;
}

struct Run {
    std::function<void()> work;
    bool done = false;  // under workThreads().mutex
    std::exception_ptr error;
};

void* runEntry(void* arg) {
    // The thread's own reference: the run lives as long as the caller's or this one.
    const std::shared_ptr<Run> run = std::move(*std::unique_ptr<std::shared_ptr<Run>>(static_cast<std::shared_ptr<Run>*>(arg)));
    std::exception_ptr error;
    try {
        run->work();
    } catch (...) {
        error = std::current_exception();
    }
    run->work = nullptr;  // what it captured goes here, on its own thread
    auto& threads = workThreads();
    std::lock_guard lock(threads.mutex);
    run->error = error;
    run->done = true;
    threads.cv.notify_all();
    return nullptr;
}

}  // namespace

bool closeWorkerPoolsForExit(std::chrono::milliseconds bound) {
    dispatchPreconditionMain("closeWorkerPoolsForExit must be called on the main thread");
    const auto deadline = std::chrono::steady_clock::now() + bound;
    {
        // Set under the lock the callers of runUntilExit wait with, so none misses it.
        auto& threads = workThreads();
        std::lock_guard lock(threads.mutex);
        g_exiting = true;
    }
    workThreads().cv.notify_all();
    return detail::WorkerPool::closeAll(deadline);
}

bool isExiting() { return g_exiting.load(std::memory_order_acquire); }

bool runUntilExit(std::function<void()> work) {
    if (isExiting()) return false;
    auto run = std::make_shared<Run>();
    run->work = std::move(work);
    auto* reference = new std::shared_ptr<Run>(run);
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, &runEntry, reference) != 0) {
        // No thread to be had: the caller runs it, as it would without this.
        delete reference;
        std::function<void()> here = std::move(run->work);
        here();
        return true;
    }
    auto& threads = workThreads();
    std::unique_lock lock(threads.mutex);
    if (!run->done && !isExiting()) {
        lock.unlock();
        detail::BlockingScope blocking;  // the pool may add a worker meanwhile
        lock.lock();
        threads.cv.wait(lock, [&] { return run->done || isExiting(); });
    }
    if (!run->done) {
        threads.left.push_back(thread);
        return false;
    }
    lock.unlock();
    ::pthread_join(thread, nullptr);
    if (run->error) std::rethrow_exception(run->error);
    return true;
}

bool waitForWorkLeftAtExit(std::chrono::milliseconds bound) {
    dispatchPreconditionMain("waitForWorkLeftAtExit must be called on the main thread");
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto& threads = workThreads();
    std::vector<pthread_t> left;
    {
        std::lock_guard lock(threads.mutex);
        left = threads.left;
    }
    std::vector<pthread_t> joined;
    for (pthread_t t : left)
        if (detail::joinBy(t, deadline)) joined.push_back(t);
    std::lock_guard lock(threads.mutex);
    std::erase_if(threads.left, [&](pthread_t t) {
        for (pthread_t j : joined)
            if (::pthread_equal(t, j)) return true;
        return false;
    });
    return threads.left.empty();
}

}  // namespace platform
