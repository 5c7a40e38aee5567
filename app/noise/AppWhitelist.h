#pragma once

// The process-wide set of application paths the list keeps although they lie in an applications
// folder (newly installed applications the user should see). RecentsFilter::newAppWhitelist()
// is the one instance: made empty on first use, never freed, not persisted here.
//
// revision() counts the changes of the set (an insert or remove that changed it), so a result
// made under one whitelist can tell whether it still holds (RulesRevision).
// Every member may be called from any thread; each holds the set's own lock for its one access.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumbra {

class AppWhitelist {
public:
    void insert(const std::string& path) {
        std::lock_guard guard(lock_);
        if (paths_.insert(path).second) ++revision_;
    }
    void remove(const std::string& path) {
        std::lock_guard guard(lock_);
        if (paths_.erase(path)) ++revision_;
    }
    std::vector<std::string> snapshot() const {
        std::lock_guard guard(lock_);
        return {paths_.begin(), paths_.end()};
    }
    // Moved by every change, before the lock that made it is let go.
    std::uint64_t revision() const { return revision_.load(); }

private:
    mutable std::mutex lock_;
    std::unordered_set<std::string> paths_;
    std::atomic<std::uint64_t> revision_{0};
};

}  // namespace lumbra
