#pragma once

// Small helpers for the file tests: a folder tree inside the test's temporary home, and a
// collector for event batches that tests wait on with a bounded real-time wait (the events come
// from the kernel, not from a timer).

#include "platform/core/Date.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/FSEventStream.h"
#include "platform/files/MetadataItem.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace files_test {

constexpr double kDay = 86400.0;  // seconds

// The paths of query results, as a set to compare with what the walk should find.
inline std::set<std::string> pathsOf(const std::vector<platform::MetadataItemPtr>& items) {
    std::set<std::string> out;
    for (const auto& i : items) out.insert(i->path());
    return out;
}

inline std::string makeDir(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

inline std::string writeText(const std::string& path, const std::string& text = "x") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Sets the modification (and access) time to a date.
inline void setMtime(const std::string& path, platform::Date d) {
    const double s = d.timeIntervalSince1970();
    timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(std::floor(s));
    ts[0].tv_nsec = ts[1].tv_nsec = long((s - std::floor(s)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The wall clock now, to whole seconds (so dates compare exactly after a trip through statx).
inline platform::Date wholeSecondNow() {
    return platform::Date::fromTimeIntervalSince1970(double(::time(nullptr)));
}

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return platform::test::runMainUntil(done, timeout);
}

class EventCollector {
public:
    platform::FSEventStream::Handler handler() {
        return [this](const platform::FSEventBatch& b) {
            std::lock_guard lock(mutex_);
            batches_.push_back(b);
        };
    }
    std::vector<platform::FSEventBatch> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    std::vector<platform::FSEvent> events() const {
        std::vector<platform::FSEvent> all;
        for (const auto& b : batches())
            for (const auto& e : b) all.push_back(e);
        return all;
    }
    // The or-ed flags of every event for the path.
    platform::FSEventStreamEventFlags flagsFor(const std::string& path) const {
        platform::FSEventStreamEventFlags f = 0;
        for (const auto& e : events())
            if (e.path == path) f |= e.flags;
        return f;
    }
    bool sawPath(const std::string& path) const {
        for (const auto& e : events())
            if (e.path == path) return true;
        return false;
    }
    bool waitForFlags(const std::string& path, platform::FSEventStreamEventFlags flags) const {
        return waitUntil([&] { return (flagsFor(path) & flags) == flags; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::FSEventBatch> batches_;
};

// Holds the first thread that passes through a test seam (`seam()`) there until released, so a
// test can show what other threads do while a worker is in the middle of its work. Later threads
// pass through. Released at the latest when the gate goes.
class HeldWorker {
public:
    ~HeldWorker() { release(); }
    std::function<void()> seam() {
        return [state = state_] {
            std::unique_lock hold(state->lock);
            if (state->reached) return;  // only the first is held
            state->reached = true;
            state->changed.notify_all();
            state->changed.wait(hold, [&] { return state->released; });
        };
    }
    // Whether a thread reached the seam within a bounded wait.
    bool reached() {
        std::unique_lock wait(state_->lock);
        return state_->changed.wait_for(wait, platform::test::scaled(std::chrono::seconds(10)), [&] { return state_->reached; });
    }
    void release() {
        std::lock_guard release(state_->lock);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false, released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace files_test
