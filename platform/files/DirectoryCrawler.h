#pragma once

// Internal: the metadata engine's parallel directory walk (getdents64), used by MetadataQuery.
//
// Walks every folder below the roots on `threads` threads. Entries whose name starts with "." are
// skipped (files and folders alike), symbolic links are never followed, and the walk stays on the
// file system of each root (a root that is itself a mount point is walked; mounts below it are
// not). The roots themselves are not visited. The visitor runs on the walking threads for every
// other entry with the open folder's descriptor; what it collects for one folder goes to the sink
// in one call when the folder is done. `finished` runs once, after the last sink call, on the last
// walking thread (not after cancel(); an exit asked for, platform/dispatch/ExitQuiesce.h, cancels
// the walk at its next folder). Folders whose path is longer than PATH_MAX are skipped
// (their entries could not be named by path), and logged once per walk with their count.
//
// Each thread walks depth first from a stack of its own; when another thread is idle, it hands
// over the older half of that stack (the shallower folders, the larger parts of the tree) through
// the shared one, so no thread idles while another has folders waiting. A folder is opened
// relative to its parent's descriptor, which stays open while folders found in it wait (up to a
// bound on the descriptors held; past it a folder is opened by its path).

#include "platform/files/MetadataItem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::detail {

class DirectoryCrawler {
public:
    struct Entry {
        int dirfd;
        std::string_view name;  // NUL-terminated
        unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ...
        const std::string& dirPath;
        uint64_t rootDevice;
        // A visitor that read the entry's device sets it: a folder on another device is a mount
        // point and is not walked, and one on the root's device needs no second look once open.
        mutable std::optional<uint64_t> device = std::nullopt;
    };
    using Visitor = std::function<void(const Entry&, std::vector<MetadataItemPtr>& out)>;
    using Sink = std::function<void(std::vector<MetadataItemPtr>&&)>;

    DirectoryCrawler(std::vector<std::string> roots, unsigned threads, Visitor visitor, Sink sink,
                     std::function<void()> finished);
    ~DirectoryCrawler();  // cancel() and join()

    void start();
    // Walks on the calling thread and returns when done (calls `finished` too).
    void run();
    void cancel();
    void join();

    static unsigned defaultThreadCount();

private:
    // An open folder that folders found in it are opened relative to; closed with its last user.
    struct OpenDir {
        OpenDir(int fd, std::atomic<size_t>* held) : fd(fd), held(held) {}
        ~OpenDir();
        OpenDir(const OpenDir&) = delete;
        OpenDir& operator=(const OpenDir&) = delete;
        const int fd;
        std::atomic<size_t>* const held;
    };
    struct Dir {
        std::string path;
        uint64_t dev;
        bool root = false;  // a root given as a symbolic link to a folder is followed
        bool devKnown = false;  // the visitor saw it on `dev`
        std::shared_ptr<const OpenDir> parent;  // open relative to it when set
        uint32_t nameOffset = 0;  // the name within `path`, for opening relative to the parent
    };
    void seed();
    void worker();
    void share(std::vector<Dir>& local);
    void walkDir(Dir& dir, std::vector<Dir>& found, std::vector<MetadataItemPtr>& out, std::vector<char>& buf);

    std::vector<std::string> roots_;
    unsigned threads_;
    Visitor visitor_;
    Sink sink_;
    std::function<void()> finished_;
    size_t maxHeld_;

    std::atomic<size_t> held_{0};  // OpenDir descriptors kept open for folders waiting
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Dir> stack_;  // shared: what a thread handed over
    unsigned active_ = 0;  // threads with folders of their own
    std::atomic<unsigned> idle_{0};  // threads waiting for work
    bool done_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<size_t> tooLong_{0};
    std::vector<std::thread> workers_;
};

}  // namespace platform::detail
