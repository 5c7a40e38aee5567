#pragma once

// The end of a process whose background blocks use objects about to be torn down (Qt's
// application object, its image and platform plugins, the application delegate's services).
//
//   const int code = app.run();  // event loop ended, will-terminate work done (stores written)
//   if (!platform::closeWorkerPoolsForExit(std::chrono::seconds(2))) std::_Exit(code);
//   ... tear down ...
//
// From the call on, the global, serial and concurrent queues start no block: what waits, and what
// is queued later, is kept and never run (nothing it holds is touched or destroyed). Every worker
// thread then ends: the call waits at most `bound` for the blocks already running to return and
// for each worker to have ended, its thread-local objects destroyed (Qt keeps per-thread font and
// image caches that must go before the application object), and says whether all did; when not,
// a block may still use what the caller is about to tear down, so the caller ends the process
// without tearing it down. A sync onto a queue afterwards runs its block on the caller's
// thread, since no worker would. The main queue is not affected. For good: the pools never open
// again.
//
// Threads: main thread only.

#include "platform_dispatch_export.h"

#include <chrono>

namespace platform {

PLATFORM_DISPATCH_EXPORT bool closeWorkerPoolsForExit(std::chrono::milliseconds bound);

}  // namespace platform
