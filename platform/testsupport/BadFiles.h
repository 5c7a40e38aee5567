#pragma once

// The files that stand where a reader of files other programs put down expects a regular file and
// must not be read as one (a FIFO, a link to /dev/zero, a 200 MB file, a folder, a dangling link),
// and a watchdog that turns a reader blocked on a FIFO into a test failure instead of a suite that
// never ends. Without Qt, so every library's tests use it.

#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::test {

// What stands where a regular file should be and is not one to read.
enum class BadFile { fifo, devZero, huge, folder, danglingLink };

inline const char* nameOf(BadFile kind) {
    switch (kind) {
    case BadFile::fifo: return "a FIFO";
    case BadFile::devZero: return "a link to /dev/zero";
    case BadFile::huge: return "a 200 MB file";
    case BadFile::folder: return "a folder";
    case BadFile::danglingLink: return "a dangling link";
    }
    return "?";
}

// Puts the bad file at the path (its folder made). The 200 MB file is sparse: it costs no disk.
inline void makeBadFile(const std::string& path, BadFile kind) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
    case BadFile::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
    case BadFile::devZero: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path; break;
    case BadFile::huge: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        EXPECT_EQ(::ftruncate(fd, off_t(200) << 20), 0);
        ::close(fd);
        break;
    }
    case BadFile::folder: std::filesystem::create_directories(path); break;
    case BadFile::danglingLink: ASSERT_EQ(::symlink((path + ".gone").c_str(), path.c_str()), 0) << path; break;
    }
}

// Every kind of bad file, in the order the tests name them.
inline constexpr BadFile allBadFiles[] = {BadFile::fifo, BadFile::devZero, BadFile::huge, BadFile::folder,
                                          BadFile::danglingLink};

// Runs a step that must end (a read that must not wait on a FIFO nor read a device without end) on
// a thread of its own: whether it ended within the bound (scaled by LUMBRA_TEST_WAIT_SCALE). One
// that did not is left behind on its thread, so the test fails instead of the suite hanging.
inline bool endsWithin(std::function<void()> step, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([step = std::move(step), done] {
        step();
        done->set_value();
    }).detach();
    return ended.wait_for(scaled(bound)) == std::future_status::ready;
}

// Watches a step that must not block on the FIFOs it is given. A thread of this process that
// waits in open() or read() of one of them (the kernel's record of the thread: its state, the
// system call it waits in and that call's file; an open or a descriptor without O_NONBLOCK) is
// blocked there for good, whatever the machine's load: the watchdog notes that the step hung and,
// until it is stopped, keeps opening each FIFO's writer end (without blocking) and closing it, so
// the reader gets its end of file and goes on and the test fails on `hung()` rather than hanging
// the suite. A step that is only slow is never taken for one that blocks. Where the kernel's
// record cannot be read, or the step blocks some other way on them, the step is taken as hung once
// it has not ended within the fallback bound (scaled by LUMBRA_TEST_WAIT_SCALE).
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::vector<std::string> fifos, std::chrono::milliseconds fallback = std::chrono::seconds(30))
        : fifos_(std::move(fifos)) {
        for (const auto& fifo : fifos_) {
            struct stat st {};
            if (::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) ids_.push_back({st.st_dev, st.st_ino});
        }
        thread_ = std::thread([this, bound = scaled(fallback)] { watch(bound); });
    }
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch; whether the step hung stays readable.
    void stop() {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool hung() const { return hung_; }
    // What the watchdog saw blocked ("thread 1234 in open() of …/x.png"), empty while nothing.
    std::string blockedOn() const {
        std::lock_guard guard(lock_);
        return blockedOn_;
    }

private:
    struct FileId {
        dev_t dev;
        ino_t ino;
    };

    bool isWatchedFifo(const struct stat& st) const {
        if (!S_ISFIFO(st.st_mode)) return false;
        for (const auto& id : ids_)
            if (id.dev == st.st_dev && id.ino == st.st_ino) return true;
        return false;
    }

    static std::string readText(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

    // A path the blocked thread handed to open(), read from this process's memory through
    // /proc/self/mem (no sanitizer sees the read; the thread is blocked, so the text stays put).
    static std::string pathAt(unsigned long long address) {
        std::string out;
        const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return out;
        char buffer[PATH_MAX];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(address));
        ::close(fd);
        if (n > 0) out.assign(buffer, ::strnlen(buffer, size_t(n)));
        return out;
    }

    // The thread `tid` waits in open() or read() of a watched FIFO, and would block there: what
    // it waits in, else empty.
    std::string blockedThread(const std::string& tid) const {
        const std::string task = "/proc/self/task/" + tid;
        // Sleeping (S) or in an uninterruptible wait (D); running or runnable threads are not waiting.
        const std::string stat = readText(task + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return {};
        const char state = stat[close + 2];
        if (state != 'S' && state != 'D') return {};
        // "<number> <six arguments> <sp> <pc>" in hexadecimal, or "running".
        const std::string call = readText(task + "/syscall");
        unsigned long long number = 0, a[6] = {};
        if (std::sscanf(call.c_str(), "%llu %llx %llx %llx %llx %llx %llx", &number, &a[0], &a[1], &a[2], &a[3], &a[4],
                        &a[5]) < 4)
            return {};
        struct stat st {};
        bool openCall = false;
        int dirFd = AT_FDCWD;
        unsigned long long pathArg = 0, flags = 0;
#ifdef SYS_open
        if (number == SYS_open) openCall = true, pathArg = a[0], flags = a[1];
#endif
        if (number == SYS_openat) openCall = true, dirFd = int(a[0]), pathArg = a[1], flags = a[2];
        if (openCall) {
            if (flags & O_NONBLOCK) return {};
            const std::string path = pathAt(pathArg);
            if (path.empty() || ::fstatat(dirFd, path.c_str(), &st, 0) != 0 || !isWatchedFifo(st)) return {};
            return "thread " + tid + " in open() of " + path;
        }
        if (number == SYS_read || number == SYS_readv || number == SYS_pread64 || number == SYS_preadv) {
            const std::string fd = std::to_string(a[0]);
            if (::stat(("/proc/self/fd/" + fd).c_str(), &st) != 0 || !isWatchedFifo(st)) return {};
            // The descriptor's flags, octal, in its fdinfo.
            const std::string info = readText("/proc/self/fdinfo/" + fd);
            const auto at = info.find("flags:");
            if (at == std::string::npos || (std::strtoull(info.c_str() + at + 6, nullptr, 8) & O_NONBLOCK)) return {};
            return "thread " + tid + " in read() of a FIFO (descriptor " + fd + ")";
        }
        return {};
    }

    // What some other thread of this process is blocked on, else empty.
    std::string blockedNow() const {
        const std::string self = std::to_string(::gettid());
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const std::string tid = entry.path().filename().string();
            if (tid == self) continue;
            if (std::string what = blockedThread(tid); !what.empty()) return what;
        }
        return {};
    }

    void watch(std::chrono::milliseconds fallback) {
        const auto until = std::chrono::steady_clock::now() + fallback;
        std::unique_lock guard(lock_);
        // Seen twice in a row, a little apart: a thread caught on its way through a call that then
        // returns at once is no block.
        std::string seenBefore;
        while (!stopped_) {
            guard.unlock();
            const std::string seen = blockedNow();
            guard.lock();
            if (!seen.empty() && seen == seenBefore) {
                blockedOn_ = seen;
                break;
            }
            seenBefore = seen;
            if (std::chrono::steady_clock::now() >= until) {
                blockedOn_ = "the step did not end within the fallback bound";
                break;
            }
            wake_.wait_for(guard, std::chrono::milliseconds(10), [this] { return stopped_; });
        }
        if (stopped_) return;
        hung_ = true;
        while (!stopped_) {
            for (const auto& fifo : fifos_)
                if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
            wake_.wait_for(guard, std::chrono::milliseconds(20), [this] { return stopped_; });
        }
    }

    std::vector<std::string> fifos_;
    std::vector<FileId> ids_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::string blockedOn_;
    std::atomic<bool> hung_{false};
    std::thread thread_;
};

}  // namespace platform::test
