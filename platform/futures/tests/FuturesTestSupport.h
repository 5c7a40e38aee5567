#pragma once

// Test contexts for the futures suites.

#include "platform/futures/ExecutionContext.h"

#include "platform/testsupport/WaitScale.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace futures_test {

// A context owned by a shared_ptr, as most owners are.
class SharedContext : public platform::ExecutionContext, public std::enable_shared_from_this<SharedContext> {
public:
    explicit SharedContext(platform::Executor executor = platform::Executor::main()) : executor_(std::move(executor)) {}
    platform::Executor executor() const override { return executor_; }
    platform::ReleasePool& releasePool() const override { return pool_; }

private:
    platform::Executor executor_;
    mutable platform::ReleasePool pool_;
};

// A context without enable_shared_from_this (or one still in its constructor): bound handlers
// watch its release pool.
class PlainContext : public platform::ExecutionContext {
public:
    explicit PlainContext(platform::Executor executor = platform::Executor::main()) : executor_(std::move(executor)) {}
    platform::Executor executor() const override { return executor_; }
    platform::ReleasePool& releasePool() const override { return pool_; }

private:
    platform::Executor executor_;
    mutable platform::ReleasePool pool_;
};

// Counts down like std::latch, but a wait gives up after a generous real-time bound, so a lost
// handler fails the test instead of hanging it.
class Countdown {
public:
    explicit Countdown(int count) : count_(count) {}
    void countDown() {
        std::lock_guard lock(mutex_);
        if (--count_ <= 0) condition_.notify_all();
    }
    bool wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return condition_.wait_for(lock, platform::test::scaled(bound), [this] { return count_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int count_;
};

}  // namespace futures_test
