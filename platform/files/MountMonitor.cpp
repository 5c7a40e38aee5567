/*
 * Turns the text of a mount table into entries, picks out the volumes a person should see, and
 * reports mounts and unmounts as the table changes. The text is split at spaces first and
 * unescaped afterwards, so an escaped space stays inside its field. Visibility combines an entry's
 * file system type, its place below a volume root and option marks from the entry itself or fstab.
 * The monitor keeps the last table under a mutex; a reader thread waits for the kernel's change
 * signal, compares a fresh table with the kept one, and posts the differences to the main queue,
 * where the handler runs.
 */
#include "platform/files/MountMonitor.h"

#include "platform/core/PlatformPaths.h"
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

// Replaces a backslash and three octal digits by the byte they stand for: \040 gives
// (0<<6)|(4<<3)|0 = 32, a space. A backslash without three octal digits after it is copied
// unchanged.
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

// Runs of spaces count as one separator, so no field is empty. The fields are views into `line`,
// whose text must outlive them.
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

// Splits at commas before decoding, so an escaped comma stays within its option. Empty pieces are
// dropped: "rw,,noatime" adds two options, an empty list none. It appends, which lets a caller
// gather several lists into one vector.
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

// Compares the whole option text, so an option with a value matches only when `name` includes that
// value too.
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

namespace {

// Kernel and service file systems that are never a person's volume.
bool isSystemFileSystemType(std::string_view t) {
    static const std::string_view kinds[] = {
        "tmpfs",    "ramfs",     "proc",       "sysfs",      "devtmpfs", "devpts",   "squashfs", "overlay",
        "autofs",   "cgroup",    "cgroup2",    "securityfs", "debugfs",  "tracefs",  "configfs", "fusectl",
        "mqueue",   "hugetlbfs", "pstore",     "bpf",        "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
        "selinuxfs", "fuse.portal", "fuse.snapfuse", "fuse.lxcfs", "nfsd", "swap", "none"};
    for (auto k : kinds)
        if (t == k) return true;
    return false;
}

// The one component below `root` that `path` names, when it names exactly that.
bool isRootPlusOne(std::string_view path, std::string_view root) {
    if (root.empty() || root.back() != '/' || !path.starts_with(root)) return false;
    std::string_view rest = path.substr(root.size());
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    return !rest.empty() && rest != "/" && rest.find('/') == std::string_view::npos;
}

// True for a component at any depth that begins with a dot, such as "/media/.cache".
bool hasDotComponent(std::string_view path) { return path.find("/.") != std::string_view::npos; }

// Gives a mount point one spelling, so that fstab keys and lookups agree on "/mnt/data/" and
// "/mnt/data". The root "/" is kept as it is.
std::string trimmedMountPoint(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool FstabMarks::has(const std::string& mountPoint, std::string_view option) const {
    auto it = options.find(trimmedMountPoint(mountPoint));
    if (it == options.end()) return false;
    return std::find(it->second.begin(), it->second.end(), option) != it->second.end();
}

// Lines that are comments, have fewer than four fields, or name no absolute mount point (such as
// "none" for swap) are skipped. When a mount point occurs twice, the later line's options replace
// the earlier ones.
FstabMarks FstabMarks::parse(std::string_view text) {
    // UUID=1234 /mnt/data ext4 defaults,x-gvfs-show 0 2
    FstabMarks out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        // splitFields() knows only spaces, while fstab columns may be separated by tabs.
        for (auto& c : line)
            if (c == '\t') c = ' ';
        const auto fields = splitFields(line);
        if (fields.size() < 4 || fields[0].starts_with('#')) continue;
        std::string point = trimmedMountPoint(decodeEscapes(fields[1]));
        if (point.empty() || point.front() != '/') continue;
        std::vector<std::string> opts;
        appendOptions(opts, fields[3]);
        out.options[std::move(point)] = std::move(opts);
    }
    return out;
}

// An unreadable file gives empty marks, so only the options in the mount table itself then count.
FstabMarks FstabMarks::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

VisibleVolumeRules VisibleVolumeRules::forRoots(const std::vector<std::string>& roots, const std::string& fstabPath) {
    VisibleVolumeRules rules;
    for (const auto& root : roots) {
        // The administrator's mount folder: what is mounted there is the system's unless fstab
        // says to show it.
        if (root == "/mnt/") rules.optInRoots.push_back(root);
        else rules.userRoots.push_back(root);
    }
    rules.fstab = FstabMarks::read(fstabPath);
    return rules;
}

VisibleVolumeRules VisibleVolumeRules::current() { return forRoots(PlatformPaths::volumeRoots()); }

// The first root the mount point lies directly below decides. Below a user root a volume shows
// unless marked x-gvfs-hide; below an opt-in root it needs x-gvfs-show, and x-gvfs-hide still wins
// over that. So /mnt/data on ext4 stays hidden until its entry or its fstab line carries
// x-gvfs-show. A mount point outside all roots is not shown.
bool isUserVisibleVolume(const MountEntry& entry, const VisibleVolumeRules& rules) {
    const std::string& point = entry.mountPoint;
    if (point.empty() || point == "/" || hasDotComponent(point)) return false;
    if (entry.isNetwork() || isSystemFileSystemType(entry.fsType)) return false;
    const auto marked = [&](std::string_view option) {
        return entry.hasOption(option) || rules.fstab.has(point, option);
    };
    for (const auto& root : rules.userRoots)
        if (isRootPlusOne(point, root)) return !marked("x-gvfs-hide");
    for (const auto& root : rules.optInRoots)
        if (isRootPlusOne(point, root)) return marked("x-gvfs-show") && !marked("x-gvfs-hide");
    return false;
}

std::vector<MountEntry> MountMonitor::parse(std::string_view text) {
    // 36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
    std::vector<MountEntry> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto fields = splitFields(text.substr(start, end - start));
        start = end + 1;
        // A varying number of optional fields precedes the "-", so the type and source are found
        // relative to it. In the sample line it is field 7, followed by ext3 and /dev/root. Six
        // fields must come before it and at least two after it.
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3)
            continue;
        MountEntry e;
        e.mountPoint = decodeEscapes(fields[4]);
        if (e.mountPoint.empty() || e.mountPoint.front() != '/') continue;
        appendOptions(e.options, fields[5]);
        e.fsType = decodeEscapes(dash[1]);
        e.source = decodeEscapes(dash[2]);
        // The options after the source join those of the mount itself, so the sample yields rw,
        // noatime, rw, errors=continue; duplicates stay.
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

// `mutex` guards `table`. `path` and `handler` are set before the reader starts and not changed
// afterwards, so they are read without it. Shared ownership lets events queued on the main queue
// hold a weak reference.
struct MountMonitor::Impl : std::enable_shared_from_this<MountMonitor::Impl> {
    std::string path;
    Handler handler;
    mutable std::mutex mutex;
    std::vector<MountEntry> table;
    std::atomic<bool> alive{true};
    int stopPipe[2] = {-1, -1};
    std::thread reader;

    // Compares by mount point, type and source; a change of options alone updates the table
    // without an event. A different device at the same mount point gives an unmounted event for
    // the old entry, then a mounted one for the new, since all unmounts are collected first.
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
                // Skips entries covered by a later mount at the same point. If B is mounted over
                // A, A is reported unmounted and B mounted.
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
        // A weak reference keeps queued events from prolonging the monitor's life.
        std::weak_ptr<Impl> weak = shared_from_this();
        DispatchQueue::main()->async([weak, events = std::move(events)] {
            for (const auto& e : events) {
                // Locked and checked anew for each event because the handler may destroy the
                // monitor: the remaining events are then dropped, while `self` keeps the running
                // handler's storage alive until it returns.
                auto self = weak.lock();
                if (!self || !self->alive) return;
                self->handler(e);
            }
        });
    }

    // Runs on the reader thread and owns `fd`, which it closes on leaving. The poll has no
    // timeout; a byte in the stop pipe ends it.
    void run(int fd) {
        for (;;) {
            pollfd fds[2] = {{fd, POLLPRI | POLLERR, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Checked before the table's signal, so a stop wins when both are ready.
            if (fds[1].revents) break;
            if (fds[0].revents & (POLLPRI | POLLERR)) {
                ::lseek(fd, 0, SEEK_SET);
                char buf[256];
                // The content is thrown away: rescan() opens the path itself, and this read only
                // takes this descriptor to the end again.
                while (::read(fd, buf, sizeof buf) > 0) {}
                if (!alive) break;
                rescan();
            }
        }
        ::close(fd);
    }
};

// The first table is taken over without events, so existing mounts are learned from mounts().
// Without `watch`, or when the file or the pipe cannot be opened, there is no reader thread and
// changes are noticed only through rescan().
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
            // A raw pointer is enough because the destructor joins the thread before it gives up
            // its reference.
            Impl* raw = impl.get();
            impl->reader = std::thread([raw, fd] { raw->run(fd); });
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    return std::unique_ptr<MountMonitor>(new MountMonitor(std::move(impl)));
}

MountMonitor::MountMonitor(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// `alive` is cleared first, so queued events find it false and a reader that has just woken skips
// its rescan. The pipe is closed only after the join, as the reader polls its read end until then.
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

// Returns a copy taken under the lock, including entries covered by a later mount at the same
// point.
std::vector<MountEntry> MountMonitor::mounts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->table;
}

// Reads and compares on the calling thread; the handler still runs later, on the main queue.
void MountMonitor::rescan() { impl_->rescan(); }

}  // namespace platform
