/*
 * Runs a handler on a queue at a deadline and, if given, at an interval after it. schedule() and
 * resume() both go through State::arm(), which registers with the timer service only once the
 * timer is resumed and has a deadline. Each firing queues runHandler() on the target queue instead
 * of calling the handler directly. Cancelling is final: no later call arms the timer again.
 */
#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/TimerService.h"

namespace platform {

struct DispatchSourceTimer::State {
    std::mutex mutex;
    DispatchQueuePtr queue;
    DispatchBlock handler;
    std::optional<DispatchTime> deadline;
    std::optional<std::chrono::nanoseconds> interval;
    bool resumed = false;
    bool cancelled = false;
    uint64_t generation = 0;  // bumped by every schedule() and cancel(); stale service entries die
    uint64_t entry = 0;       // the timer service's id for the armed schedule, 0 if none

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    void runHandler() {
        DispatchBlock current;
        {
            std::lock_guard lock(mutex);
            // Only cancellation counts here: a run queued before a new schedule() still calls the
            // handler.
            if (cancelled) return;  // cancelled after this run was queued
            // A copy, so the handler runs without the lock and may itself call cancel() or
            // schedule().
            current = handler;
        }
        if (current) current();
    }

    // (Re)arms the timer service with the current schedule. Called without the lock held: a deadline
    // already reached fires inside TimerService::add.
    static void arm(const std::shared_ptr<State>& state) {
        uint64_t generation;
        uint64_t previous;
        DispatchTime deadline;
        std::optional<std::chrono::nanoseconds> interval;
        {
            std::lock_guard lock(state->mutex);
            previous = state->entry;
            state->entry = 0;
            if (!state->resumed || state->cancelled || !state->deadline) {
                // Zero means nothing to arm; real generations start at 1 because the counter is
                // raised before it is read.
                generation = 0;
            } else {
                generation = ++state->generation;
                deadline = *state->deadline;
                interval = state->interval;
            }
        }
        auto& service = detail::TimerService::shared();
        if (previous) service.remove(previous);
        if (!generation) return;
        // Weak, so the service's entry does not keep the state alive once the timer is gone.
        std::weak_ptr<State> weak = state;
        uint64_t id = service.add(deadline, interval, [weak, generation] {
            auto s = weak.lock();
            if (!s) return false;
            DispatchQueuePtr queue;
            {
                std::lock_guard lock(s->mutex);
                if (s->cancelled || s->generation != generation) return false;
                queue = s->queue;
            }
            queue->async([s] { s->runHandler(); });
            return true;
        });
        bool stale;
        {
            std::lock_guard lock(state->mutex);
            // While add() ran, cancel() or another arm() could not see this id. If this call took
            // generation 1 and a second one took 2, the mismatch shows here and this call removes
            // its own entry.
            stale = state->cancelled || state->generation != generation;
            if (!stale) state->entry = id;
        }
        if (stale) service.remove(id);
    }
};

std::shared_ptr<DispatchSourceTimer> DispatchSourceTimer::make(DispatchQueuePtr queue) {
    return std::make_shared<DispatchSourceTimer>(std::move(queue));
}

DispatchSourceTimer::DispatchSourceTimer(DispatchQueuePtr queue) : state_(std::make_shared<State>()) {
    state_->queue = queue ? std::move(queue) : DispatchQueue::global();
}

// Does not wait for a handler that is already running; that run holds the state itself.
DispatchSourceTimer::~DispatchSourceTimer() { cancel(); }

void DispatchSourceTimer::schedule(DispatchTime deadline, std::optional<std::chrono::nanoseconds> interval) {
    {
        std::lock_guard lock(state_->mutex);
        state_->deadline = deadline;
        state_->interval = interval;
    }
    State::arm(state_);
}

void DispatchSourceTimer::setEventHandler(DispatchBlock handler) {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) state_->handler = std::move(handler);
}

void DispatchSourceTimer::resume() {
    {
        std::lock_guard lock(state_->mutex);
        // A second resume() must not arm again, which would restart the schedule from its stored
        // deadline.
        if (state_->resumed) return;
        state_->resumed = true;
    }
    State::arm(state_);
}

void DispatchSourceTimer::cancel() {
    DispatchBlock released;  // destroyed outside the lock: the handler often captures its owner
    uint64_t entry;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        ++state_->generation;
        entry = state_->entry;
        state_->entry = 0;
        released = std::move(state_->handler);
        state_->handler = nullptr;
    }
    // Zero also covers an arm() still inside add(): it finds the timer cancelled and removes its
    // entry.
    if (entry) detail::TimerService::shared().remove(entry);
}

bool DispatchSourceTimer::isCancelled() const { return state_->isCancelled(); }

}  // namespace platform
