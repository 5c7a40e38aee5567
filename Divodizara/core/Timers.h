#pragma once

// Small timing tools: TimerCall (an action run on a timer's ticks in one of three disciplines), a
// stopwatch, and rounding to decimal places. The timer publisher is in TimerPublisher.h.
//
// All time comes from platform::Clock::current(): with a ManualClock, timers tick only when a test
// advances the clock, and the stopwatch reads the manual wall time.

#include "divodizara_export.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
class DispatchSourceTimer;
}

namespace divodizara {

// How a TimerCall ticks. Every case carries the tick interval in seconds.
class DIVODIZARA_EXPORT TimerCallType {
public:
    enum class Kind { continious, oneTime, stopCondition };

    // Ticks until invalidate().
    static TimerCallType continious(double interval);
    // Ticks once.
    static TimerCallType oneTime(double interval);
    // Ticks until `cond` returns true; it is asked before the action at every tick, and the tick at
    // which it holds runs no action.
    static TimerCallType stopCondition(double interval, std::function<bool()> cond);

    Kind kind() const { return kind_; }
    double interval() const { return interval_; }
    // The condition of a stopCondition type (empty for the others).
    const std::function<bool()>& cond() const { return cond_; }
    // Whether the underlying timer repeats (continious and stopCondition).
    bool repeats() const { return kind_ != Kind::oneTime; }

private:
    TimerCallType(Kind kind, double interval, std::function<bool()> cond)
        : kind_(kind), interval_(interval), cond_(std::move(cond)) {}

    Kind kind_;
    double interval_;
    std::function<bool()> cond_;
};

// Runs an action on the ticks of a timer scheduled at creation; the first tick comes one interval
// later. The timer ticks where the creating code runs: on the main thread through the main queue
// (the Qt event loop); inside a block of a serial queue on that queue; anywhere else on a serial
// queue of its own, so ticks never overlap.
//
// The scheduled timer holds the TimerCall, so it keeps ticking when its creator drops it, until
// invalidate(), the single tick of a oneTime type, or the stop condition ends it. Ending it releases
// the action (and what it captured) at once. A TimerCall cannot be restarted.
class DIVODIZARA_EXPORT TimerCall : public std::enable_shared_from_this<TimerCall> {
    struct Private {};

public:
    // `stopCondition` is kept for the record; the stopCondition type carries the condition that is
    // evaluated.
    static std::shared_ptr<TimerCall> make(TimerCallType type, std::function<void()> action);
    static std::shared_ptr<TimerCall> make(TimerCallType type, std::function<bool()> stopCondition,
                                           std::function<void()> action);
    TimerCall(Private, TimerCallType type, std::function<bool()> stopCondition, std::function<void()> action);
    TimerCall(const TimerCall&) = delete;
    TimerCall& operator=(const TimerCall&) = delete;
    ~TimerCall();

    const TimerCallType& type() const { return type_; }
    const std::function<bool()>& stopCondition() const { return stopCondition_; }
    // Whether the timer is still scheduled.
    bool isValid() const;

    // Stops the call for good and releases the action. Safe more than once and from inside the
    // action (the running action completes).
    void invalidate();

    // One tick; called by the timer. A tick after invalidate() does nothing.
    void updateCounting();

private:
    void schedule();

    const TimerCallType type_;
    const std::function<bool()> stopCondition_;
    mutable std::mutex mutex_;  // guards action_ and timer_ (ticks and invalidate() may meet)
    std::function<void()> action_;
    std::shared_ptr<platform::DispatchSourceTimer> timer_;
};

// Measures elapsed wall-clock time (Clock::current().now(), which follows changes of the system
// time). For use from one thread at a time.
class DIVODIZARA_EXPORT Stopwatch {
public:
    Stopwatch() = default;

    // Sets the start time when there is none (a stopped stopwatch keeps its first start) and runs.
    // The label is not used. Returns the stopwatch, so `Stopwatch().start()` reads naturally.
    Stopwatch& start(std::optional<std::string_view> label = std::nullopt);
    // Starts counting from now, whether or not it was started before.
    Stopwatch& restart(std::optional<std::string_view> label = std::nullopt);
    // Records the end time and stops, also when it was never started.
    void stop();
    // Back to not started.
    void reset();

    // Seconds: 0 when not started; now - start while going; end - start once stopped.
    double elapsedS() const;
    double elapsedMs() const { return elapsedS() * 1000.0; }

    // Kept for callers that label their measurements; they print nothing.
    void printS(std::optional<std::string_view> label = std::nullopt) const;
    void printMs(std::optional<std::string_view> label = std::nullopt) const;

private:
    std::optional<double> startTime_;
    std::optional<double> endTime_;
    bool isGoing_ = false;
};

// The value rounded to `places` decimal places, halves away from zero; negative places round to
// tens, hundreds and so on.
DIVODIZARA_EXPORT double rounded(double value, int toPlaces);

}  // namespace divodizara
