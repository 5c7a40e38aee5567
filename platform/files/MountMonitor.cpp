#include "platform/files/MountMonitor.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::string decodeEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        auto isOct = [](char c) { return c >= '0' && c <= '7'; };
        if (s[i] == '\\' && i + 3 < s.size() && isOct(s[i + 1]) && isOct(s[i + 2]) && isOct(s[i + 3])) {
            out.push_back(char(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        size_t j = line.find(' ', i);
        if (j == std::string_view::npos) j = line.size();
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

void appendOptions(std::vector<std::string>& out, std::string_view list) {
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string_view::npos) j = list.size();
        if (j > i) out.push_back(decodeEscapes(list.substr(i, j - i)));
        i = j + 1;
    }
}

}  // namespace

bool MountEntry::hasOption(std::string_view name) const {
    for (const auto& o : options)
        if (o == name) return true;
    return false;
}

bool isNetworkFileSystemType(std::string_view t) {
    static const std::string_view kinds[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs",
                                             "coda", "ceph", "glusterfs", "lustre", "gfs2", "ocfs2",
                                             "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gvfsd-fuse",
                                             "fuse.glusterfs", "fuse.curlftpfs", "davfs", "fuse.davfs2"};
    for (auto k : kinds)
        if (t == k) return true;
    return false;
}

bool MountEntry::isNetwork() const { return isNetworkFileSystemType(fsType); }

std::vector<MountEntry> MountMonitor::parse(std::string_view text) {
    // 36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
    std::vector<MountEntry> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto fields = splitFields(text.substr(start, end - start));
        start = end + 1;
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3)
            continue;
        MountEntry e;
        e.mountPoint = decodeEscapes(fields[4]);
        if (e.mountPoint.empty() || e.mountPoint.front() != '/') continue;
        appendOptions(e.options, fields[5]);
        e.fsType = decodeEscapes(dash[1]);
        e.source = decodeEscapes(dash[2]);
        if (fields.end() - dash > 3) appendOptions(e.options, dash[3]);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<MountEntry> MountMonitor::readMounts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

struct MountMonitor::Impl : std::enable_shared_from_this<MountMonitor::Impl> {
    std::string path;
    Handler handler;
    mutable std::mutex mutex;
    std::vector<MountEntry> table;
    std::atomic<bool> alive{true};
    int stopPipe[2] = {-1, -1};
    std::thread reader;

    void rescan() {
        auto fresh = readMounts(path);
        std::vector<MountEvent> events;
        {
            std::lock_guard lock(mutex);
            // The last entry of a mount point is the one visible there.
            auto find = [](const std::vector<MountEntry>& in, const std::string& mp) -> const MountEntry* {
                const MountEntry* hit = nullptr;
                for (const auto& e : in)
                    if (e.mountPoint == mp) hit = &e;
                return hit;
            };
            for (const auto& old : table) {
                if (find(table, old.mountPoint) != &old) continue;
                const auto* now = find(fresh, old.mountPoint);
                if (!now || now->fsType != old.fsType || now->source != old.source)
                    events.push_back({MountEvent::Kind::unmounted, old});
            }
            for (const auto& e : fresh) {
                if (find(fresh, e.mountPoint) != &e) continue;
                const auto* before = find(table, e.mountPoint);
                if (!before || before->fsType != e.fsType || before->source != e.source)
                    events.push_back({MountEvent::Kind::mounted, e});
            }
            table = std::move(fresh);
        }
        if (events.empty() || !handler) return;
        std::weak_ptr<Impl> weak = shared_from_this();
        DispatchQueue::main()->async([weak, events = std::move(events)] {
            for (const auto& e : events) {
                auto self = weak.lock();
                if (!self || !self->alive) return;
                self->handler(e);
            }
        });
    }

    void run(int fd) {
        for (;;) {
            pollfd fds[2] = {{fd, POLLPRI | POLLERR, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            if (fds[0].revents & (POLLPRI | POLLERR)) {
                ::lseek(fd, 0, SEEK_SET);
                char buf[256];
                while (::read(fd, buf, sizeof buf) > 0) {}
                if (!alive) break;
                rescan();
            }
        }
        ::close(fd);
    }
};

std::unique_ptr<MountMonitor> MountMonitor::create(Handler handler, std::string path, bool watch) {
    auto impl = std::make_shared<Impl>();
    impl->path = std::move(path);
    impl->handler = std::move(handler);
    impl->table = readMounts(impl->path);
    if (watch) {
        const int fd = ::open(impl->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::pipe2(impl->stopPipe, O_CLOEXEC) == 0) {
            // Reading to the end once arms POLLPRI for the next change.
            char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {}
            Impl* raw = impl.get();
            impl->reader = std::thread([raw, fd] { raw->run(fd); });
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    return std::unique_ptr<MountMonitor>(new MountMonitor(std::move(impl)));
}

MountMonitor::MountMonitor(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

MountMonitor::~MountMonitor() {
    impl_->alive = false;
    if (impl_->stopPipe[1] >= 0) {
        const char c = 1;
        (void)!::write(impl_->stopPipe[1], &c, 1);
    }
    if (impl_->reader.joinable()) impl_->reader.join();
    for (int& fd : impl_->stopPipe)
        if (fd >= 0) ::close(fd), fd = -1;
}

std::vector<MountEntry> MountMonitor::mounts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->table;
}

void MountMonitor::rescan() { impl_->rescan(); }

}  // namespace platform
