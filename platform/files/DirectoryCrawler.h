#pragma once

// Internal: the metadata engine's parallel directory walk (getdents64), used by MetadataQuery.
//
// Walks every folder below the roots on `threads` threads. Entries whose name starts with "." are
// skipped (files and folders alike), symbolic links are never followed, and the walk stays on the
// file system of each root (a root that is itself a mount point is walked; mounts below it are
// not). The roots themselves are not visited. The visitor runs on the walking threads for every
// other entry with the open folder's descriptor; what it collects for one folder goes to the sink
// in one call when the folder is done. `finished` runs once, after the last sink call, on the last
// walking thread (not after cancel()). Folders whose path is longer than PATH_MAX cannot be
// opened by path: they are skipped, and logged once per walk with their count.

#include "platform/files/MetadataItem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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
    struct Dir {
        std::string path;
        uint64_t dev;
        bool root = false;  // a root given as a symbolic link to a folder is followed
    };
    void seed();
    void worker();
    void walkDir(const Dir& dir, std::vector<Dir>& found, std::vector<MetadataItemPtr>& out, std::vector<char>& buf);

    std::vector<std::string> roots_;
    unsigned threads_;
    Visitor visitor_;
    Sink sink_;
    std::function<void()> finished_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Dir> stack_;
    unsigned active_ = 0;
    bool done_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<size_t> tooLong_{0};
    std::vector<std::thread> workers_;
};

}  // namespace platform::detail
