// The end of a process: the exit flag that long work checks, work left running on threads of its
// own, and the close of the worker pools.

#include "platform/dispatch/ExitQuiesce.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/WorkerPool.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::atomic<bool> g_exiting{false};

struct Run;

// The threads of runUntilExit(). Each is joinable: a caller that waited to the end joins its own;
// one whose caller stopped waiting at the exit is kept in `left` for waitForWorkLeftAtExit().
struct WorkThreads {
    std::mutex mutex;
    std::condition_variable cv;  // a work has ended, or the exit was asked for
    std::vector<pthread_t> left;
    // Every work that has not returned yet, for describeWorkStillRunning(): once the exit is asked
    // for, each is left to end alone, whether or not its caller has yet seen that and stopped waiting.
    std::vector<std::shared_ptr<Run>> running;
};

WorkThreads& workThreads() {
    static auto* threads = new WorkThreads;  // never destroyed: work may end while the process goes
    return *threads;
}

struct Run {
    std::function<void()> work;
    std::atomic<pid_t> tid{0};
    bool done = false;  // under workThreads().mutex
    std::exception_ptr error;
};

void* runEntry(void* arg) {
    // The thread's own reference: the run lives as long as the caller's or this one.
    const std::shared_ptr<Run> run = std::move(*std::unique_ptr<std::shared_ptr<Run>>(static_cast<std::shared_ptr<Run>*>(arg)));
    run->tid = ::gettid();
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
    std::erase(threads.running, run);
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
    {
        std::lock_guard lock(workThreads().mutex);
        workThreads().running.push_back(run);
    }
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, &runEntry, reference) != 0) {
        // No thread to be had: the caller runs it, as it would without this.
        delete reference;
        {
            std::lock_guard lock(workThreads().mutex);
            std::erase(workThreads().running, run);
        }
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
    for (size_t i = threads.left.size(); i-- > 0;) {
        const bool wasJoined = std::any_of(joined.begin(), joined.end(), [&](pthread_t j) { return ::pthread_equal(threads.left[i], j); });
        if (!wasJoined) continue;
        threads.left.erase(threads.left.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return threads.left.empty();
}

namespace {

// The stack of another thread of this process, taken by a signal it handles itself: the handler
// only records return addresses (backtrace(), loaded once beforehand so that it allocates nothing
// in the handler); the caller turns them into text.
constexpr int kMaxFrames = 24;
constexpr int kMaxStacks = 64;

struct StackSlot {
    std::atomic<pid_t> tid{0};
    std::atomic<bool> taken{false};
    void* frames[kMaxFrames];
    int count = 0;
};

std::array<StackSlot, kMaxStacks>& stackSlots() {
    static auto* slots = new std::array<StackSlot, kMaxStacks>;  // a late handler may still write
    return *slots;
}

int stackSignal() { return SIGRTMIN + 4; }

void takeStack(int) {
    const int saved = errno;
    const auto tid = static_cast<pid_t>(::syscall(SYS_gettid));
    for (auto& slot : stackSlots()) {
        if (slot.tid.load(std::memory_order_acquire) != tid || slot.taken.load(std::memory_order_acquire)) continue;
        slot.count = ::backtrace(slot.frames, kMaxFrames);
        slot.taken.store(true, std::memory_order_release);
        break;
    }
    errno = saved;
}

std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "S, waits in futex_wait_queue, syscall 202": the kernel's view of a thread.
std::string kernelState(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid) + "/";
    const std::string stat = readFirstLine(task + "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return "ended";
    std::string text = "state ";
    text += stat[close + 2];
    if (const std::string wchan = readFirstLine(task + "wchan"); !wchan.empty() && wchan != "0") text += ", waits in " + wchan;
    if (const std::string syscall = readFirstLine(task + "syscall"); !syscall.empty()) {
        const auto space = syscall.find(' ');
        text += ", syscall " + syscall.substr(0, space);
    }
    return text;
}

std::string describeFrame(void* address) {
    char buffer[256];
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname) {
        std::snprintf(buffer, sizeof buffer, "%p", address);
        return buffer;
    }
    const char* module = std::strrchr(info.dli_fname, '/');
    module = module ? module + 1 : info.dli_fname;
    // A return address points after the call: one byte back lies inside the calling line.
    const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
    std::snprintf(buffer, sizeof buffer, "%s+0x%zx", module, static_cast<size_t>(offset));
    std::string text = buffer;
    if (info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        text += " (";
        text += status == 0 && demangled ? demangled : info.dli_sname;
        text += ")";
        std::free(demangled);
    }
    return text;
}

// The stacks of `tids`, each asked for at once and waited for together, at most `bound` in all. A
// thread that does not answer in time (its signal blocked, or not scheduled) gets none.
std::vector<std::string> stacksOf(const std::vector<pid_t>& tids, std::chrono::milliseconds bound) {
    static const bool installed = [] {
        void* warm[2];
        ::backtrace(warm, 2);  // loads the unwinder now, outside any handler
        struct sigaction action{};
        action.sa_handler = &takeStack;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(stackSignal(), &action, nullptr) == 0;
    }();
    std::vector<std::string> stacks(tids.size());
    if (!installed) return stacks;
    auto& slots = stackSlots();
    const size_t count = std::min(tids.size(), slots.size());
    for (size_t i = 0; i < count; ++i) {
        // A thread not started yet (no id) has no stack to give: its slot counts as answered.
        slots[i].taken.store(tids[i] <= 0, std::memory_order_release);
        slots[i].count = 0;
        slots[i].tid.store(tids[i], std::memory_order_release);
        if (tids[i] > 0) ::syscall(SYS_tgkill, ::getpid(), tids[i], stackSignal());
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const bool all = std::all_of(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(count),
                                     [](const StackSlot& slot) { return slot.taken.load(std::memory_order_acquire); });
        if (all || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (size_t i = 0; i < count; ++i) {
        auto& slot = slots[i];
        if (!slot.taken.load(std::memory_order_acquire)) {
            slot.tid.store(0, std::memory_order_release);  // a late answer is not taken for another's
            continue;
        }
        // The first two frames are the handler's own and the kernel's return into the thread.
        std::string text;
        for (int f = 2; f < slot.count; ++f) {
            if (!text.empty()) text += " < ";
            text += describeFrame(slot.frames[f]);
        }
        stacks[i] = text;
        slot.tid.store(0, std::memory_order_release);
    }
    return stacks;
}

}  // namespace

std::vector<std::string> describeWorkStillRunning() {
    struct Entry {
        pid_t tid;
        std::string what;
    };
    std::vector<Entry> entries;
    for (const auto& worker : detail::WorkerPool::runningWorkers()) {
        std::string what = "worker " + std::to_string(worker.tid) + " of " + worker.pool;
        if (worker.queue.empty()) {
            what += " runs no block (ending)";
        } else {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(worker.runningFor).count();
            what += " runs a block of \"" + worker.queue + "\" for " + std::to_string(ms) + " ms";
        }
        entries.push_back({worker.tid, std::move(what)});
    }
    {
        auto& threads = workThreads();
        std::lock_guard lock(threads.mutex);
        for (const auto& run : threads.running) {
            const pid_t tid = run->tid.load();
            entries.push_back({tid, tid > 0 ? "thread " + std::to_string(tid) + " runs a work left to end alone"
                                            : std::string("a work left to end alone has not started its thread yet")});
        }
    }
    std::vector<pid_t> tids;
    for (const auto& entry : entries) tids.push_back(entry.tid);
    const auto stacks = stacksOf(tids, std::chrono::milliseconds(200));
    std::vector<std::string> lines;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string line = entries[i].what;
        if (entries[i].tid > 0) line += "; " + kernelState(entries[i].tid);
        if (!stacks[i].empty()) line += "; stack: " + stacks[i];
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace platform
