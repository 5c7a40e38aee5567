#pragma once

// A stand-in for a mount answering whether a path is on disk, for tests that show such questions
// never hold the main thread: it may hang until released, names the given paths gone (although
// they may be on disk), and notes whether the main thread asked it.
//   auto mount = std::make_shared<HangingMount>();
//   services.fileExists = [mount](const std::string& p) { return mount->exists(p); };
//   int before = mount->hold({"/p/f1"});   // the next question hangs
//   ASSERT_TRUE(mount->waitUntilAsked(before));
//   mount->release();

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/WaitScale.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace platform::test {

struct HangingMount {
    std::mutex lock;
    std::condition_variable changed;
    bool hangs = false;
    int asked = 0, askedOnMain = 0;
    std::set<std::string> gone;
    const std::thread::id mainThread = std::this_thread::get_id();

    bool exists(const std::string& path) {
        std::unique_lock guard(lock);
        ++asked;
        if (std::this_thread::get_id() == mainThread) ++askedOnMain;
        changed.notify_all();
        changed.wait(guard, [&] { return !hangs; });
        return !gone.contains(path);
    }
    // Names the paths gone and hangs on the next question; returns how often it was asked so far.
    int hold(std::set<std::string> paths) {
        std::lock_guard guard(lock);
        gone = std::move(paths);
        hangs = true;
        return asked;
    }
    // Waits for a question after the first `before`. On the main thread its queue runs meanwhile:
    // the question may come from work that the main thread hands on to a worker when it gets back
    // to its queue.
    bool waitUntilAsked(int before = 0) {
        if (std::this_thread::get_id() == mainThread)
            return runMainUntil([&] {
                std::lock_guard guard(lock);
                return asked > before;
            }, std::chrono::seconds(5));
        std::unique_lock guard(lock);
        return changed.wait_for(guard, scaled(std::chrono::seconds(5)), [&] { return asked > before; });
    }
    void release() {
        std::lock_guard guard(lock);
        hangs = false;
        changed.notify_all();
    }
};

}  // namespace platform::test
