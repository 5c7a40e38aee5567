#include "platform/futures/FutureSupport.h"

#include "platform/core/Clock.h"

namespace platform::detail {

bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const std::function<bool()>& done,
               DispatchTime deadline, const std::shared_ptr<void>& keepAlive) {
    if (done()) return true;
    if (deadline >= DispatchTime::distantFuture()) {
        cv.wait(lock, done);
        return true;
    }
    // A manual clock moves only when a test advances it (or a clock is installed): wake the waiter
    // then so it can compare again. The listener takes the mutex, so a move between our check and
    // our wait cannot be missed. It owns the state, because the clock may still call a copy of it
    // after we removed it.
    std::mutex* mutex = lock.mutex();
    std::condition_variable* condition = &cv;
    int listener = Clock::addAdvanceListener([keepAlive, mutex, condition] {
        std::lock_guard guard(*mutex);
        condition->notify_all();
    });
    bool finished = false;
    while (true) {
        if (done()) {
            finished = true;
            break;
        }
        Clock& clock = Clock::current();
        auto now = clock.uptime();
        if (now >= deadline.uptime) break;
        if (clock.isManual()) {
            cv.wait(lock);
        } else {
            cv.wait_for(lock, deadline.uptime - now);
        }
    }
    lock.unlock();
    Clock::removeAdvanceListener(listener);
    lock.lock();
    return finished;
}

}  // namespace platform::detail
