#include "app/noise/GroupingDecider.h"

#include "app/model/GroupOverrideStore.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/model/NoiseText.h"
#include "app/noise/PackMemoryStore.h"
#include "app/base/Config.h"
#include "app/base/Log.h"

#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace lumbra {

using platform::Date;
using platform::URL;

namespace {

using Keys = std::unordered_set<std::string>;

}  // namespace

// The ledger-hidden files as one pass published them, never changed once published: a large
// set shared from one publication to the next, and the few keys hidden or shown since it was
// made. A live pass that adds a saved file to its pack publishes a copy of the few, not of the
// thousands, and no reader ever waits while a set is patched.
struct GroupingDecider::HiddenKeys {
    std::shared_ptr<const Keys> whole = std::make_shared<Keys>();
    Keys added;    // hidden, not in `whole`
    Keys dropped;  // in `whole`, no longer hidden

    bool contains(const std::string& key) const {
        return added.contains(key) || (whole->contains(key) && !dropped.contains(key));
    }
    void insert(const std::string& key) {
        if (whole->contains(key)) dropped.erase(key);
        else added.insert(key);
    }
    void erase(const std::string& key) {
        if (added.erase(key) == 0 && whole->contains(key)) dropped.insert(key);
    }
    std::size_t size() const { return whole->size() - dropped.size() + added.size(); }
    Keys all() const {
        Keys out;
        out.reserve(size());
        for (const auto& k : *whole)
            if (!dropped.contains(k)) out.insert(k);
        out.insert(added.begin(), added.end());
        return out;
    }
    // The few kept beside the whole are copied by every patch: past a share of the whole they are
    // folded into a new whole, one copy, after which patches are small again.
    void foldWhenLarge() {
        if (added.size() + dropped.size() <= std::max<std::size_t>(1024, whole->size() / 16)) return;
        whole = std::make_shared<const Keys>(all());
        added.clear();
        dropped.clear();
    }
};

namespace {

using HiddenKeys = GroupingDecider::HiddenKeys;

// The pack folders and the ledger-hidden files the last pass published, with the memory
// revision they were made from: a pass that finds nothing new publishes what the memory holds,
// so while the memory is unchanged the sets are kept instead of copied again. The lock guards only
// the pointers and marks: readers take the sets published and let it go, and a pass makes its sets
// before it takes the lock to publish them, so nobody waits for a pass's work under it.
struct Published {
    std::mutex lock;
    std::shared_ptr<const Keys> packs = std::make_shared<Keys>();
    std::shared_ptr<const HiddenKeys> hidden = std::make_shared<HiddenKeys>();
    const PackMemoryStore* memory = nullptr;
    std::uint64_t revision = 0;
    PackMemoryStore::HiddenMark hiddenMark;  // of `memory`: what of its log `hidden` holds
    std::uint64_t generation = 0;  // bumped each time new sets are published
    static Published& shared() {
        static auto* published = new Published;
        return *published;
    }
};

// The environment the root test reads, taken once per pass.
struct RootPlaces {
    std::vector<std::string> cloudRoots;
    std::vector<std::string> volumeRoots;  // each ending in "/"
    static RootPlaces now() {
        RootPlaces r;
        for (auto p : platform::PlatformPaths::cloudRoots()) {
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            r.cloudRoots.push_back(std::move(p));
        }
        for (auto p : platform::PlatformPaths::volumeRoots()) {
            if (p.empty()) continue;
            if (p.back() != '/') p.push_back('/');
            r.volumeRoots.push_back(std::move(p));
        }
        return r;
    }
};

bool isRoot(const std::string& p, const std::unordered_set<std::string>& watchRoots, const RootPlaces& places) {
    if (watchRoots.count(p)) return true;
    static constexpr std::string_view cloud = "/Library/CloudStorage/";
    if (auto at = p.find(cloud); at != std::string::npos) {
        const auto after = std::string_view(p).substr(at + cloud.size());
        if (!after.empty() && after.find('/') == std::string_view::npos) return true;
    }
    for (const auto& r : places.cloudRoots)
        if (p == r) return true;
    for (const auto& v : places.volumeRoots)
        if (p.size() > v.size() && p.starts_with(v) && p.find('/', v.size()) == std::string::npos) return true;
    if (p.starts_with("/Volumes/")) {
        const auto after = std::string_view(p).substr(9);
        return !after.empty() && after.find('/') == std::string_view::npos;
    }
    return false;
}

std::unordered_set<std::string> watchedPaths(const Config& config) {
    std::unordered_set<std::string> out;
    for (const auto& url : config.watchList()) out.insert(url.path());
    return out;
}

bool isStrictlyBelowAny(const std::string& path, const std::vector<std::string>& roots) {
    for (const auto& r : roots)
        if (noise::isInside(path, r)) return true;
    return false;
}

}  // namespace

GroupingDecider::Providers GroupingDecider::Providers::standard(LBCollectionCache& tileCache) {
    Providers p;
    p.date = [&tileCache](const platform::URL& url) { return AllRecentsCleaner::packDate(url, tileCache); };
    p.parent = &AllRecentsCleaner::parentFolderPath;
    p.isDirectory = [&tileCache](const platform::URL& url) { return AllRecentsCleaner::isDirectory(url, tileCache); };
    p.watchRoots = [] { return watchedPaths(Config::shared()); };
    p.memory = &PackMemoryStore::shared();
    p.overrides = &GroupOverrideStore::shared();
    return p;
}

std::string GroupingDecider::normalizedKey(const std::string& path) {
    // Most paths are already standard: skip the URL round trip for them.
    bool standard = !path.empty() && path.front() == '/' && (path.size() == 1 || path.back() != '/');
    for (std::size_t i = 0; standard && i + 1 < path.size(); ++i) {
        if (path[i] != '/') continue;
        const char n = path[i + 1];
        if (n == '/') standard = false;
        else if (n == '.') {
            const auto rest = std::string_view(path).substr(i + 1);
            if (rest == "." || rest == ".." || rest.starts_with("./") || rest.starts_with("../")) standard = false;
        }
    }
    if (standard) return path;
    if (path.empty()) return path;
    return URL::fileURLWithPath(path, false).standardized().path();
}

std::vector<std::string> GroupingDecider::normalizedKeys(const std::unordered_set<std::string>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(normalizedKey(p));
    return out;
}

namespace {

std::shared_ptr<const Keys> publishedPacks() {
    auto& s = Published::shared();
    std::lock_guard guard(s.lock);
    return s.packs;
}

std::shared_ptr<const HiddenKeys> publishedHidden() {
    auto& s = Published::shared();
    std::lock_guard guard(s.lock);
    return s.hidden;
}

}  // namespace

bool GroupingDecider::isPackFolder(const std::string& key) { return publishedPacks()->contains(key); }

bool GroupingDecider::isLedgerHidden(const std::string& key) { return publishedHidden()->contains(key); }

GroupingDecider::PublishedSets GroupingDecider::publishedSets() {
    PublishedSets sets;
    auto& s = Published::shared();
    std::lock_guard guard(s.lock);
    sets.packs_ = s.packs;
    sets.hidden_ = s.hidden;
    return sets;
}

bool GroupingDecider::PublishedSets::isPackFolder(const std::string& key) const { return packs_->contains(key); }

bool GroupingDecider::PublishedSets::isLedgerHidden(const std::string& key) const { return hidden_->contains(key); }

std::uint64_t GroupingDecider::publishedGeneration() {
    auto& s = Published::shared();
    std::lock_guard guard(s.lock);
    return s.generation;
}

std::unordered_set<std::string> GroupingDecider::packFolderKeys() { return *publishedPacks(); }

std::unordered_set<std::string> GroupingDecider::hiddenChildKeys() { return publishedHidden()->all(); }

bool GroupingDecider::isGroupingRoot(const std::string& path, const std::optional<std::unordered_set<std::string>>& watchRoots,
                                     Config& config) {
    return isRoot(path, watchRoots ? *watchRoots : watchedPaths(config), RootPlaces::now());
}

std::vector<URL> GroupingDecider::burstMembers(const std::vector<Dated>& pairs) {
    std::vector<Dated> dated;
    for (const auto& p : pairs)
        if (p.second > Date::distantPast()) dated.push_back(p);
    if (dated.size() < std::size_t(burstSize)) return {};
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.second < b.second; });
    std::vector<URL> out;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= dated.size(); ++i) {
        if (i < dated.size() && dated[i].second - dated[i - 1].second <= burstGap) continue;
        if (i - start >= std::size_t(burstSize))
            for (std::size_t j = start; j < i; ++j) out.push_back(dated[j].first);
        start = i;
    }
    return out;
}

std::vector<URL> GroupingDecider::batchMembers(const std::vector<Dated>& pairs, Date folderDate) {
    if (pairs.size() < 2) return {};
    Date lo = folderDate, hi = folderDate;
    for (const auto& p : pairs) {
        lo = std::min(lo, p.second);
        hi = std::max(hi, p.second);
    }
    if (hi - lo > batchSpan) return {};
    std::vector<URL> out;
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

bool GroupingDecider::hasPackAncestor(const std::string& path, const std::unordered_set<std::string>& packs) {
    if (packs.empty()) return false;
    auto folder = noise::parentPath(path);
    while (folder.size() > 1) {
        if (packs.count(normalizedKey(folder))) return true;
        auto parent = noise::parentPath(folder);
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return false;
}

bool GroupingDecider::hasVisibleAncestor(const std::string& path, std::unordered_map<std::string, bool>& cache,
                                         const std::unordered_set<std::string>& visibleFolders) {
    const auto start = noise::parentPath(path);
    if (auto it = cache.find(start); it != cache.end()) return it->second;
    bool answer = false;
    std::vector<std::string> walked;
    if (start.size() >= 2) {
        auto folder = start;
        while (true) {
            if (auto it = cache.find(folder); it != cache.end()) {
                answer = it->second;
                break;
            }
            walked.push_back(folder);
            if (visibleFolders.count(normalizedKey(folder))) {
                answer = true;
                break;
            }
            auto parent = noise::parentPath(folder);
            if (parent.size() < 2 || parent == folder) break;
            folder = std::move(parent);
        }
    }
    for (auto& f : walked) cache[std::move(f)] = answer;
    cache[start] = answer;
    return answer;
}

std::vector<URL> GroupingDecider::applyPackRules(const std::vector<URL>& urls, const Providers& providers) {
    PackMemoryStore& memory = providers.memory ? *providers.memory : PackMemoryStore::shared();
    GroupOverrideStore& overrides = providers.overrides ? *providers.overrides : GroupOverrideStore::shared();

    // A pass at the exit is not used: it stops at a check of each item and folder and hands the
    // list back as it came, publishing nothing, so the worker running it does not hold the close.
    // What it recorded in the pack memory up to there stands, as after a pass over fewer folders.
    const auto exiting = [] { return platform::isExiting(); };

    // ---- Detection
    std::unordered_map<std::string, URL> dirsByPath;
    std::vector<char> isDir(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (exiting()) return urls;
        isDir[i] = providers.isDirectory(urls[i]);
        if (isDir[i]) dirsByPath.emplace(urls[i].path(), urls[i]);
    }
    std::unordered_map<std::string, std::vector<URL>> childrenByParent;
    for (std::size_t i = 0; i < urls.size(); ++i)
        if (!isDir[i]) childrenByParent[providers.parent(urls[i])].push_back(urls[i]);

    const auto watchRoots = providers.watchRoots ? providers.watchRoots() : std::unordered_set<std::string>{};
    const auto collapsePaths =
        overrides.state().read([](const GroupOverrideStore::Map& map) { return GroupOverrideStore::allPaths(map); });
    const auto places = RootPlaces::now();

    std::unordered_set<std::string> candidates;
    for (const auto& [p, _] : childrenByParent) candidates.insert(p);
    for (const auto& [p, _] : dirsByPath) candidates.insert(p);
    candidates.insert(collapsePaths.begin(), collapsePaths.end());

    std::vector<std::string> packsThisPass;
    std::unordered_set<std::string> hiddenThisPass;

    for (const auto& folder : candidates) {
        if (exiting()) return urls;
        const auto mode = overrides.state().read(
            [&](const GroupOverrideStore::Map& map) { return GroupOverrideStore::mode(map, folder); });
        if (mode == GroupOverride::Mode::alwaysExpand) {
            memory.removePack(folder);
            continue;
        }
        if (mode == GroupOverride::Mode::alwaysCollapse) {
            std::vector<std::string> keys;
            for (std::size_t i = 0; i < urls.size(); ++i)
                if (!isDir[i] && noise::isInside(urls[i].path(), folder)) keys.push_back(normalizedKey(urls[i].path()));
            if (keys.empty()) continue;
            packsThisPass.push_back(folder);
            hiddenThisPass.insert(keys.begin(), keys.end());
            continue;
        }
        auto children = childrenByParent.find(folder);
        if (children == childrenByParent.end() || children->second.empty()) continue;
        if (isRoot(folder, watchRoots, places)) {
            memory.removePack(folder);
            continue;
        }
        std::vector<Dated> pairs;
        pairs.reserve(children->second.size());
        for (const auto& child : children->second) pairs.emplace_back(child, providers.date(child));
        auto hide = burstMembers(pairs);
        if (hide.empty()) {
            if (auto dir = dirsByPath.find(folder); dir != dirsByPath.end())
                hide = batchMembers(pairs, providers.date(dir->second));
        }
        if (hide.empty()) continue;

        packsThisPass.push_back(folder);
        std::unordered_set<std::string> keys;
        Date fileDate = Date::distantPast();
        std::unordered_map<std::string, Date> dateOf;
        for (const auto& p : pairs) dateOf.emplace(p.first.path(), p.second);
        for (const auto& url : hide) {
            keys.insert(normalizedKey(url.path()));
            fileDate = std::max(fileDate, dateOf[url.path()]);
        }
        hiddenThisPass.insert(keys.begin(), keys.end());
        const auto folderKey = normalizedKey(folder);
        memory.recordPack(folder, fileDate);
        memory.addHiddenChildren(keys, folderKey);
        memory.raiseLiftDate(folderKey, fileDate);
        memory.clearEscaped(keys);
    }

    if (exiting()) return urls;
    // Publish. What a pass publishes is mostly the memory's own sets (the packs it found are
    // recorded there as it goes): when it is all theirs, the sets published from this memory at
    // this revision are taken as they are instead of being copied again.
    const std::uint64_t revision = memory.revision();  // before the copies: a change after it bumps it
    auto& published = Published::shared();
    std::shared_ptr<const Keys> packKeysShared;
    std::shared_ptr<const HiddenKeys> hiddenKeysShared;
    {
        std::lock_guard guard(published.lock);
        if (published.memory == &memory && published.revision == revision) {
            packKeysShared = published.packs;
            hiddenKeysShared = published.hidden;
        }
    }
    const auto escapedNow = memory.escapedCopy();
    const auto addsToMemory = [&](const Keys& packs, const HiddenKeys& hidden) {
        return std::any_of(packsThisPass.begin(), packsThisPass.end(),
                           [&](const std::string& f) { return !packs.contains(normalizedKey(f)); }) ||
               std::any_of(hiddenThisPass.begin(), hiddenThisPass.end(),
                           [&](const std::string& k) { return !hidden.contains(k) && !escapedNow.contains(k); });
    };
    if (packKeysShared && addsToMemory(*packKeysShared, *hiddenKeysShared)) {
        packKeysShared.reset();
        hiddenKeysShared.reset();
    }
    // The sets this pass publishes, and the publication they follow: they replace it only when no
    // other pass published meanwhile; else this pass makes them again from the whole memory.
    const auto publish = [&](std::shared_ptr<Keys> packKeys, std::shared_ptr<HiddenKeys> hiddenKeys, bool memoryAlone,
                             const PackMemoryStore::HiddenMark& mark, std::optional<std::uint64_t> after) {
        // The sets replaced are freed after the lock is let go: readers do not wait for that.
        std::shared_ptr<const Keys> replacedPacks;
        std::shared_ptr<const HiddenKeys> replacedHidden;
        std::lock_guard guard(published.lock);
        if (after && published.generation != *after) return false;
        packKeysShared = std::move(packKeys);
        hiddenKeysShared = std::move(hiddenKeys);
        replacedPacks = std::exchange(published.packs, packKeysShared);
        replacedHidden = std::exchange(published.hidden, hiddenKeysShared);
        published.memory = memoryAlone ? &memory : nullptr;
        published.revision = revision;
        published.hiddenMark = mark;
        ++published.generation;
        return true;
    };
    // A pass that only adds to what the memory hides (the usual live pass: a saved file joins its
    // pack) patches the published set with the keys the memory logged since it was made, instead of
    // copying every hidden key again.
    if (!packKeysShared) {
        std::shared_ptr<const HiddenKeys> before;
        PackMemoryStore::HiddenMark mark;
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(published.lock);
            if (published.memory == &memory) {
                before = published.hidden;
                mark = published.hiddenMark;
                generation = published.generation;
            }
        }
        std::optional<std::vector<std::string>> added;
        if (before) {
            if (providers.publishing) providers.publishing();
            added = memory.hiddenAddedSince(mark);
        }
        if (added) {
            auto packKeys = std::make_shared<Keys>(memory.packsCopy());
            auto hidden = std::make_shared<HiddenKeys>(*before);
            for (const auto& k : *added) hidden->insert(k);
            for (const auto& k : escapedNow) hidden->erase(k);
            const bool memoryAlone = !addsToMemory(*packKeys, *hidden);
            for (const auto& f : packsThisPass) packKeys->insert(normalizedKey(f));
            for (const auto& k : hiddenThisPass) hidden->insert(k);
            for (const auto& k : escapedNow) hidden->erase(k);
            hidden->foldWhenLarge();
            publish(std::move(packKeys), std::move(hidden), memoryAlone, mark, generation);
        }
    }
    if (!packKeysShared) {
        if (providers.publishing) providers.publishing();
        auto packKeys = std::make_shared<Keys>(memory.packsCopy());
        PackMemoryStore::HiddenMark mark;
        auto whole = std::make_shared<Keys>(memory.hiddenReverseCopy(&mark));
        for (const auto& k : escapedNow) whole->erase(k);
        auto hidden = std::make_shared<HiddenKeys>();
        hidden->whole = whole;
        const bool memoryAlone = !addsToMemory(*packKeys, *hidden);
        for (const auto& f : packsThisPass) packKeys->insert(normalizedKey(f));
        whole->merge(hiddenThisPass);  // moved, not copied: a pack of 100,000 files hides as many keys
        for (const auto& k : escapedNow) whole->erase(k);
        publish(std::move(packKeys), std::move(hidden), memoryAlone, mark, std::nullopt);
    }
    const auto& packKeys = *packKeysShared;
    const auto& hiddenKeys = *hiddenKeysShared;

    // ---- Visibility
    const auto& escaped = escapedNow;
    std::unordered_set<std::string> visibleFolders;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (exiting()) return urls;
        if (!isDir[i]) continue;
        const auto path = urls[i].path();
        if (isStrictlyBelowAny(path, collapsePaths)) continue;
        const auto k = normalizedKey(path);
        if (escaped.count(k) || !hasPackAncestor(path, packKeys)) visibleFolders.insert(k);
    }
    std::vector<std::string> tiles;  // packs of this pass whose folder is not listed
    for (const auto& f : packsThisPass) {
        if (dirsByPath.count(f)) continue;
        if (isStrictlyBelowAny(f, collapsePaths) || hasPackAncestor(f, packKeys)) continue;
        visibleFolders.insert(normalizedKey(f));
        tiles.push_back(f);
    }

    std::unordered_map<std::string, bool> ancestorCache;
    long failOpen = 0;
    std::vector<URL> result;
    result.reserve(urls.size() + tiles.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (exiting()) return urls;
        const auto path = urls[i].path();
        if (isStrictlyBelowAny(path, collapsePaths)) continue;
        const auto k = normalizedKey(path);
        if (isDir[i]) {
            if (escaped.count(k) || !hasPackAncestor(path, packKeys)) result.push_back(urls[i]);
            continue;
        }
        if (hiddenKeys.contains(k)) {
            if (hasVisibleAncestor(path, ancestorCache, visibleFolders)) continue;
            ++failOpen;
        }
        result.push_back(urls[i]);
    }
    if (failOpen > 0)
        Log::recents().notice("Rule-A fail-open: showing %ld ledger-hidden file(s) with no visible pack folder", failOpen);
    for (const auto& f : tiles) result.push_back(URL::fileURLWithPath(f, true));
    return result;
}

}  // namespace lumbra
