#include "Divodizara/core/Chron.h"

#include "Divodizara/core/Calendar.h"
#include "Divodizara/core/DateArithmetic.h"
#include "Divodizara/core/Errors.h"
#include "platform/core/UUID.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace divodizara {

using platform::DispatchQueue;
using platform::DispatchQueuePtr;

namespace {

constexpr double secondsPerDay = 86400.0;
constexpr double maxIntervalSeconds = 9.0e9;

// One job's entry. A waiting entry (placeholder) has no timer and an action that does nothing;
// a running one holds its repeating timer, and the timer holds the entry until cancellation.
struct TimerPair {
    explicit TimerPair(std::function<void()> action) : action(std::move(action)) {}

    // One tick: runs the action unless the entry was cancelled.
    void updateCounting() {
        std::function<void()> run;
        {
            std::lock_guard lock(mutex);
            if (canceled) return;
            run = action;
        }
        if (run) run();
    }

    void cancel() {
        platform::DispatchSourceTimerPtr stopped;
        std::function<void()> released;  // destroyed outside the lock: it may own anything
        {
            std::lock_guard lock(mutex);
            canceled = true;
            stopped = std::move(timer);
            timer = nullptr;
            released = std::exchange(action, [] {});
        }
        if (stopped) stopped->cancel();
    }

    std::mutex mutex;
    platform::DispatchSourceTimerPtr timer;
    std::function<void()> action;
    bool canceled = false;
};
using EntryPtr = std::shared_ptr<TimerPair>;

// Gives the entry a timer that ticks on `queue` every `interval` seconds, the first tick one
// interval from now.
void startTimer(const EntryPtr& entry, const DispatchQueuePtr& queue, double interval) {
    auto timer = platform::DispatchSourceTimer::make(queue);
    timer->setEventHandler([entry] { entry->updateCounting(); });
    // Intervals beyond what the dispatch clock's nanoseconds can hold (about 292 years; hours given
    // as int can ask for far more) are cut to that span: such a timer never fires in practice.
    const auto period = platform::seconds(std::min(interval, maxIntervalSeconds));
    timer->schedule(platform::DispatchTime::now() + period, period);
    {
        std::lock_guard lock(entry->mutex);
        entry->timer = timer;
    }
    timer->resume();
}

// The queue that stands for the run loop of the scheduling code.
DispatchQueuePtr tickQueue() {
    if (platform::isMainThread()) return DispatchQueue::main();
    if (auto* current = DispatchQueue::current()) {
        if (current->kind() == DispatchQueue::Kind::serial || current->kind() == DispatchQueue::Kind::main)
            return current->shared_from_this();
    }
    return DispatchQueue::make("Chron", platform::QoS::default_);
}

// hrs * 3600 + mins * 60 + sec, or nothing when it overflows 64 bits.
std::optional<std::int64_t> intervalSeconds(const ScheduleType& type) {
    std::int64_t h = 0, m = 0, total = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(type.hrs()), 3600, &h)) return std::nullopt;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(type.mins()), 60, &m)) return std::nullopt;
    if (__builtin_add_overflow(h, m, &total)) return std::nullopt;
    if (__builtin_add_overflow(total, static_cast<std::int64_t>(type.sec()), &total)) return std::nullopt;
    return total;
}

}  // namespace

struct Chron::State : std::enable_shared_from_this<Chron::State> {
    mutable std::mutex mutex;
    std::unordered_map<std::string, EntryPtr> timers;

    void store(const std::string& token, EntryPtr entry) {
        std::lock_guard lock(mutex);
        timers.insert_or_assign(token, std::move(entry));
    }
    bool holdsEntry(const std::string& token, const EntryPtr& entry) const {
        std::lock_guard lock(mutex);
        auto it = timers.find(token);
        return it != timers.end() && it->second == entry;
    }

    void cancel(std::string_view token) {
        EntryPtr entry;
        {
            std::lock_guard lock(mutex);
            auto it = timers.find(std::string(token));
            if (it == timers.end()) return;
            entry = std::move(it->second);
            timers.erase(it);
        }
        entry->cancel();
    }

    // The first run of a daily job: the action, then the daily timer, each only while the job is
    // still in the table under its placeholder. The second check is what keeps a cancellation
    // made by the action itself.
    void firstDailyRun(const std::string& token, const EntryPtr& placeholder, const std::function<void()>& action) {
        if (!holdsEntry(token, placeholder)) return;
        action();
        auto daily = std::make_shared<TimerPair>(action);
        {
            std::lock_guard lock(mutex);
            auto it = timers.find(token);
            if (it == timers.end() || it->second != placeholder) return;
            it->second = daily;
        }
        startTimer(daily, DispatchQueue::main(), secondsPerDay);
        // A cancel that came between storing and starting found no timer to stop: stop it here.
        std::lock_guard lock(daily->mutex);
        if (daily->canceled && daily->timer) {
            daily->timer->cancel();
            daily->timer = nullptr;
        }
    }

    void singleRun(const std::string& token, const EntryPtr& placeholder, const std::function<void()>& action) {
        if (!holdsEntry(token, placeholder)) return;
        action();
        std::lock_guard lock(mutex);
        auto it = timers.find(token);
        if (it != timers.end() && it->second == placeholder) timers.erase(it);
    }
};

Chron& Chron::shared() {
    static Chron* const instance = new Chron();
    return *instance;
}

Chron::Chron() : state_(std::make_shared<State>()) {}

Chron::~Chron() { cancelAll(); }

platform::Result<std::string> Chron::schedule(const ScheduleType& type, std::function<void()> action) {
    if (!action) action = [] {};
    if (type.kind() == ScheduleType::Kind::every) {
        const auto interval = intervalSeconds(type);
        // A repeating timer of no interval would fire without pause.
        if (!interval || *interval <= 0)
            return WTF("Chron: an every job needs an interval above zero (" + std::to_string(type.hrs()) + "h " +
                           std::to_string(type.mins()) + "m " + std::to_string(type.sec()) + "s)",
                       0);
        std::string token = platform::UUID().uuidString();
        if (!type.skipFirst()) action();
        auto entry = std::make_shared<TimerPair>(std::move(action));
        startTimer(entry, tickQueue(), static_cast<double>(*interval));
        state_->store(token, std::move(entry));
        return token;
    }

    std::string token = platform::UUID().uuidString();
    auto placeholder = std::make_shared<TimerPair>([] {});
    state_->store(token, placeholder);

    double delay = 0;
    switch (type.kind()) {
    case ScheduleType::Kind::everyDay:
    case ScheduleType::Kind::singleTimeAt: {
        const platform::Date target = dateToday(type.hrs(), type.mins(), type.sec(), 0);
        const platform::Date next = Calendar::current()
                                        .dateByAdding(Calendar::Component::day, 1, target)
                                        .value_or(target + secondsPerDay);
        const platform::Date fire = target > platform::Date::now() ? target : next;
        if (type.kind() == ScheduleType::Kind::everyDay)
            delay = std::ceil(fire - platform::Date::now() + 0.1);
        else
            delay = (fire - platform::Date::now()) + 0.1;
        break;
    }
    case ScheduleType::Kind::everyDayBeginning:
        delay = std::ceil(tomorrow() - platform::Date::now());
        break;
    case ScheduleType::Kind::every:
        break;
    }

    std::function<void()> firstRun;
    if (type.kind() == ScheduleType::Kind::singleTimeAt)
        firstRun = [state = state_, token, placeholder, action = std::move(action)] { state->singleRun(token, placeholder, action); };
    else
        firstRun = [state = state_, token, placeholder, action = std::move(action)] { state->firstDailyRun(token, placeholder, action); };
    DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(delay), std::move(firstRun));
    return token;
}

platform::Result<std::string> Chron::scheduleAsyncFake(const ScheduleType& type, std::function<void()> action) {
    auto shared = std::make_shared<std::function<void()>>(std::move(action));
    return schedule(type, [shared] {
        DispatchQueue::global()->async([shared] {
            if (*shared) (*shared)();
        });
    });
}

void Chron::cancel(std::string_view token) { state_->cancel(token); }

void Chron::cancelAll() {
    std::vector<std::string> tokens;
    {
        std::lock_guard lock(state_->mutex);
        tokens.reserve(state_->timers.size());
        for (const auto& [token, entry] : state_->timers) tokens.push_back(token);
    }
    for (const auto& token : tokens) state_->cancel(token);
}

bool Chron::holds(std::string_view token) const {
    std::lock_guard lock(state_->mutex);
    return state_->timers.find(std::string(token)) != state_->timers.end();
}

platform::Date dateToday(int hrs, int mins, int sec, int nanoSec) {
    const Calendar calendar = Calendar::current();
    const platform::Date now = platform::Date::now();
    using C = Calendar::Component;
    DateComponents components = calendar.dateComponents({C::era, C::year, C::month, C::day}, now);
    components.hour = hrs;
    components.minute = mins;
    components.second = sec;
    components.nanosecond = nanoSec;
    return calendar.date(components).value_or(now);
}

}  // namespace divodizara
