#pragma once

// The moments of this process's start that the "perf" log reports beside the panel's first tiles,
// so a slow cold start shows where it went:
//
//   LaunchPhases::mark(LaunchPhases::Phase::main);            // first thing in main()
//   LaunchPhases::mark(LaunchPhases::Phase::listCacheRead);   // the persisted list decoded
//   ...
//   Log::perf().notice("%{public}s", LaunchPhases::describe(firstTiles, click));
//
// Every phase keeps its first mark; later marks of it are ignored (a second panel, a re-query).
// Times are on the steady clock. The process's start is the kernel's start time of the process
// (/proc/self/stat, in clock ticks: 10 ms steps on Linux, rounded down, so a figure measured from
// it is at most one tick too long); it covers the loading of the libraries and their static
// initialisers, which run before main(). Without a readable /proc, the start is the main mark.
//
// Threads: mark() and at() from any thread; describe() reads a consistent enough picture for a log
// line (each phase is one atomic value).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumbra::LaunchPhases {

using Clock = std::chrono::steady_clock;

enum class Phase {
    main,              // main() entered
    listCacheRead,     // the persisted list read and decoded (a start without one has no mark)
    firstListApplied,  // the first list applied to the list state
    panelBuilt,        // the panel's views made
    count
};

void mark(Phase phase);
std::optional<Clock::time_point> at(Phase phase);
// The process's start on the steady clock (see above).
Clock::time_point processStart();

// "start phases: main 31.0ms, list cache read 52.4ms, ... first tiles 180.2ms after process start":
// the phases marked so far, the tray click and the first tiles, each in milliseconds since the
// process's start, in the order they happened.
std::string describe(Clock::time_point firstTiles, std::optional<Clock::time_point> click);

}  // namespace lumbra::LaunchPhases
