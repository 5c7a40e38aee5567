#pragma once

// The path noise classifier: judges a path by its text alone (and the NoiseConfig snapshot) and
// says whether it is noise, why and how strongly. It never touches the file system.
//
//   const auto config = NoiseConfig::current(Config::shared());
//   NoiseVerdict v = noiseVerdict(path, config);      // cached per path and generation
//   if (v.cls >= NoiseClass::derived) drop(path);
//
// The rules are tried in a fixed order and the first hit wins (see classifyPath). Verdicts are
// cached in a NoiseVerdictCache (the process-wide one unless the caller passes its own), valid for
// one configuration generation and emptied whole at 65,536 entries. The limit stays above the
// largest set of paths one pass asks for (a corpus of about 50,000 at 200,000 files): a pass over
// more paths than the cache holds empties it on the way and finds none of its paths the next time.
// Any thread: classification runs outside the cache's lock.

#include "app/noise/NoiseConfig.h"
#include "app/noise/NoiseVerdict.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumbra {

// Pure: the verdict of the rule table for one path.
NoiseVerdict classifyPath(std::string_view path, const NoiseConfig& config);
// Pure: whether the user's ignore lists name the path (an ignored file or folder, a path inside an
// ignored folder, an ignored extension), whatever the other rules say of it.
bool isIgnoredByUser(std::string_view path, const NoiseConfig& config);
class NoiseVerdictCache {
public:
    static constexpr std::size_t limit = 65536;

    static NoiseVerdictCache& shared();

    // The live handlers use the lock and the two operations directly, in noiseVerdict's order.
    std::mutex& lock() { return lock_; }
    // With the lock held: the stored verdict when the generation matches.
    std::optional<NoiseVerdict> lookup(const NoiseConfig& config, const std::string& path) const;
    // With the lock held: a new generation empties the cache; so does reaching the limit.
    void store(const NoiseConfig& config, const std::string& path, NoiseVerdict verdict);

    // With the lock held (tests and diagnostics).
    std::size_t size() const { return entries_.size(); }

    // The verdicts of a pass over many items, kept by the item numbers of one tile cache (its
    // number space, see LBCollectionCache::itemNumbers) between passes: verdicts[i] of paths[i],
    // numbered numbers[i]. Each is looked up by number, else classified (through the cache above,
    // which keeps it by path as well). Valid for one configuration generation, as the cache above;
    // numbers of another space empty what was kept.
    std::vector<NoiseVerdict> numberedVerdicts(const NoiseConfig& config, std::uint64_t space,
                                               const std::vector<std::uint32_t>& numbers,
                                               const std::vector<const std::string*>& paths);

private:
    struct NumberedVerdict {
        bool kept = false;
        std::int64_t generation = 0;
        NoiseVerdict verdict;
    };
    std::mutex lock_;
    std::int64_t generation_ = 0;
    std::unordered_map<std::string, NoiseVerdict> entries_;
    std::uint64_t numberSpace_ = 0;
    std::vector<NumberedVerdict> numbered_;
};

// Through a verdict cache, by default the process-wide one. Callers classifying many paths pass
// the cache they resolved once.
NoiseVerdict noiseVerdict(const std::string& path, const NoiseConfig& config,
                          NoiseVerdictCache& cache = NoiseVerdictCache::shared());

}  // namespace lumbra
