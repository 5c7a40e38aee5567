/*
 * Keeps the number of visible entries per folder, keyed by the path as the caller gave it.
 * Requests put the directory read on a utility queue; the result is stored under the lock and then
 * announced on the main queue through stored. Reads return only what is held and never touch the
 * disk.
 */
#include "app/cache/FolderCountCache.h"

#include "app/model/PlacePaths.h"
#include "platform/core/PlatformPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace lumbra {

FolderCountCache& FolderCountCache::shared() {
    static auto* cache = new FolderCountCache();
    return *cache;
}

FolderCountCache::FolderCountCache()
    : queue_(platform::DispatchQueue::make("folder-count-cache", platform::QoS::utility)) {}

// Queued counts use a raw this, so the empty block lets those ahead of it finish first. Clearing
// alive_ comes after, since they may have posted announcements that are still waiting on the main
// queue.
FolderCountCache::~FolderCountCache() {
    queue_->sync([] {});
    *alive_ = false;
}

std::optional<std::int64_t> FolderCountCache::count(const platform::URL& url) {
    std::lock_guard guard(lock_);
    auto it = counts_.find(url.path());
    if (it == counts_.end()) return std::nullopt;
    return it->second.first;
}

// Eviction follows the order of storing, and reading a count does not change it. Storing a key
// again moves it to the back: after a, b, a the first to go is b.
void FolderCountCache::storeKey(const std::string& key, std::int64_t count) {
    {
        std::lock_guard guard(lock_);
        if (auto it = counts_.find(key); it != counts_.end()) {
            order_.erase(it->second.second);
            counts_.erase(it);
        }
        order_.push_back(key);
        // The map keeps each key's position in order_, so a later store can unlink it without a
        // search. Both containers must change together under the lock.
        counts_.emplace(key, std::make_pair(count, std::prev(order_.end())));
        while (counts_.size() > countLimit) {
            counts_.erase(order_.front());
            order_.pop_front();
        }
    }
    platform::DispatchQueue::main()->async([this, key, alive = std::weak_ptr<bool>(alive_)] {
        if (auto a = alive.lock(); a && *a) stored.send(key);
    });
}

void FolderCountCache::store(std::int64_t count, const platform::URL& url) { storeKey(url.path(), count); }

void FolderCountCache::removeAll() {
    std::lock_guard guard(lock_);
    counts_.clear();
    order_.clear();
}

std::optional<std::int64_t> FolderCountCache::countChildren(const std::string& path) {
    // O_NOFOLLOW is not used: a folder tile may stand for a link to a folder, which lists its target.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // On success the stream owns the descriptor and closedir closes it; only the failure path
    // closes it by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::int64_t n = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden items
        ++n;
    }
    ::closedir(dir);
    return n;
}

void FolderCountCache::enqueue(const platform::URL& url, bool checked) {
    const std::string key = url.path();
    queue_->async([this, key, checked] {
        // Checked again on the queue, because several tiles may have asked before the first count
        // was stored; the later requests then end here.
        if (checked) {
            std::lock_guard guard(lock_);
            if (counts_.contains(key)) return;
        }
        if (auto n = countChildren(key)) storeKey(key, *n);
    });
}

void FolderCountCache::requestIfMissing(const platform::URL& url) {
    {
        std::lock_guard guard(lock_);
        if (counts_.contains(url.path())) return;
    }
    enqueue(url, true);
}

void FolderCountCache::request(const platform::URL& url) {
    char resolved[PATH_MAX];
    // The link's target decides whether the folder is in scope, but the count stays keyed by the
    // unresolved path, which is what count() looks up. A path that cannot be resolved is judged as
    // given.
    const std::string path = ::realpath(url.path().c_str(), resolved) ? std::string(resolved) : url.path();
    const auto places = PlacePaths::current();
    const bool inUsers = isSameOrUnder(path, places->home) ||
                         path.starts_with(platform::PlatformPaths::usersParent());
    const bool onVolume = places->volumePrefixOf(path).has_value();
    if (!inUsers && !onVolume) {
        // Elsewhere (a watched folder outside the homes and drives) a held count is refreshed: a
        // tile asked for it and would go on showing the stale one.
        std::lock_guard guard(lock_);
        if (!counts_.contains(url.path())) return;
    }
    enqueue(url, false);
}

}  // namespace lumbra
