#pragma once

// Packs: folders whose files arrived together (a burst of 6 or more within runs of 10-minute gaps,
// or a new folder whose files came with it) show as one folder tile while those files are hidden.
// A group override forces a folder: always collapse, or always expand.
//
//   auto visible = GroupingDecider::applyPackRules(list, GroupingDecider::Providers::standard());
//   if (GroupingDecider::isLedgerHidden(GroupingDecider::normalizedKey(path))) ...
//
// applyPackRules runs two phases: detection (decide packs, update the pack memory, publish
// packFolderKeys and hiddenChildKeys) and visibility (hide ledger-hidden files only when a folder
// above them stays visible, so nothing disappears without a tile to find it under; append a
// folder tile for each pack of this pass whose folder is not listed).
//
// Keys are standardised paths compared exactly (never lower-cased).
// Threads: the caller's. Each lock (the override store's, the pack memory's, the tile cache's, the
// published sets') is taken for one read or write and never together with another. The published
// sets are never changed once published: a pass makes its sets, patched or copied, before it takes
// the lock to swap them in, so isPackFolder and isLedgerHidden (the main thread asks them for every
// path an event names) never wait for a pass. Two passes at once each publish whole sets; the later
// wins.

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lumbra {

class GroupOverrideStore;
class PackMemoryStore;

class GroupingDecider {
public:
    static constexpr int burstSize = 6;
    static constexpr double burstGap = 600;
    static constexpr double batchSpan = 600;

    struct Providers {
        std::function<platform::Date(const platform::URL&)> date;
        std::function<std::string(const platform::URL&)> parent;
        std::function<bool(const platform::URL&)> isDirectory;
        // The watched folders' paths.
        std::function<std::unordered_set<std::string>()> watchRoots;
        PackMemoryStore* memory = nullptr;
        GroupOverrideStore* overrides = nullptr;
        // Tests: runs on the pass's thread as it begins making the sets it publishes.
        std::function<void()> publishing;

        // The all-recents cleaner's providers over `tileCache`, the settings' watch list, the
        // shared pack memory and override store.
        static Providers standard(LBCollectionCache& tileCache = LBCollectionCache::shared());
    };

    // Once the exit is asked for (platform::isExiting()) a pass stops at its next item or folder
    // and returns `urls` as they came, publishing nothing: its result is not to be used.
    static std::vector<platform::URL> applyPackRules(const std::vector<platform::URL>& urls, const Providers& providers);

    static bool isPackFolder(const std::string& key);
    static bool isLedgerHidden(const std::string& key);
    // What the last pass published, taken once and never changed: a worker asking about every path
    // of a corpus takes the published sets' lock once, not once per path. The main thread asks
    // path by path instead: a snapshot it held while a pass published anew could leave it the last
    // holder of a replaced set of thousands of keys, to be freed on the main thread.
    struct HiddenKeys;
    class PublishedSets {
    public:
        bool isPackFolder(const std::string& key) const;
        bool isLedgerHidden(const std::string& key) const;

    private:
        friend class GroupingDecider;
        std::shared_ptr<const std::unordered_set<std::string>> packs_;
        std::shared_ptr<const HiddenKeys> hidden_;
    };
    static PublishedSets publishedSets();
    // Changes whenever a pass publishes pack folders or hidden files other than the last ones.
    static std::uint64_t publishedGeneration();
    static std::unordered_set<std::string> packFolderKeys();
    static std::unordered_set<std::string> hiddenChildKeys();

    // A watched folder, a cloud provider's folder or a volume root: never a pack. Without a set
    // the watched folders come from `config`.
    static bool isGroupingRoot(const std::string& path, const std::optional<std::unordered_set<std::string>>& watchRoots = std::nullopt,
                               Config& config = Config::shared());

    using Dated = std::pair<platform::URL, platform::Date>;
    static std::vector<platform::URL> burstMembers(const std::vector<Dated>& pairs);
    static std::vector<platform::URL> batchMembers(const std::vector<Dated>& pairs, platform::Date folderDate);

    // The standardised path ("." and ".." resolved, "//" collapsed, no trailing "/"); exact case.
    static std::string normalizedKey(const std::string& path);
    static std::vector<std::string> normalizedKeys(const std::unordered_set<std::string>& paths);

    static bool hasPackAncestor(const std::string& path, const std::unordered_set<std::string>& packs);
    static bool hasVisibleAncestor(const std::string& path, std::unordered_map<std::string, bool>& cache,
                                   const std::unordered_set<std::string>& visibleFolders);
};

}  // namespace lumbra
