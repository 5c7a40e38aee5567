#include "platform/files/FSEventStream.h"

#include "platform/files/FilesLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;

// How long the reader waits for the IN_MOVED_TO of an IN_MOVED_FROM that ended a read. The kernel
// queues both halves of a rename one right after the other, so this only bridges a read that fell
// between them; it is paid only when a read ends in an unpaired IN_MOVED_FROM.
constexpr int kRenamePairWaitMs = 5;

// When inotify cannot be opened or a folder cannot be watched for want of room (the user's
// instances or watches taken by other programs), the set tries again after this pause, doubled
// after each try that changed nothing, up to the cap: room comes back when another program ends,
// which may be soon or not for hours.
constexpr std::chrono::seconds kFirstRetryPause{1};
constexpr std::chrono::seconds kLongestRetryPause{60};

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The opener tests put in place of inotify_init1 (empty: the system's).
std::mutex openerMutex;
std::function<int(int)>& inotifyOpener() {
    static auto* opener = new std::function<int(int)>;
    return *opener;
}

long maxUserWatches() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    long v = -1;
    in >> v;
    return v;
}

// Delivery of batches to the handler on its queue. Held by the stream and by every queued block,
// so a block that runs after the stream is gone finds it inactive and does nothing.
struct Delivery {
    std::mutex mutex;
    std::atomic<bool> active{true};
    // The thread running the handler right now (it holds `mutex`), so the handler can stop its
    // own stream. A queue's isCurrent() cannot tell: on a concurrent queue it is true for every
    // block, also one running beside the handler on another worker.
    std::atomic<std::thread::id> handlerThread{};
    FSEventStream::Handler handler;
    DispatchQueuePtr queue;
    // With a latency, batches gather here until it has passed.
    std::mutex latencyMutex;
    FSEventBatch latencyBatch;
    bool latencyScheduled = false;
    // Batches handed to the queue whose handler has not yet run (tests ask whether all is quiet).
    std::atomic<int> inFlight{0};

    void deliver(const FSEventBatch& batch) {
        std::lock_guard lock(mutex);
        if (!active.load()) return;
        handlerThread = std::this_thread::get_id();
        handler(batch);
        handlerThread = std::thread::id();
    }
    // Once it returns no handler call is running or begins; from inside the handler, the running
    // call finishes.
    void deactivate() {
        if (handlerThread.load() == std::this_thread::get_id()) {
            active = false;
            return;
        }
        std::lock_guard lock(mutex);
        active = false;
    }
};

// Hands a batch to the handler's queue, at once or after the stream's latency.
void post(const std::shared_ptr<Delivery>& d, double latency, FSEventBatch out) {
    if (latency <= 0) {
        ++d->inFlight;
        d->queue->async([d, out = std::move(out)] {
            d->deliver(out);
            --d->inFlight;
        });
        return;
    }
    std::lock_guard lock(d->latencyMutex);
    for (auto& e : out) d->latencyBatch.push_back(std::move(e));
    if (d->latencyScheduled) return;
    d->latencyScheduled = true;
    ++d->inFlight;
    d->queue->asyncAfter(DispatchTime::now() + latency, [d] {
        FSEventBatch b;
        {
            std::lock_guard l(d->latencyMutex);
            b.swap(d->latencyBatch);
            d->latencyScheduled = false;
        }
        if (!b.empty()) d->deliver(b);
        --d->inFlight;
    });
}

bool hasTestHooks(const FSEventStream::TestHooks& hooks) {
    return hooks.maxWatches || hooks.maxQueuedEvents || hooks.holdReading;
}

// One inotify instance, its watches and its reader, serving every started stream over the same
// roots: the recents' file watcher and the live metadata query watch the same folders, and one
// walk and one set of watches (18,000 folders in a big home) serve both. Each stream keeps its own
// handler, queue and latency; the set goes when the last of its streams stops. A set made with
// test hooks, one that could not watch every root, and one that lost a root serve no other stream.
struct WatchSet : std::enable_shared_from_this<WatchSet> {
    struct Node {
        int wd = -1;
        std::string name;  // full path for roots
        Node* parent = nullptr;
        std::unordered_map<std::string, Node*> children;
    };

    // Fixed at creation.
    std::vector<std::string> roots;
    FSEventStream::TestHooks hooks;

    // The streams served, and whether the set still takes more (on `subsMutex`). A stream that
    // joins waits until the walk of the stream that made the set is done (`ready`).
    std::mutex subsMutex;
    std::condition_variable readyChanged;
    std::vector<std::shared_ptr<Delivery>> subs;
    std::vector<double> latencies;  // beside `subs`
    bool ready = false;
    bool closed = false;
    // Set when a root could not be watched or went away: a stream made later walks for itself.
    std::atomic<bool> incomplete{false};

    std::thread reader;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<size_t> watchCount{0};

    // Reader thread only (and start() before the thread exists).
    int fd = -1;
    // For tests on other threads: the instance the reader reads (a copy of `fd`), and a lock the
    // reader holds from its read of the kernel's queue until what it read is handed over, so a look
    // under it sees each event either still in the kernel's queue or on its way to the handler.
    std::atomic<int> sharedFd{-1};
    std::mutex roundMutex;
    std::unordered_map<int, std::unique_ptr<Node>> nodes;
    std::vector<Node*> rootNodes;
    bool exhaustedLogged = false;

    // Waiting for room: no inotify instance (fd < 0), and folders whose watch failed with ENOSPC,
    // each named by its parent's watch and its name (a root by its path, parentWd -1), so a rename
    // of the parent meanwhile is followed. Tried again on the reader thread when the retry timer
    // (on Clock::current()) wakes it.
    struct MissedWatch {
        int parentWd;
        std::string name;
    };
    std::vector<MissedWatch> missedWatches;
    std::chrono::seconds retryPause = kFirstRetryPause;
    DispatchTime lastFailedTry;  // the pause counts from here
    bool retryScheduled = false;
    std::atomic<bool> retryDue{false};
    bool blindLogged = false;

    // Batch under construction (reader thread).
    FSEventBatch batch;
    std::vector<bool> valid;
    std::unordered_map<std::string, size_t> mergeIndex;  // path -> index of its last mergeable event
    struct PendingMove {
        std::string path;
        bool isDir;
        // The moved folder's watch, if it was watched (-1: none), looked up when the move is
        // resolved: the node may be gone by then, removed with a folder above it that moved out too.
        int wd;
        size_t slot;
    };
    std::unordered_map<uint32_t, PendingMove> pendingMoves;
    // Folders that were gone under the path their event named when it was read: a folder above
    // them was renamed meanwhile and the rename's events are further on in the queue. Each is
    // watched (and walked) under its new path when that rename is read; what no rename explains
    // (a folder made and removed at once) is dropped once the queue has been read to its end
    // twice over, by when every event the kernel queued with it has been read.
    struct Missed {
        int parentWd;
        std::string name;
        unsigned round;
    };
    std::vector<Missed> missed;
    unsigned drainedRounds = 0;
    bool drained = false;  // the last read found the kernel queue empty

    ~WatchSet() {
        if (fd >= 0) ::close(fd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // ---- paths and watches -------------------------------------------------------------------

    static std::string pathOf(const Node* n) {
        if (!n->parent) return n->name;
        std::vector<const std::string*> parts;
        const Node* r = n;
        for (; r->parent; r = r->parent) parts.push_back(&r->name);
        std::string p = r->name;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (p.empty() || p.back() != '/') p += '/';
            p += **it;
        }
        return p;
    }

    static std::string join(const std::string& dir, std::string_view name) {
        std::string p = dir;
        if (p.empty() || p.back() != '/') p += '/';
        p.append(name);
        return p;
    }

    // Adds a watch for the folder at `path` as child `name` of `parent` (or a root when parent is
    // null). Returns the node, or null when the folder cannot be watched.
    Node* addWatch(const std::string& path, Node* parent, const std::string& name) {
        int wd;
        if (hooks.maxWatches && watchCount.load() >= hooks.maxWatches->load()) {
            wd = -1;
            errno = ENOSPC;
        } else {
            // A root given as a symbolic link to a folder is followed; nothing below a root is.
            wd = ::inotify_add_watch(fd, path.c_str(), parent ? kWatchMask : (kWatchMask & ~uint32_t(IN_DONT_FOLLOW)));
        }
        if (wd < 0) {
            if (errno == ENOSPC) {
                const int error = errno;
                lastFailedTry = DispatchTime::now();
                missedWatches.push_back({parent ? parent->wd : -1, parent ? name : path});
                if (!exhaustedLogged) {
                    exhaustedLogged = true;
                    const long limit = hooks.maxWatches ? long(hooks.maxWatches->load()) : maxUserWatches();
                    filesLog().error("FSEventStream: out of inotify watches (fs.inotify.max_user_watches = %ld); "
                                     "not watching %{public}s and what lies below it until there is room",
                                     {LogArg(int64_t(limit)), LogArg(path)});
                }
                errno = error;
            }
            return nullptr;
        }
        if (auto it = nodes.find(wd); it != nodes.end()) {
            // Already watched (reached twice, e.g. through overlapping roots or a rescan).
            errno = EEXIST;
            return nullptr;
        }
        auto node = std::make_unique<Node>();
        node->wd = wd;
        node->name = parent ? name : path;
        node->parent = parent;
        Node* raw = node.get();
        if (parent) {
            auto& slot = parent->children[name];
            slot = raw;
        }
        nodes.emplace(wd, std::move(node));
        watchCount = nodes.size();
        return raw;
    }

    Node* watchedNode(int wd) const {
        if (wd < 0) return nullptr;
        const auto it = nodes.find(wd);
        return it == nodes.end() ? nullptr : it->second.get();
    }

    void detach(Node* n) {
        if (n->parent) {
            auto it = n->parent->children.find(n->name);
            if (it != n->parent->children.end() && it->second == n) n->parent->children.erase(it);
        }
        n->parent = nullptr;
    }

    // Removes the watches of a folder and everything below it.
    void removeSubtree(Node* n, bool rmWatch) {
        detach(n);
        std::vector<Node*> stack{n};
        while (!stack.empty()) {
            Node* cur = stack.back();
            stack.pop_back();
            for (auto& [_, child] : cur->children) stack.push_back(child);
            if (rmWatch) ::inotify_rm_watch(fd, cur->wd);
            std::erase(rootNodes, cur);
            nodes.erase(cur->wd);
        }
        watchCount = nodes.size();
    }

    // Walks the folder of `node` (already watched), adding watches below it. With `report`, every
    // entry found is reported as created (a new folder's contents made before its watch).
    void walk(Node* node, const std::string& path, bool report) {
        struct Item {
            Node* node;
            std::string path;
        };
        std::vector<Item> stack{{node, path}};
        while (!stack.empty()) {
            Item cur = std::move(stack.back());
            stack.pop_back();
            DIR* dir = ::opendir(cur.path.c_str());
            if (!dir) {
                if (cur.node->parent && gone(errno)) noteMissed(cur.node->parent, cur.node->name);
                continue;
            }
            const int dfd = ::dirfd(dir);
            while (dirent* e = ::readdir(dir)) {
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                unsigned char type = e->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
                std::string childPath = join(cur.path, name);
                if (report) {
                    const FSEventStreamEventFlags kind = type == DT_DIR   ? FSEventFlag::itemIsDir
                                                         : type == DT_LNK ? FSEventFlag::itemIsSymlink
                                                                          : FSEventFlag::itemIsFile;
                    reportEvent(childPath, FSEventFlag::itemCreated | kind, true);
                }
                if (type == DT_DIR && !isHiddenName(name)) {
                    if (Node* child = addWatch(childPath, cur.node, name)) stack.push_back({child, std::move(childPath)});
                    else if (gone(errno)) noteMissed(cur.node, name);
                }
            }
            ::closedir(dir);
        }
    }

    bool openInotify() {
        std::function<int(int)> opener;
        {
            std::lock_guard lock(openerMutex);
            opener = inotifyOpener();
        }
        const DispatchTime tried = DispatchTime::now();
        fd = opener ? opener(IN_NONBLOCK | IN_CLOEXEC) : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        sharedFd = fd;
        if (fd < 0) lastFailedTry = tried;
        return fd >= 0;
    }

    // No inotify instance: nothing is watched until a retry opens one. Logged when the set goes
    // blind, not at every try.
    void wentBlind(int error) {
        fd = -1;
        sharedFd = -1;
        if (blindLogged) return;
        blindLogged = true;
        filesLog().error("FSEventStream: cannot open inotify: %{public}s; not watching %{public}s until it opens",
                         {LogArg(std::strerror(error)), LogArg(roots.front())});
    }

    void watchRoots() {
        for (const auto& root : roots) {
            struct stat st {};
            Node* n = nullptr;
            if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) n = addWatch(root, nullptr, root);
            if (!n) {
                incomplete = true;
                continue;
            }
            rootNodes.push_back(n);
            walk(n, root, false);
        }
    }

    // After an overflow the watch set may have missed folders and renames: start it afresh.
    void rebuild() {
        ::close(fd);
        nodes.clear();
        rootNodes.clear();
        pendingMoves.clear();
        missed.clear();
        watchCount = 0;
        missedWatches.clear();
        if (!openInotify()) {
            wentBlind(errno);
            return;
        }
        watchRoots();
    }

    // ---- waiting for room ---------------------------------------------------------------------

    // Reader thread. Asks the reader to try again once the pause has passed since the last try
    // that found no room.
    void scheduleRetry() {
        if (retryScheduled || stopping.load()) return;
        retryScheduled = true;
        const auto pause = retryPause;
        retryPause = std::min(retryPause * 2, kLongestRetryPause);
        std::weak_ptr<WatchSet> weak = weak_from_this();
        DispatchQueue::global(QoS::utility)->asyncAfter(lastFailedTry + std::chrono::nanoseconds(pause), [weak] {
            if (auto set = weak.lock()) {
                set->retryDue = true;
                const uint64_t one = 1;
                (void)!::write(set->wakeFd, &one, sizeof one);
            }
        });
    }

    // Reader thread: the retry timer fired. Opens inotify if the set has none, then watches the
    // folders that found no room. What opened or got its watch late missed its changes meanwhile:
    // it is reported as must-scan-subdirs (with userDropped), as after an overflow, so the owner
    // looks again.
    void retry() {
        retryScheduled = false;
        bool progressed = false;
        if (fd < 0) {
            if (!openInotify()) {
                scheduleRetry();
                return;
            }
            blindLogged = false;
            filesLog().notice("FSEventStream: inotify opened; watching %{public}s again",
                              {LogArg(roots.front())});
            watchRoots();
            for (const auto& root : roots) reportEvent(root, FSEventFlag::mustScanSubDirs | FSEventFlag::userDropped, false);
            progressed = true;
        } else if (!missedWatches.empty()) {
            progressed = retryMissedWatches();
            if (missedWatches.empty()) {
                exhaustedLogged = false;
                filesLog().notice("FSEventStream: room for inotify watches again; watching every folder below %{public}s",
                                  {LogArg(roots.front())});
            }
        }
        flushBatch();
        if (progressed) retryPause = kFirstRetryPause;
        if (fd < 0 || !missedWatches.empty()) scheduleRetry();
    }

    // Watches the folders that found no room, until one finds none again. True when any did.
    bool retryMissedWatches() {
        auto pending = std::exchange(missedWatches, {});
        bool progressed = false;
        for (size_t i = 0; i < pending.size(); ++i) {
            const MissedWatch& missed = pending[i];
            Node* parent = nullptr;
            std::string path = missed.name;
            if (missed.parentWd >= 0) {
                auto it = nodes.find(missed.parentWd);
                // Gone with its parent, or watched meanwhile (made again, moved in).
                if (it == nodes.end() || it->second->children.count(missed.name)) continue;
                parent = it->second.get();
                path = join(pathOf(parent), missed.name);
            } else {
                if (std::any_of(rootNodes.begin(), rootNodes.end(), [&](const Node* n) { return n->name == path; }))
                    continue;
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            }
            errno = 0;
            Node* node = addWatch(path, parent, missed.name);
            if (!node) {
                if (errno != ENOSPC) continue;  // no folder there any more
                // Still no room (addWatch put this one back): the rest wait with it.
                missedWatches.insert(missedWatches.end(), pending.begin() + long(i) + 1, pending.end());
                break;
            }
            if (!parent) rootNodes.push_back(node);
            walk(node, path, false);
            reportEvent(path, FSEventFlag::mustScanSubDirs | FSEventFlag::userDropped, false);
            progressed = true;
        }
        return progressed;
    }

    // ---- batch building ----------------------------------------------------------------------

    void reportEvent(const std::string& path, FSEventStreamEventFlags flags, bool mergeable, uint32_t cookie = 0) {
        if (mergeable) {
            if (auto it = mergeIndex.find(path); it != mergeIndex.end()) {
                batch[it->second].flags |= flags;
                return;
            }
            mergeIndex.emplace(path, batch.size());
        } else {
            mergeIndex.erase(path);
        }
        batch.push_back({path, flags, cookie});
        valid.push_back(true);
    }

    static FSEventStreamEventFlags kindOf(const std::string& path, bool isDir, bool probe) {
        if (isDir) return FSEventFlag::itemIsDir;
        if (probe) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return FSEventFlag::itemIsSymlink;
        }
        return FSEventFlag::itemIsFile;
    }

    static bool gone(int error) { return error == ENOENT || error == ENOTDIR; }

    void noteMissed(Node* parent, const std::string& name) { missed.push_back({parent->wd, name, drainedRounds}); }

    static bool atOrBelow(const Node* n, const Node* folder) {
        for (; n; n = n->parent)
            if (n == folder) return true;
        return false;
    }

    // A watched folder was renamed: the folders made in it that were missed under its old path are
    // watched under the new one, and what they hold is reported as made (their own walks missed it).
    void watchMissedBelow(Node* moved) {
        std::vector<Missed> retry;
        std::erase_if(missed, [&](const Missed& m) {
            const auto parent = nodes.find(m.parentWd);
            if (parent == nodes.end() || !atOrBelow(parent->second.get(), moved)) return false;
            retry.push_back(m);
            return true;
        });
        for (const auto& m : retry) {
            const auto parent = nodes.find(m.parentWd);
            if (parent == nodes.end()) continue;  // gone with an earlier retry's folder
            Node* dir = parent->second.get();
            const std::string path = join(pathOf(dir), m.name);
            Node* n = nullptr;
            if (auto c = dir->children.find(m.name); c != dir->children.end()) n = c->second;  // watched, not walked
            else n = addWatch(path, dir, m.name);
            if (n) walk(n, path, true);
            else if (gone(errno)) noteMissed(dir, m.name);
        }
    }

    // The end of a round of reading: what was missed two rounds back that emptied the queue has no
    // rename to come.
    void endRound() {
        if (!drained) return;
        ++drainedRounds;
        std::erase_if(missed, [&](const Missed& m) { return m.round + 2 <= drainedRounds; });
    }

    void resolvePendingMovesAsUnpaired() {
        for (auto& [cookie, pm] : pendingMoves) {
            // Moved out of the watched area: one renamed event; its watches go (unless they went
            // already with a folder above it that moved out too).
            if (Node* node = watchedNode(pm.wd)) removeSubtree(node, true);
        }
        pendingMoves.clear();
    }

    void process(const inotify_event* ev) {
        if (ev->mask & IN_Q_OVERFLOW) {
            overflowed = true;
            return;
        }
        auto it = nodes.find(ev->wd);
        if (ev->mask & IN_IGNORED) {
            if (it != nodes.end()) removeSubtree(it->second.get(), false);
            return;
        }
        if (it == nodes.end()) return;
        Node* dir = it->second.get();
        const bool isDir = ev->mask & IN_ISDIR;

        if (ev->len == 0) {
            // Events about a watched folder itself; only a root's own fate is news (its parent is
            // not watched). Other folders are reported through their parent's watch.
            if ((ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) && !dir->parent) {
                reportEvent(dir->name, FSEventFlag::rootChanged | ((ev->mask & IN_UNMOUNT) ? FSEventFlag::unmount : 0), false);
                incomplete = true;
                removeSubtree(dir, true);
            }
            return;
        }

        const std::string name(ev->name, ::strnlen(ev->name, ev->len));
        const std::string path = join(pathOf(dir), name);

        if (ev->mask & IN_MOVED_FROM) {
            Node* moved = nullptr;
            if (isDir) {
                if (auto c = dir->children.find(name); c != dir->children.end()) moved = c->second;
            }
            // Reserve the slot; it becomes the lone renamed event unless the other half arrives.
            const size_t slot = batch.size();
            batch.push_back({path, FSEventFlag::itemRenamed | (isDir ? FSEventFlag::itemIsDir : FSEventFlag::itemIsFile)});
            valid.push_back(true);
            mergeIndex.erase(path);
            pendingMoves[ev->cookie] = {path, isDir, moved ? moved->wd : -1, slot};
            return;
        }
        if (ev->mask & IN_MOVED_TO) {
            const FSEventStreamEventFlags kind = kindOf(path, isDir, true);
            auto pm = pendingMoves.find(ev->cookie);
            if (pm != pendingMoves.end()) {
                // A rename inside the watched area: old path, then new path, side by side.
                valid[pm->second.slot] = false;
                const uint32_t cookie = ev->cookie ? ev->cookie : 1;
                reportEvent(pm->second.path, FSEventFlag::itemRenamed | kind, false, cookie);
                reportEvent(path, FSEventFlag::itemRenamed | kind, false, cookie);
                Node* moved = watchedNode(pm->second.wd);
                pendingMoves.erase(pm);
                if (isDir) {
                    if (moved) {
                        detach(moved);
                        if (isHiddenName(name)) {
                            removeSubtree(moved, true);
                        } else {
                            moved->name = name;
                            moved->parent = dir;
                            dir->children[name] = moved;
                            watchMissedBelow(moved);
                        }
                    } else if (!isHiddenName(name)) {
                        if (Node* n = addWatch(path, dir, name)) walk(n, path, false);
                    }
                }
                return;
            }
            // Moved in from outside: one renamed event; a folder gets its watches.
            reportEvent(path, FSEventFlag::itemRenamed | kind, false);
            if (isDir && !isHiddenName(name)) {
                if (Node* n = addWatch(path, dir, name)) walk(n, path, false);
            }
            return;
        }
        if (ev->mask & IN_CREATE) {
            const FSEventStreamEventFlags kind = kindOf(path, isDir, true);
            reportEvent(path, FSEventFlag::itemCreated | kind, true);
            if (isDir && !isHiddenName(name)) {
                if (Node* n = addWatch(path, dir, name)) walk(n, path, true);
                else if (gone(errno)) noteMissed(dir, name);
            }
            return;
        }
        if (ev->mask & IN_DELETE) {
            reportEvent(path, FSEventFlag::itemRemoved | kindOf(path, isDir, false), true);
            return;
        }
        FSEventStreamEventFlags flags = 0;
        if (ev->mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= FSEventFlag::itemModified;
        if (ev->mask & IN_ATTRIB) flags |= FSEventFlag::itemModified | FSEventFlag::itemInodeMetaMod;
        if (flags) reportEvent(path, flags | kindOf(path, isDir, false), true);
    }

    bool overflowed = false;

    // Reads what the kernel holds now, up to a few megabytes (a burst that keeps coming is handed
    // over in parts). Returns false when nothing was there.
    bool readAvailable(std::vector<char>& buf, size_t& used) {
        constexpr size_t kMaxPerRound = 4 * 1024 * 1024;
        bool any = false;
        drained = false;
        while (used < kMaxPerRound) {
            if (buf.size() - used < 64 * 1024) buf.resize(buf.size() + 256 * 1024);
            const ssize_t n = ::read(fd, buf.data() + used, buf.size() - used);
            if (n <= 0) {
                drained = true;
                break;
            }
            used += size_t(n);
            any = true;
        }
        return any;
    }

    void handleBuffer(const std::vector<char>& buf, size_t used) {
        size_t count = 0;
        if (hooks.maxQueuedEvents) {
            for (size_t off = 0; off < used; ++count)
                off += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(buf.data() + off)->len;
            if (count > hooks.maxQueuedEvents) {
                overflowed = true;  // as the kernel would: the queue is dropped
                return;
            }
        }
        for (size_t off = 0; off < used;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + off);
            process(ev);
            off += sizeof(inotify_event) + ev->len;
        }
    }

    void flushBatch() {
        if (overflowed) {
            overflowed = false;
            // Whatever else was read is superseded: the owner must rescan.
            batch.clear();
            valid.clear();
            mergeIndex.clear();
            pendingMoves.clear();
            for (const auto& root : roots) batch.push_back({root, FSEventFlag::mustScanSubDirs | FSEventFlag::kernelDropped});
            valid.assign(batch.size(), true);
            rebuild();
        }
        FSEventBatch out;
        out.reserve(batch.size());
        for (size_t i = 0; i < batch.size(); ++i)
            if (valid[i]) out.push_back(std::move(batch[i]));
        batch.clear();
        valid.clear();
        mergeIndex.clear();
        if (out.empty()) return;
        deliver(std::move(out));
    }

    // Every stream served gets the batch (the last one the batch itself, the others a copy).
    void deliver(FSEventBatch out) {
        std::vector<std::shared_ptr<Delivery>> to;
        std::vector<double> after;
        {
            std::lock_guard lock(subsMutex);
            to = subs;
            after = latencies;
        }
        for (size_t i = 0; i < to.size(); ++i) post(to[i], after[i], i + 1 == to.size() ? std::move(out) : out);
    }

    // ---- the streams served -------------------------------------------------------------------

    // Joins a set that another stream made (waiting for its walk). False when the set closed
    // meanwhile or does not watch all of its roots (then the stream makes its own).
    bool join(const std::shared_ptr<Delivery>& d, double latency) {
        std::unique_lock lock(subsMutex);
        if (closed) return false;
        readyChanged.wait(lock, [&] { return ready || closed; });
        if (closed || incomplete.load()) return false;
        subs.push_back(d);
        latencies.push_back(latency);
        return true;
    }

    // Takes a stream out; true when it was the last one (the set takes no more and must be shut).
    bool leave(const Delivery* d) {
        std::lock_guard lock(subsMutex);
        for (size_t i = 0; i < subs.size(); ++i)
            if (subs[i].get() == d) {
                subs.erase(subs.begin() + long(i));
                latencies.erase(latencies.begin() + long(i));
                break;
            }
        if (!subs.empty()) return false;
        closed = true;
        readyChanged.notify_all();
        return true;
    }

    // The walk of the stream that made the set is done and the reader runs: others may join.
    void markReady() {
        std::lock_guard lock(subsMutex);
        ready = true;
        readyChanged.notify_all();
    }

    void startReader() {
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        reader = std::thread([this] { run(); });
    }

    // Stops the reader and drops every watch (the last stream's stop()).
    void shutdown() {
        if (reader.joinable()) {
            stopping = true;
            const uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
            reader.join();
        }
        if (fd >= 0) {
            sharedFd = -1;
            ::close(fd);  // drops every watch at once
            fd = -1;
        }
        nodes.clear();
        rootNodes.clear();
        watchCount = 0;
    }

    void run() {
        if (fd < 0 || !missedWatches.empty()) scheduleRetry();
        std::vector<char> buf(256 * 1024);
        while (!stopping.load()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const bool holding = hooks.holdReading && hooks.holdReading->load();
            const int r = ::poll(holding ? fds + 1 : fds, holding ? 1 : 2, holding ? 2 : -1);
            if (r < 0 && errno != EINTR) break;
            if (stopping.load()) break;
            if (holding || r <= 0) continue;
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                (void)!::read(wakeFd, &v, sizeof v);
            }
            if (retryDue.exchange(false)) retry();
            if (fd < 0 || fds[0].fd != fd || !(fds[0].revents & POLLIN)) continue;
            std::unique_lock round(roundMutex);
            size_t used = 0;
            readAvailable(buf, used);
            handleBuffer(buf, used);
            // A rename whose second half has not been read yet: give the kernel a moment.
            while (!pendingMoves.empty() && !overflowed) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, kRenamePairWaitMs) <= 0) break;
                used = 0;
                if (!readAvailable(buf, used)) break;
                handleBuffer(buf, used);
            }
            if (!overflowed) resolvePendingMovesAsUnpaired();
            endRound();
            flushBatch();
            round.unlock();
            // A folder made while there was no room for its watch, or an overflow whose new
            // instance could not be opened.
            if (fd < 0 || !missedWatches.empty()) scheduleRetry();
        }
    }
};

// The sets that other streams over the same roots may join. Never destroyed: streams may stop
// while the process's statics go.
struct WatchSetRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<WatchSet>> sets;

    // The set over `roots` that another stream made, else `fresh`, registered in its place: one
    // look and one registration under the same lock, so two streams started at once from two
    // threads cannot both miss and open two sets of watches.
    std::shared_ptr<WatchSet> findOrAdd(const std::shared_ptr<WatchSet>& fresh) {
        std::lock_guard lock(mutex);
        std::erase_if(sets, [](const std::weak_ptr<WatchSet>& w) { return w.expired(); });
        for (const auto& w : sets)
            if (auto s = w.lock(); s && s->roots == fresh->roots && !s->incomplete.load()) return s;
        sets.push_back(fresh);
        return fresh;
    }
    void add(const std::shared_ptr<WatchSet>& set) {
        std::lock_guard lock(mutex);
        sets.push_back(set);
    }
};

WatchSetRegistry& registry() {
    static auto* r = new WatchSetRegistry;
    return *r;
}

// A running set over `roots` for `d`: one that another stream made, else a new one (its watches
// added here, on the calling thread; when inotify cannot be opened it starts blind and its reader
// tries again).
std::shared_ptr<WatchSet> watchSetFor(const std::vector<std::string>& roots, const FSEventStream::TestHooks& hooks,
                                      const std::shared_ptr<Delivery>& d, double latency) {
    const bool shareable = !hasTestHooks(hooks);
    auto set = std::make_shared<WatchSet>();
    set->roots = roots;
    set->hooks = hooks;
    set->subs.push_back(d);
    set->latencies.push_back(latency);
    const bool opened = set->openInotify();
    const int openError = errno;
    // Registered before the walk, so a stream over the same roots started meanwhile waits for
    // this walk instead of making its own. A set found instead is joined, and this one (never
    // walked) closes its inotify instance as it goes; when that set closed meanwhile, this one
    // takes its place.
    if (shareable) {
        if (auto found = registry().findOrAdd(set); found != set) {
            if (found->join(d, latency)) return found;
            registry().add(set);
        }
    } else {
        // Never found for sharing (incomplete), only seen by quietForTesting().
        set->incomplete = true;
        registry().add(set);
    }
    if (opened)
        set->watchRoots();
    else
        set->wentBlind(openError);
    set->startReader();
    set->markReady();
    return set;
}

}  // namespace

struct FSEventStream::Impl {
    // Fixed at creation.
    std::vector<std::string> roots;
    double latency = 0;
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    TestHooks hooks;

    // Lifecycle (caller threads), on lifecycleMutex.
    std::mutex lifecycleMutex;
    bool started = false;
    bool stopped = false;
    std::shared_ptr<WatchSet> set;
};

std::unique_ptr<FSEventStream> FSEventStream::create(std::vector<std::string> paths, double latency, Handler handler) {
    if (paths.empty() || !handler) return nullptr;
    return std::unique_ptr<FSEventStream>(new FSEventStream(std::move(paths), latency, std::move(handler)));
}

FSEventStream::FSEventStream(std::vector<std::string> paths, double latency, Handler handler)
    : paths_(std::move(paths)), impl_(std::make_unique<Impl>()) {
    for (auto p : paths_) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        impl_->roots.push_back(std::move(p));
    }
    impl_->latency = latency;
    impl_->delivery->handler = std::move(handler);
}

FSEventStream::~FSEventStream() {
    stop();
    invalidate();
}

void FSEventStream::setDispatchQueue(DispatchQueuePtr queue) {
    std::lock_guard lock(impl_->lifecycleMutex);
    if (!impl_->started) impl_->delivery->queue = std::move(queue);
}

void FSEventStream::setTestHooks(TestHooks hooks) {
    std::lock_guard lock(impl_->lifecycleMutex);
    if (!impl_->started) impl_->hooks = std::move(hooks);
}

bool FSEventStream::start() {
    std::lock_guard lock(impl_->lifecycleMutex);
    if (impl_->started || impl_->stopped || !impl_->delivery->active) return false;
    if (!impl_->delivery->queue) impl_->delivery->queue = DispatchQueue::make("FSEventStream", QoS::utility);
    impl_->set = watchSetFor(impl_->roots, impl_->hooks, impl_->delivery, impl_->latency);
    impl_->started = true;
    return true;
}

bool FSEventStream::quietForTesting() {
    std::vector<std::shared_ptr<WatchSet>> sets;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& w : r.sets)
            if (auto set = w.lock()) sets.push_back(std::move(set));
    }
    for (const auto& set : sets) {
        std::lock_guard round(set->roundMutex);
        int waiting = 0;
        if (const int fd = set->sharedFd.load(); fd >= 0 && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return false;
        std::lock_guard lock(set->subsMutex);
        for (const auto& d : set->subs)
            if (d->inFlight.load() > 0) return false;
    }
    return true;
}

void FSEventStream::setInotifyOpenerForTesting(std::function<int(int flags)> open) {
    std::lock_guard lock(openerMutex);
    inotifyOpener() = std::move(open);
}

void FSEventStream::stop() {
    // Marked stopped under the lifecycle lock, which is let go before waiting for the reader and
    // the handler: a handler that stops its own stream while another thread stops it too would
    // otherwise wait for the lifecycle lock while that thread waits for the handler.
    std::shared_ptr<WatchSet> set;
    {
        std::lock_guard lock(impl_->lifecycleMutex);
        impl_->stopped = true;
        set = std::move(impl_->set);
    }
    // The last stream of the set stops its reader and drops its watches; the others go on.
    if (set && set->leave(impl_->delivery.get())) set->shutdown();
    // Every caller waits for a running handler (unless it is that handler), so the promise holds
    // for the second of two concurrent calls too.
    impl_->delivery->deactivate();
}

void FSEventStream::invalidate() {
    impl_->delivery->deactivate();
}

size_t FSEventStream::watchedFolderCount() const {
    std::lock_guard lock(impl_->lifecycleMutex);
    return impl_->set ? impl_->set->watchCount.load() : 0;
}

}  // namespace platform
