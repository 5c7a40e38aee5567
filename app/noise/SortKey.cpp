#include "app/noise/SortKey.h"

#include "app/model/EditBatchTracker.h"
#include "app/model/LBCollectionCache.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/PathKey.h"
#include "app/model/TrustedEdits.h"
#include "app/model/BurstDetector.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"
#include "platform/core/Data.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace lumbra {

using platform::Date;
using platform::URL;

namespace {

bool isASCII(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The folder part of a path as noise::parentPath cuts it, as a view.
std::string_view folderOfPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

int compareBytes(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int comparePathText(const std::string& a, const std::string& b) {
    if (isASCII(a) && isASCII(b)) return compareBytes(a, b);
    if (!platform::isValidUTF8(a) || !platform::isValidUTF8(b)) return compareBytes(a, b);
    // UTF-8 byte order is code-point order, so the composed forms compare by their bytes.
    const QByteArray na = QString::fromUtf8(a.data(), qsizetype(a.size())).normalized(QString::NormalizationForm_C).toUtf8();
    const QByteArray nb = QString::fromUtf8(b.data(), qsizetype(b.size())).normalized(QString::NormalizationForm_C).toUtf8();
    return compareBytes(std::string(na.constData(), std::size_t(na.size())), std::string(nb.constData(), std::size_t(nb.size())));
}

bool operator<(const SortKey& a, const SortKey& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.tier != b.tier) return static_cast<int>(a.tier) < static_cast<int>(b.tier);
    if (a.path == b.path) return false;
    return comparePathText(b.path, a.path) < 0;  // the smaller path is the greater key
}

std::optional<SortKey::Tier> SortKey::tierFromRawValue(int raw) {
    if (raw < 1 || raw > 4) return std::nullopt;
    return static_cast<Tier>(raw);
}

SortKey SortKey::fallbackKey(const URL& url) { return SortKey{Date::distantPast(), Tier::fallback, url.path()}; }

const SortKey* SortKey::find(const KeyMap& keys, const URL& url) {
    // A file URL without "." or ".." components is keyed by its path as it is: searched in place.
    std::string own;
    const auto it = keys.find(pathKeyText(url, own));
    return it == keys.end() ? nullptr : &it->second;
}

namespace {

// deriveSortKey of the item at `url` (facts.url is not read, so a pass need not copy each URL into
// the facts) with, where the caller has it, the URL's file path: the trusted-edit test then reads
// it in place instead of copying it out of the URL.
SortKey deriveSortKeyOf(const ItemFacts& facts, const URL& url, const FileActivityStore::ActivityMark* activity,
                        bool appearanceBurst, bool inEditBatch, NoiseClass noiseClass, Date now,
                        const std::string* filePath) {
    using Tier = SortKey::Tier;
    using Source = FileActivityStore::ActivitySource;
    const Date ceiling = now + SortKey::futureTolerance;
    struct Candidate {
        Date date;
        Tier tier;
    };
    Candidate candidates[3];
    int count = 0;

    if (activity && activity->activityDate <= ceiling) {
        switch (activity->source) {
        case Source::created:
        case Source::moved:
        case Source::dropped:
        case Source::renamed:
            if (now - activity->activityDate <= SortKey::userActionAgeLimit)
                candidates[count++] = {activity->activityDate, Tier::userAction};
            break;
        case Source::modified: candidates[count++] = {activity->activityDate, Tier::trustedEdit}; break;
        case Source::spotlight: break;
        }
    }

    const std::optional<Date> appearance = facts.appearanceDate(now, appearanceBurst);
    if (noiseClass == NoiseClass::clean && !inEditBatch) {
        const std::optional<Date> edit = facts.contentModified ? facts.contentModified : facts.fsContentChange;
        // The dates first: the path tests cost far more, and no edit that follows its appearance
        // by less than the shortest lead can count whatever the path.
        const double lead = edit ? *edit - appearance.value_or(Date::distantPast()) : 0.0;
        if (edit && lead >= minimumEditLead && *edit <= ceiling &&
            (filePath ? isTrustedEditCandidateFilePath(*filePath) : isTrustedEditCandidate(url))) {
            const double needed =
                filePath ? editLeadForFilePath(*filePath) : editLead(asciiLower(url.pathExtension()));
            if (lead >= needed) candidates[count++] = {*edit, Tier::trustedEdit};
        }
    }
    if (appearance && *appearance <= ceiling) candidates[count++] = {*appearance, Tier::appeared};

    if (noiseClass == NoiseClass::suspicious) {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (candidates[i].tier == Tier::appeared) candidates[kept++] = candidates[i];
        count = kept;
    }

    if (count > 0) {
        Candidate best = candidates[0];
        for (int i = 1; i < count; ++i)
            if (candidates[i].date > best.date ||
                (candidates[i].date == best.date && static_cast<int>(candidates[i].tier) > static_cast<int>(best.tier)))
                best = candidates[i];
        return SortKey{best.date, best.tier, facts.pathKey};
    }
    const std::optional<Date> d = facts.attrChange ? facts.attrChange : facts.creation;
    return SortKey{d && *d <= ceiling ? *d : Date::distantPast(), Tier::fallback, facts.pathKey};
}

}  // namespace

SortKey deriveSortKey(const ItemFacts& facts, const FileActivityStore::FileActivity* activity, bool appearanceBurst,
                      bool inEditBatch, NoiseClass noiseClass, Date now) {
    std::optional<FileActivityStore::ActivityMark> mark;
    if (activity) mark = FileActivityStore::ActivityMark{activity->activityDate, activity->source};
    return deriveSortKeyOf(facts, facts.url, mark ? &*mark : nullptr, appearanceBurst, inEditBatch, noiseClass, now,
                           nullptr);
}

SortKey::KeyMap SortKey::compute(const std::vector<URL>& urls, Date now, const NoiseConfig& config, bool withGroupBadges) {
    return compute(urls, now, config, withGroupBadges, Services{});
}

SortKey::KeyMap SortKey::compute(const std::vector<URL>& urls, Date now, const NoiseConfig& config, bool withGroupBadges,
                                 const Services& services) {
    using Source = FileActivityStore::ActivitySource;
    auto& bursts = services.bursts ? *services.bursts : BurstDetector::shared();
    auto& batches = services.batches ? *services.batches : EditBatchTracker::shared();
    auto& activityStore = services.activities ? *services.activities : FileActivityStore::shared();
    auto& tileCache = services.tileCache ? *services.tileCache : LBCollectionCache::shared();
    auto& verdicts = services.verdicts ? *services.verdicts : NoiseVerdictCache::shared();
    // At 50,000 items a pass is bounded by its allocations and its look-ups by path, not by the
    // rules: every string is made once per item, each store is asked once per distinct item, and
    // the items are then handled by number (the badge pass gets them as a table, not by path).
    std::vector<std::string> pathKeys;  // of urls[i], by index, until each moves into the map
    std::vector<bool> keyIsPath;        // pathKeys[i] == urls[i].path(): the path is not made again
    pathKeys.reserve(urls.size());
    keyIsPath.reserve(urls.size());
    for (const auto& url : urls) {
        const std::string_view path = url.filePath();
        const bool plain = url.isFileURL() && !hasDotSegment(path);
        pathKeys.push_back(plain ? std::string(path) : pathKey(url));
        keyIsPath.push_back(plain);
    }
    // Item i's activity is activities[i]: asked by key once, read by number below.
    const std::vector<std::optional<FileActivityStore::ActivityMark>> activities = activityStore.activityMarksAt(pathKeys);
    // The tile cache files items by URL path: the key itself for a plain file URL.
    std::vector<std::string> ownPaths(urls.size());
    std::vector<const std::string*> paths(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (!keyIsPath[i]) ownPaths[i] = urls[i].path();
        paths[i] = keyIsPath[i] ? &pathKeys[i] : &ownPaths[i];
    }
    // One look-up by path per item for the whole pass: the record, the type and the verdict are
    // then reached by the item's number, which the cache keeps between passes.
    const std::vector<LBCollectionCache::ItemNumber> numbers = tileCache.itemNumbers(paths);
    if (platform::isExiting()) return {};
    const std::vector<NoiseVerdict> itemVerdicts =
        verdicts.numberedVerdicts(config, tileCache.numberSpace(), numbers, paths);
    const bool editStorm = bursts.isEditStorm(now);
    // Whether a folder is in an appearance burst depends on the folder alone within a pass.
    std::unordered_map<std::string, bool, KeyHash, std::equal_to<>> burstFolders;

    KeyMap keys;
    // Room for every item at once: the entries never move, so the pass items below may point
    // into them.
    keys.reserve(urls.size());
    // The entry of each position, which sort() of the same list then reads instead of searching.
    keys.positions_.reserve(urls.size());
    std::vector<GroupBadgeCache::PassItem> items;
    items.reserve(urls.size());
    ItemFacts facts;  // one for the pass: its strings keep their buffers from item to item

    for (std::size_t i = 0; i < urls.size(); ++i) {
        // Keys made at the exit are not used: the pass stops here, without its badge pass, and
        // the worker that runs it does not hold the close of the pools.
        if (platform::isExiting()) return keys;
        // The key string moves into the map (try_emplace leaves it alone for a key seen before,
        // whose first spelling wins).
        auto [entry, inserted] = keys.try_emplace(std::move(pathKeys[i]));
        keys.rememberPosition(keyIsPath[i] ? entry : keys.end());
        if (!inserted) continue;
        const URL& url = urls[i];
        const std::string& k = entry->first;
        SortKey& slot = entry->second;
        const std::string& path = keyIsPath[i] ? k : ownPaths[i];
        bool haveRecord = false;
        const bool isDirectory = tileCache.readNumbered(numbers[i], url, path, [&](const RecentFile& record) {
            ItemFacts::assignDatesFromRecord(facts, k, record);
            haveRecord = true;
        });
        if (!haveRecord) facts = ItemFacts{};
        const NoiseVerdict verdict = itemVerdicts[i];
        const std::string_view folder = folderOfPath(path);
        auto burstIt = burstFolders.find(folder);
        if (burstIt == burstFolders.end()) {
            const auto burst = bursts.userInterestOverride(path, now);
            burstIt = burstFolders.emplace(std::string(folder), burst && burst->kind == BurstKind::appearance).first;
        }
        const bool appearanceBurst = burstIt->second;
        // facts.pathKey is k whenever a record was read (readMeta builds one when none is held).
        const FileActivityStore::ActivityMark* activity =
            haveRecord && activities[i] ? &*activities[i] : nullptr;
        const bool inEditBatch = batches.isInBatch(path);
        NoiseClass cls = verdict.cls;
        if (editStorm && (cls == NoiseClass::clean || cls == NoiseClass::suspicious)) cls = NoiseClass::suspicious;
        const std::string* filePath = url.isFileURL() ? &path : nullptr;
        slot = deriveSortKeyOf(facts, url, activity, appearanceBurst, inEditBatch, cls, now, filePath);

        GroupBadgeCache::PassItem item{&k, isDirectory, &slot};
        if (withGroupBadges || services.memberLifts) {
            std::optional<Date> d = facts.appearanceDate(now, appearanceBurst);
            if (activity && (activity->source == Source::created || activity->source == Source::moved ||
                             activity->source == Source::dropped)) {
                const Date base = d.value_or(Date::distantPast());
                d = activity->activityDate >= base ? activity->activityDate : base;
            }
            item.appearance = d;
        }
        items.push_back(item);
    }
    GroupBadgeCache::badgePass(items, now, withGroupBadges,
                               {&tileCache, services.overrides, services.folderSeen, services.packMemory,
                                services.memberLifts});
    return keys;
}

std::vector<URL> SortKey::sort(const std::vector<URL>& urls, const KeyMap& keys) {
    if (urls.size() < 2) return urls;
    // One entry per position: its key's date and tier copied in, so nearly every comparison reads
    // two adjacent entries and never follows a pointer; the path (through the pointer) only
    // breaks ties of date and tier. Each key is looked up once.
    struct Entry {
        Date date;
        Tier tier;
        std::uint32_t index;
        const SortKey* key;
    };
    std::vector<SortKey> fallbacks;
    std::vector<Entry> entries;
    entries.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // The entry compute() gave this position, when it is this URL's: compute() remembers
        // only entries keyed by a plain file path, and a file URL with that very path is plain
        // too, so it is the entry a search would find.
        const SortKey* key = nullptr;
        const auto* hinted = keys.entryAtPosition(i);
        if (hinted && urls[i].isFileURL() && hinted->first == urls[i].filePath())
            key = &hinted->second;
        else
            key = find(keys, urls[i]);
        if (!key) {
            if (fallbacks.capacity() == 0) fallbacks.reserve(urls.size());  // pointers stay valid
            key = &fallbacks.emplace_back(fallbackKey(urls[i]));
        }
        entries.push_back({key->date, key->tier, static_cast<std::uint32_t>(i), key});
    }
    // Newest first: p before q when q's key is the smaller, as operator< orders keys.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& p, const Entry& q) {
        if (p.date != q.date) return q.date < p.date;
        if (p.tier != q.tier) return static_cast<int>(q.tier) < static_cast<int>(p.tier);
        return *q.key < *p.key;
    });
    std::vector<URL> out;
    out.reserve(urls.size());
    for (const auto& e : entries) out.push_back(urls[e.index]);
    return out;
}

std::vector<URL> SortKey::sort(const std::vector<URL>& urls, Date now, const NoiseConfig& config) {
    if (urls.size() < 2) return urls;
    return sort(urls, compute(urls, now, config));
}

std::vector<URL> SortKey::mergeSorted(const std::vector<URL>& a, const std::vector<URL>& b, const KeyMap& keys) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // Keys by pointer into the map; a URL without one uses its fallback, kept per side.
    SortKey fallbackA, fallbackB;
    auto key = [&](const URL& u, SortKey& fallback) -> const SortKey* {
        if (const SortKey* found = find(keys, u)) return found;
        fallback = fallbackKey(u);
        return &fallback;
    };
    std::vector<URL> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    const SortKey* ka = key(a[0], fallbackA);
    const SortKey* kb = key(b[0], fallbackB);
    while (i < a.size() && j < b.size()) {
        if (*kb < *ka) {
            out.push_back(a[i]);
            if (++i < a.size()) ka = key(a[i], fallbackA);
        } else {
            out.push_back(b[j]);
            if (++j < b.size()) kb = key(b[j], fallbackB);
        }
    }
    out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
    return out;
}

}  // namespace lumbra
