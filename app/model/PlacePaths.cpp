/*
 * Builds one immutable table of home, cloud roots, volume roots and watched folders, and answers
 * path questions against it. A process-wide cache holds the current table under a mutex, and each
 * thread keeps a shared pointer to the one it last took. A refresh or a new watched list only
 * marks the cache stale and raises a counter; a later lookup rebuilds the table under the lock.
 * Tables already handed out stay unchanged for as long as someone holds them.
 */
#include "app/model/PlacePaths.h"

#include "platform/core/PlatformPaths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lumbra {

namespace {

struct Cache {
    std::mutex mutex;
    std::string homeEnv;
    bool valid = false;
    std::shared_ptr<const PlacePaths> table;
    std::vector<std::string> watchedFolders;
};

Cache& cache() {
    // Never destroyed, so a thread still running at process exit can lock the mutex.
    static auto* c = new Cache();
    return *c;
}

std::shared_ptr<const PlacePaths> build(const std::vector<std::string>& watchedFolders) {
    auto table = std::make_shared<PlacePaths>();
    table->watchedFolders = watchedFolders;
    table->home = platform::PlatformPaths::home();
    while (table->home.size() > 1 && table->home.back() == '/') table->home.pop_back();
    table->cloudRoots = platform::PlatformPaths::cloudRoots();
    table->volumeRoots = platform::PlatformPaths::volumeRoots();
    return table;
}

}  // namespace

bool isSameOrUnder(std::string_view path, std::string_view root) {
    if (root.empty()) return false;
    if (root == "/") return !path.empty() && path.front() == '/';
    if (path.size() < root.size() || path.substr(0, root.size()) != root) return false;
    // The root must come without a trailing "/": with "/a/" the path "/a/b" has "b" at index 3 and
    // fails.
    return path.size() == root.size() || path[root.size()] == '/';
}

std::size_t longestRootHolding(std::string_view path, const std::vector<std::string>& roots) {
    std::size_t best = 0;
    for (std::string_view root : roots) {
        while (!root.empty() && root.back() == '/') root.remove_suffix(1);
        // For "/a/b/c" with roots "/a/" and "/a/b" the lengths 2 and 4 both match, and 4 wins.
        if (root.size() > best && isSameOrUnder(path, root)) best = root.size();
    }
    return best;
}

namespace {
std::atomic<unsigned> refreshes{0};
}

std::shared_ptr<const PlacePaths> PlacePaths::current() {
    // The rules ask for every item of a pass: each thread keeps the table it last took and only
    // takes the shared one again when HOME changed or refresh() ran.
    thread_local std::shared_ptr<const PlacePaths> mine;
    thread_local std::string myHome;
    thread_local unsigned myRefreshes = ~0u;
    const char* env = std::getenv("HOME");
    // Read before the lock: if a refresh lands in between, the older number is stored with the
    // newer table, which costs one more locked lookup but never hides the refresh.
    const unsigned generation = refreshes.load(std::memory_order_acquire);
    if (mine && generation == myRefreshes && std::strcmp(env ? env : "", myHome.c_str()) == 0) return mine;
    auto& c = cache();
    std::string home = env ? env : "";
    std::lock_guard lock(c.mutex);
    if (!c.valid || home != c.homeEnv) {
        c.table = build(c.watchedFolders);
        c.homeEnv = std::move(home);
        c.valid = true;
    }
    mine = c.table;
    myHome = c.homeEnv;
    myRefreshes = generation;
    return c.table;
}

void PlacePaths::refresh() {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    c.valid = false;
    refreshes.fetch_add(1, std::memory_order_release);
}

void PlacePaths::setWatchedFolders(std::vector<std::string> folders) {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    if (c.watchedFolders == folders) return;
    c.watchedFolders = std::move(folders);
    c.valid = false;
    refreshes.fetch_add(1, std::memory_order_release);
}

std::optional<std::string_view> PlacePaths::cloudRootOf(std::string_view path) const {
    for (const auto& root : cloudRoots)
        if (isSameOrUnder(path, root)) return std::string_view(root);
    return std::nullopt;
}

std::optional<std::string_view> PlacePaths::volumePrefixOf(std::string_view path) const {
    for (const auto& prefix : volumeRoots)
        if (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix) return std::string_view(prefix);
    return std::nullopt;
}

bool PlacePaths::isUnderHome(std::string_view path) const { return isSameOrUnder(path, home); }

std::size_t PlacePaths::userPartStart(std::string_view path) const {
    const std::size_t inWatched = longestRootHolding(path, watchedFolders);
    // With home "/home/ann" (9) and watched "/home/ann/work" (14), a path in work gives 14 and one
    // in Documents gives 9. The "/" at that offset stays in the rest, where the noise patterns
    // need it; a home of "/" would cut it off.
    return isUnderHome(path) && home.size() > inWatched && home != "/" ? home.size() : inWatched;
}

}  // namespace lumbra
