#pragma once

// The end of a process whose background blocks use objects about to be torn down (Qt's
// application object, its image and platform plugins, the application delegate's services).
//
//   const int code = app.run();  // event loop ended, will-terminate work done (stores written)
//   if (!platform::closeWorkerPoolsForExit(std::chrono::seconds(2))) std::_Exit(code);
//   ... tear down ...
//   if (!platform::waitForWorkLeftAtExit(std::chrono::seconds(10))) std::_Exit(code);
//   return code;  // the process's static objects go
//
// From the call on, isExiting() is true, the global, serial and concurrent queues start no block:
// what waits, and what is queued later, is kept and never run (nothing it holds is touched or
// destroyed). Every worker thread then ends: the call waits at most `bound` for the blocks already
// running to return and for each worker to have ended, its thread-local objects destroyed (Qt keeps
// per-thread font and image caches that must go before the application object), and says whether
// all did; when not, a block may still use what the caller is about to tear down, so the caller
// ends the process without tearing it down. Workers that run no block any more by then are only
// ending, slowed by nothing but a busy machine: for them alone the wait goes on, up to ten seconds
// more. A sync onto a queue afterwards runs its block on the
// caller's thread, since no worker would. The main queue is not affected. For good: the pools
// never open again.
//
// So that a slow machine still ends in order, long blocks do not hold the close:
// - work that can stop at a check (a walk over many files, a wait for a child process) asks
//   isExiting() as it goes and stops, its result unused;
// - work that cannot (a library's first load) runs through runUntilExit(): on a thread of its own,
//   which the close and the teardown do not wait for, holding only what it owns. Its caller stops
//   waiting when the exit is asked for and goes on without the result; the work ends alone, and
//   waitForWorkLeftAtExit() waits for it before the process's static objects (a library's own
//   among them) go.
//
// Threads: closeWorkerPoolsForExit() and waitForWorkLeftAtExit() on the main thread only;
// isExiting() and runUntilExit() on any thread.

#include "platform_dispatch_export.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

PLATFORM_DISPATCH_EXPORT bool closeWorkerPoolsForExit(std::chrono::milliseconds bound);

// Whether the exit has been asked for: closeWorkerPoolsForExit() was called.
PLATFORM_DISPATCH_EXPORT bool isExiting();

// Runs `work` on a thread of its own and waits for it: true once it returned (an exception it
// threw is thrown here). False, at once, when the exit is asked for first: the work goes on alone
// and nothing waits for it but waitForWorkLeftAtExit(). False without running it once the exit
// has been asked for. `work` therefore holds what it uses (shared ownership, or objects that live
// until the process's static objects go) and touches nothing of the caller's or of what the
// teardown destroys. A thread each call: for work that is long and rare.
PLATFORM_DISPATCH_EXPORT bool runUntilExit(std::function<void()> work);

// After closeWorkerPoolsForExit() and the teardown, before the process's static objects go: waits
// at most `bound` for every work that runUntilExit() left running to end, its thread joined.
// Returns whether all did (when not, only a hang is left, and the caller ends the process without
// destroying its static objects).
PLATFORM_DISPATCH_EXPORT bool waitForWorkLeftAtExit(std::chrono::milliseconds bound);

// After a close or a wait above that did not end in time: one line for each thread that still
// runs, so the log of such an exit says what held it. A worker names its pool, its thread, the
// queue whose block it runs and for how long; a work of runUntilExit() says so; each adds the
// thread's kernel state and wait, and the return addresses of its stack as module+offset (for
// addr2line), taken by a signal the thread answers within a short bound.
PLATFORM_DISPATCH_EXPORT std::vector<std::string> describeWorkStillRunning();

}  // namespace platform
