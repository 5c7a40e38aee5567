/*
 * Records when each launch phase is first reached and turns those times into one log line. mark
 * fills one atomic slot per phase, at reads it back, and describe sorts the marked phases together
 * with the caller's moments and subtracts processStart. That origin is computed once and kept: if
 * the kernel gives no start time, a first call made before the main mark fixes it at the current
 * moment.
 */
#include "app/base/LaunchPhases.h"

#include "platform/core/ProcessInfo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include <unistd.h>

namespace lumbra::LaunchPhases {

namespace {

// A phase added before count gets its slot from this, but needs its own case in nameOf.
constexpr std::size_t phaseCount = static_cast<std::size_t>(Phase::count);

// Nanoseconds since the steady clock's epoch; 0 is "not marked" (the epoch itself is boot time).
std::array<std::atomic<Clock::rep>, phaseCount>& marks() {
    static auto* slots = new std::array<std::atomic<Clock::rep>, phaseCount>{};
    return *slots;
}

const char* nameOf(Phase phase) {
    switch (phase) {
        case Phase::main: return "main";
        case Phase::listCacheRead: return "list cache read";
        case Phase::firstListApplied: return "first list applied";
        case Phase::panelBuilt: return "panel built";
        case Phase::count: break;
    }
    return "?";
}

std::optional<Clock::time_point> kernelStart() {
    const auto ticks = platform::ProcessInfo::startTicks(::getpid());
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!ticks || perSecond <= 0) return std::nullopt;
    // The start time counts from boot on the boot-time clock; both clocks are read together, so
    // the difference carries over to the steady clock.
    timespec boot{};
    if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
    const auto steadyNow = Clock::now();
    const auto sinceBoot = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    const auto startedAfterBoot =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(double(*ticks) / double(perSecond)));
    // With 5000 s since boot and a start at tick 499000 of 100 per second, the process began 4990
    // s after boot, so its age is 10 s and the result is steadyNow minus 10 s.
    const auto age = sinceBoot - startedAfterBoot;
    if (age < std::chrono::nanoseconds::zero()) return std::nullopt;
    return steadyNow - std::chrono::duration_cast<Clock::duration>(age);
}

}  // namespace

void mark(Phase phase) {
    if (phase == Phase::count) return;
    Clock::rep expected = 0;
    // At least 1, since a stored 0 would read as unmarked.
    const Clock::rep now = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    // Succeeds only while the slot holds 0, so when two threads race one time is kept. Relaxed
    // order is enough because no other data is published through the slot.
    marks()[static_cast<std::size_t>(phase)].compare_exchange_strong(expected, now, std::memory_order_relaxed);
}

std::optional<Clock::time_point> at(Phase phase) {
    if (phase == Phase::count) return std::nullopt;
    const Clock::rep value = marks()[static_cast<std::size_t>(phase)].load(std::memory_order_relaxed);
    if (value == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(value));
}

Clock::time_point processStart() {
    static const Clock::time_point start = [] {
        if (auto kernel = kernelStart()) return *kernel;
        if (auto entered = at(Phase::main)) return *entered;
        return Clock::now();
    }();
    return start;
}

std::string describe(Clock::time_point firstTiles, std::optional<Clock::time_point> click) {
    std::vector<std::pair<Clock::time_point, const char*>> moments;
    for (std::size_t i = 0; i < phaseCount; ++i)
        if (auto when = at(static_cast<Phase>(i))) moments.emplace_back(*when, nameOf(static_cast<Phase>(i)));
    if (click) moments.emplace_back(*click, "tray click");
    moments.emplace_back(firstTiles, "first tiles");
    // Stable, so equal times keep their insertion order: phases as declared, then the click, then
    // the first tiles.
    std::stable_sort(moments.begin(), moments.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto start = processStart();
    std::string text = "start phases:";
    for (std::size_t i = 0; i < moments.size(); ++i) {
        char part[64];
        const double ms = std::chrono::duration<double, std::milli>(moments[i].first - start).count();
        // Text beyond 63 characters would be cut, not overrun the buffer.
        std::snprintf(part, sizeof part, "%s %s %.1fms", i ? "," : "", moments[i].second, ms);
        text += part;
    }
    return text + " after process start";
}

}  // namespace lumbra::LaunchPhases
