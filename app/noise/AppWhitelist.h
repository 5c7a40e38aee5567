#pragma once

// The process-wide set of application paths the list keeps although they lie in an applications
// folder (newly installed applications the user should see). RecentsFilter::newAppWhitelist()
// is the one instance: made empty on first use, never freed, not persisted here.
//
// Every member may be called from any thread; each holds the set's own lock for its one access.

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumbra {

class AppWhitelist {
public:
    void insert(const std::string& path) {
        std::lock_guard guard(lock_);
        paths_.insert(path);
    }
    void remove(const std::string& path) {
        std::lock_guard guard(lock_);
        paths_.erase(path);
    }
    std::vector<std::string> snapshot() const {
        std::lock_guard guard(lock_);
        return {paths_.begin(), paths_.end()};
    }

private:
    mutable std::mutex lock_;
    std::unordered_set<std::string> paths_;
};

}  // namespace lumbra
