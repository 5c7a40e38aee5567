#include "platform/files/DirectoryCrawler.h"

#include "platform/files/FilesLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform::detail {

namespace {

uint64_t deviceOf(const struct stat& st) {
    return (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);
}

}  // namespace

DirectoryCrawler::DirectoryCrawler(std::vector<std::string> roots, unsigned threads, Visitor visitor, Sink sink,
                                   std::function<void()> finished)
    : roots_(std::move(roots)),
      threads_(std::max(1u, threads)),
      visitor_(std::move(visitor)),
      sink_(std::move(sink)),
      finished_(std::move(finished)) {}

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
        stack_.push_back({root, deviceOf(st), true});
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
    std::vector<Dir> found;
    std::vector<MetadataItemPtr> out;
    for (;;) {
        Dir dir;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return cancelled_ || !stack_.empty() || active_ == 0 || done_; });
            if (cancelled_ || done_) return;
            if (stack_.empty()) {
                // Nothing queued and nobody walking: the walk is complete.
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
            dir = std::move(stack_.back());
            stack_.pop_back();
            ++active_;
        }
        walkDir(dir, found, out, buf);
        if (!out.empty() && !cancelled_) sink_(std::move(out));
        out.clear();
        {
            std::lock_guard lock(mutex_);
            for (auto& d : found) stack_.push_back(std::move(d));
            --active_;
            if (!found.empty() || active_ == 0) cv_.notify_all();
        }
        found.clear();
    }
}

void DirectoryCrawler::walkDir(const Dir& dir, std::vector<Dir>& found, std::vector<MetadataItemPtr>& out,
                               std::vector<char>& buf) {
    const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (dir.root ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENAMETOOLONG) ++tooLong_;  // logged once, with the count, when the walk ends
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || deviceOf(st) != dir.dev) {
        ::close(fd);  // another file system mounted below the root
        return;
    }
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
            if (type == DT_UNKNOWN) {
                struct stat est {};
                if (::fstatat(fd, name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(est.st_mode) ? DT_DIR : S_ISLNK(est.st_mode) ? DT_LNK : S_ISREG(est.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            const std::string_view nameView(name);
            visitor_(Entry{fd, nameView, type, dir.path, dir.dev}, out);
            if (type == DT_DIR) {
                std::string child;
                child.reserve(dir.path.size() + 1 + nameView.size());
                child.append(dir.path);
                if (dir.path.back() != '/') child.push_back('/');
                child.append(nameView);
                found.push_back({std::move(child), dir.dev});
            }
        }
    }
    ::close(fd);
}

}  // namespace platform::detail
