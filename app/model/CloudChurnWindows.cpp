/*
 * Sorts the modification and added dates of cloud files into fixed time buckets and keeps the
 * numbers of the crowded ones in two sets, one per kind of date. update() counts into local maps
 * and replaces both sets in one locked step, so a window lasts only until an update no longer
 * finds it. The queries turn an item's date into a bucket number and look it up, so they agree
 * with update() only because both use bucketNumber(). Before the first update both queries answer
 * false.
 */
#include "app/model/CloudChurnWindows.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/PathKey.h"
#include "app/model/PlacePaths.h"
#include "app/base/Log.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace lumbra {

namespace {

struct Windows {
    std::mutex lock;
    std::unordered_set<std::int64_t> rewrite;
    std::unordered_set<std::int64_t> stamp;
    // Whether either set holds a window, kept with them under the lock. Most homes have no cloud
    // churn, and a sort-key pass asks once per item: then no lock is taken.
    std::atomic<bool> rewriteAny{false}, stampAny{false};
};

// Allocated once and never destroyed, so a thread still asking while the process exits finds the
// mutex and the sets alive.
Windows& windows() {
    static auto* w = new Windows();
    return *w;
}

// Many files of one folder raise count but add a single entry to folders.
struct Bucket {
    long count = 0;
    std::unordered_set<std::string> folders;
};

bool isCloudFile(const RecentFile& meta) {
    return !meta.isDirectory && PlacePaths::current()->isCloudPath(meta.url.path());
}

}  // namespace

std::int64_t CloudChurnWindows::bucketNumber(platform::Date date) {
    // 750 s gives 2.5 and so bucket 2. Cutting toward zero makes bucket 0 twice as wide as the
    // others, from -300 to 300 s.
    const double b = std::trunc(date.timeIntervalSinceReferenceDate() / bucketWidth);
    constexpr double max = 9.2233720368547748e18;  // below 2^63, exactly representable
    if (!(b == b)) return 0;  // NaN
    // Converting a double outside the 64-bit range is undefined, so both ends are clamped before
    // the cast.
    if (b >= max) return std::numeric_limits<std::int64_t>::max();
    if (b <= -max) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(b);
}

void CloudChurnWindows::update(const std::vector<platform::URL>& corpus, LBCollectionCache& tileCache) {
    std::unordered_map<std::int64_t, Bucket> rewriteBuckets, stampBuckets;
    // An empty corpus skips the count, and the swap below then clears both sets.
    if (!corpus.empty()) {
        const auto places = PlacePaths::current();
        // The cutoff is a bucket number, 2016 buckets back (604800 / 300), so the bucket that
        // holds that moment counts whole. Nothing bounds the other end: future dates are counted
        // too.
        const std::int64_t cutoff = bucketNumber(platform::Date::now() - lookBack);
        auto count = [&](std::unordered_map<std::int64_t, Bucket>& buckets, platform::Date date, const std::string& folder) {
            const std::int64_t b = bucketNumber(date);
            if (b < cutoff) return;
            auto& bucket = buckets[b];
            ++bucket.count;
            bucket.folders.insert(folder);
        };
        for (const auto& url : corpus) {
            const std::string path = url.path();
            if (!places->isCloudPath(path)) continue;
            const RecentFile meta = tileCache.meta(url);
            if (meta.isDirectory) continue;
            const std::string folder = parentKey(path);
            if (meta.contentModificationDate) count(rewriteBuckets, *meta.contentModificationDate, folder);
            if (meta.addedToDirectoryDate) count(stampBuckets, *meta.addedToDirectoryDate, folder);
        }
    }
    // Both limits must hold: 20 files of 5 folders make a window, 100 files of 4 folders do not.
    // The file total is only for the log.
    auto select = [](const std::unordered_map<std::int64_t, Bucket>& buckets, long& files) {
        std::unordered_set<std::int64_t> out;
        for (const auto& [b, bucket] : buckets)
            if (bucket.count >= minimumFiles && static_cast<int>(bucket.folders.size()) >= minimumFolders) {
                out.insert(b);
                files += bucket.count;
            }
        return out;
    };
    long rewriteFiles = 0, stampFiles = 0;
    auto rewrite = select(rewriteBuckets, rewriteFiles);
    auto stamp = select(stampBuckets, stampFiles);
    // Taken before the sets are moved away, so the log line can be written after the lock is
    // released.
    const long rewriteCount = static_cast<long>(rewrite.size());
    const long stampCount = static_cast<long>(stamp.size());
    {
        auto& w = windows();
        std::lock_guard guard(w.lock);
        w.rewrite = std::move(rewrite);
        w.stamp = std::move(stamp);
        w.rewriteAny = !w.rewrite.empty();
        w.stampAny = !w.stamp.empty();
    }
    if (rewriteCount > 0 || stampCount > 0)
        Log::recents().notice("CloudChurnWindows: rewrite windows=%ld (%ld files), stamp windows=%ld (%ld files)",
                              rewriteCount, rewriteFiles, stampCount, stampFiles);
}

// The window first: the cloud-place test copies the path, and the sort-key pass asks for every
// item, of which few fall in a window.
bool CloudChurnWindows::isRewrite(const RecentFile& meta) {
    if (!meta.contentModificationDate) return false;
    {
        auto& w = windows();
        // Read without the lock, so a query that races an update may still answer from the state
        // before it.
        if (!w.rewriteAny) return false;
        std::lock_guard guard(w.lock);
        if (!w.rewrite.contains(bucketNumber(*meta.contentModificationDate))) return false;
    }
    // Runs after the guard's scope ends, which keeps the path test out of the mutex.
    return isCloudFile(meta);
}

bool CloudChurnWindows::isStamp(const RecentFile& meta) {
    if (!meta.addedToDirectoryDate) return false;
    {
        auto& w = windows();
        if (!w.stampAny) return false;
        std::lock_guard guard(w.lock);
        if (!w.stamp.contains(bucketNumber(*meta.addedToDirectoryDate))) return false;
    }
    return isCloudFile(meta);
}

}  // namespace lumbra
