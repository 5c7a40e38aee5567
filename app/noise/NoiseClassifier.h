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

namespace lumbra {

// Pure: the verdict of the rule table for one path.
NoiseVerdict classifyPath(std::string_view path, const NoiseConfig& config);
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

private:
    std::mutex lock_;
    std::int64_t generation_ = 0;
    std::unordered_map<std::string, NoiseVerdict> entries_;
};

// Through a verdict cache, by default the process-wide one. Callers classifying many paths pass
// the cache they resolved once.
NoiseVerdict noiseVerdict(const std::string& path, const NoiseConfig& config,
                          NoiseVerdictCache& cache = NoiseVerdictCache::shared());

}  // namespace lumbra
