#include "platform/files/DirectoryCrawler.h"

#include "platform/dispatch/ExitQuiesce.h"
#include "platform/files/FilesLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>

namespace platform::detail {

namespace {

uint64_t deviceOf(const struct stat& st) {
    return (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);
}

// Folder descriptors the walk may keep open for the folders found in them: a share of the
// process's limit, so a deep tree walked on many threads leaves room for everything else.
size_t heldDescriptorLimit() {
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 256;
    return size_t(std::min<rlim_t>(256, rl.rlim_cur / 4));
}

}  // namespace

DirectoryCrawler::OpenDir::~OpenDir() {
    ::close(fd);
    held->fetch_sub(1, std::memory_order_relaxed);
}

DirectoryCrawler::DirectoryCrawler(std::vector<std::string> roots, unsigned threads, Visitor visitor, Sink sink,
                                   std::function<void()> finished)
    : roots_(std::move(roots)),
      threads_(std::max(1u, threads)),
      visitor_(std::move(visitor)),
      sink_(std::move(sink)),
      finished_(std::move(finished)),
      maxHeld_(heldDescriptorLimit()) {}

DirectoryCrawler::~DirectoryCrawler() {
    cancel();
    join();
}

unsigned DirectoryCrawler::defaultThreadCount() {
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(hw ? hw : 4u, 2u, 8u);
}

void DirectoryCrawler::seed() {
    for (auto root : roots_) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        struct stat st {};
        if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        Dir dir;
        dir.path = std::move(root);
        dir.dev = deviceOf(st);
        dir.root = true;
        stack_.push_back(std::move(dir));
    }
}

void DirectoryCrawler::start() {
    seed();
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { worker(); });
}

void DirectoryCrawler::run() {
    seed();
    worker();
}

void DirectoryCrawler::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

void DirectoryCrawler::join() {
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

void DirectoryCrawler::worker() {
    std::vector<char> buf(64 * 1024);
    std::vector<Dir> local;  // this thread's folders, deepest last
    std::vector<MetadataItemPtr> out;
    bool counted = false;  // this thread is in active_
    for (;;) {
        if (cancelled_) return;
        // A walk of a big home takes long on a slow machine: the process's exit does not wait for it.
        if (isExiting()) {
            cancel();
            return;
        }
        if (local.empty()) {
            std::unique_lock lock(mutex_);
            if (counted) {
                counted = false;
                if (--active_ == 0) cv_.notify_all();
            }
            ++idle_;
            cv_.wait(lock, [&] { return cancelled_ || done_ || !stack_.empty() || active_ == 0; });
            --idle_;
            if (cancelled_ || done_) return;
            if (stack_.empty()) {
                // Nothing handed over and nobody walking: the walk is complete.
                done_ = true;
                cv_.notify_all();
                lock.unlock();
                if (const size_t skipped = tooLong_.load()) {
                    filesLog().error("DirectoryCrawler: skipped %d folders whose paths are longer than PATH_MAX (%d bytes)",
                                {skipped, PATH_MAX});
                }
                if (finished_) finished_();
                return;
            }
            local.push_back(std::move(stack_.back()));
            stack_.pop_back();
            ++active_;
            counted = true;
        }
        Dir dir = std::move(local.back());
        local.pop_back();
        walkDir(dir, local, out, buf);
        if (!out.empty() && !cancelled_) sink_(std::move(out));
        out.clear();
        if (local.size() > 1 && idle_.load(std::memory_order_relaxed) > 0) share(local);
    }
}

// Hands the older half of `local` (the shallower folders) to the threads that wait.
void DirectoryCrawler::share(std::vector<Dir>& local) {
    const auto half = local.begin() + long(local.size() / 2);
    {
        std::lock_guard lock(mutex_);
        stack_.insert(stack_.end(), std::make_move_iterator(local.begin()), std::make_move_iterator(half));
        cv_.notify_all();
    }
    local.erase(local.begin(), half);
}

void DirectoryCrawler::walkDir(Dir& dir, std::vector<Dir>& found, std::vector<MetadataItemPtr>& out,
                               std::vector<char>& buf) {
    // Entries below such a folder could not be named by a path; opening by path refused it before.
    if (dir.path.size() >= PATH_MAX) {
        ++tooLong_;  // logged once, with the count, when the walk ends
        return;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (dir.root ? 0 : O_NOFOLLOW);
    int fd;
    if (dir.parent) {
        fd = ::openat(dir.parent->fd, dir.path.c_str() + dir.nameOffset, flags);
        dir.parent.reset();
    } else {
        fd = ::open(dir.path.c_str(), flags);
    }
    if (fd < 0) {
        if (errno == ENAMETOOLONG) ++tooLong_;
        return;
    }
    if (!dir.devKnown) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || deviceOf(st) != dir.dev) {
            ::close(fd);  // another file system mounted below the root
            return;
        }
    }
    std::shared_ptr<const OpenDir> open;  // this folder's descriptor, once a folder is found in it
    bool openTried = false;
    const bool slash = dir.path.back() == '/';
    for (;;) {
        if (cancelled_) break;
        const ssize_t n = ::getdents64(fd, buf.data(), buf.size());
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf.data() + off);
            off += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.') continue;  // ".", ".." and hidden entries
            unsigned char type = e->d_type;
            std::optional<uint64_t> device;
            if (type == DT_UNKNOWN) {
                struct stat est {};
                if (::fstatat(fd, name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(est.st_mode) ? DT_DIR : S_ISLNK(est.st_mode) ? DT_LNK : S_ISREG(est.st_mode) ? DT_REG : DT_UNKNOWN;
                device = deviceOf(est);
            }
            const std::string_view nameView(name);
            const Entry entry{fd, nameView, type, dir.path, dir.dev, device};
            visitor_(entry, out);
            if (type != DT_DIR) continue;
            if (entry.device && *entry.device != dir.dev) continue;  // a mount point below the root
            Dir child;
            child.path.reserve(dir.path.size() + 1 + nameView.size());
            child.path.append(dir.path);
            if (!slash) child.path.push_back('/');
            child.nameOffset = uint32_t(child.path.size());
            child.path.append(nameView);
            child.dev = dir.dev;
            child.devKnown = entry.device.has_value();
            if (!openTried) {
                openTried = true;
                if (held_.fetch_add(1, std::memory_order_relaxed) < maxHeld_) open = std::make_shared<const OpenDir>(fd, &held_);
                else held_.fetch_sub(1, std::memory_order_relaxed);
            }
            child.parent = open;
            found.push_back(std::move(child));
        }
    }
    if (!open) ::close(fd);  // else closed with the last folder found in it
}

}  // namespace platform::detail
