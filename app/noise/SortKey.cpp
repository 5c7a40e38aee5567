#include "app/noise/SortKey.h"

#include "app/model/EditBatchTracker.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/PathKey.h"
#include "app/model/TrustedEdits.h"
#include "app/model/BurstDetector.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"
#include "platform/core/Data.h"

#include <QString>

#include <algorithm>

namespace lumbra {

using platform::Date;
using platform::URL;

namespace {

bool isASCII(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Lookups by string_view into maps keyed by string.
struct SortViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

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

SortKey deriveSortKey(const ItemFacts& facts, const FileActivityStore::FileActivity* activity, bool appearanceBurst,
                      bool inEditBatch, NoiseClass noiseClass, Date now) {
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
        if (edit && lead >= minimumEditLead && *edit <= ceiling && isTrustedEditCandidate(facts.url)) {
            const std::string ext = asciiLower(facts.url.pathExtension());
            if (lead >= editLead(ext)) candidates[count++] = {*edit, Tier::trustedEdit};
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
    // Every input is read in place (records, activities, folder verdicts) and every string is made
    // once per item: at 50,000 items a pass is bounded by its allocations, not by the rules.
    std::vector<std::string> pathKeys;  // of urls[i], by index
    std::vector<bool> keyIsPath;        // pathKeys[i] == urls[i].path(): the path is not made again
    pathKeys.reserve(urls.size());
    keyIsPath.reserve(urls.size());
    for (const auto& url : urls) {
        std::string path = url.path();
        const bool plain = url.isFileURL() && !hasDotSegment(path);
        pathKeys.push_back(plain ? std::move(path) : pathKey(url));
        keyIsPath.push_back(plain);
    }
    const FileActivityStore::ActivityMap activities = activityStore.activitiesByKey(pathKeys);
    const bool editStorm = bursts.isEditStorm(now);
    // Whether a folder is in an appearance burst depends on the folder alone within a pass.
    std::unordered_map<std::string, bool, SortViewHash, std::equal_to<>> burstFolders;

    KeyMap keys;
    keys.reserve(urls.size());
    std::unordered_map<std::string, Date> appearanceDates;
    if (withGroupBadges) appearanceDates.reserve(urls.size());

    for (std::size_t i = 0; i < urls.size(); ++i) {
        const URL& url = urls[i];
        const std::string& k = pathKeys[i];
        auto [slot, inserted] = keys.try_emplace(k);
        if (!inserted) continue;
        std::string ownPath;
        const std::string& path = keyIsPath[i] ? k : (ownPath = url.path());
        ItemFacts facts;
        tileCache.readMeta(url, path, [&](const RecentFile& record) { facts = ItemFacts::fromRecord(url, k, record); });
        const NoiseVerdict verdict = noiseVerdict(path, config, verdicts);
        const std::string_view folder = folderOfPath(path);
        auto burstIt = burstFolders.find(folder);
        if (burstIt == burstFolders.end()) {
            const auto burst = bursts.userInterestOverride(path, now);
            burstIt = burstFolders.emplace(std::string(folder), burst && burst->kind == BurstKind::appearance).first;
        }
        const bool appearanceBurst = burstIt->second;
        auto found = activities.find(facts.pathKey);
        const FileActivityStore::FileActivity* activity = found == activities.end() ? nullptr : &found->second;
        const bool inEditBatch = batches.isInBatch(path);
        NoiseClass cls = verdict.cls;
        if (editStorm && (cls == NoiseClass::clean || cls == NoiseClass::suspicious)) cls = NoiseClass::suspicious;
        slot->second = deriveSortKey(facts, activity, appearanceBurst, inEditBatch, cls, now);
        if (withGroupBadges) {
            std::optional<Date> d = facts.appearanceDate(now, appearanceBurst);
            if (activity && (activity->source == Source::created || activity->source == Source::moved ||
                             activity->source == Source::dropped)) {
                const Date base = d.value_or(Date::distantPast());
                d = activity->activityDate >= base ? activity->activityDate : base;
            }
            if (d) appearanceDates.insert_or_assign(k, *d);
        }
    }
    GroupBadgeCache::badgePass(keys, urls, now, withGroupBadges, appearanceDates, pathKeys,
                               {&tileCache, services.overrides, services.folderSeen, services.packMemory});
    return keys;
}

std::vector<URL> SortKey::sort(const std::vector<URL>& urls, const KeyMap& keys) {
    if (urls.size() < 2) return urls;
    // (key, position) pairs: each key looked up once, pointing into the map (or the fallbacks),
    // so the sort moves two words per item and never copies a key.
    std::vector<SortKey> fallbacks;
    fallbacks.reserve(urls.size());
    std::vector<std::pair<const SortKey*, std::size_t>> pairs;
    pairs.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        auto it = keys.find(pathKey(urls[i]));
        if (it != keys.end()) {
            pairs.emplace_back(&it->second, i);
        } else {
            fallbacks.push_back(fallbackKey(urls[i]));
            pairs.emplace_back(&fallbacks.back(), i);
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& p, const auto& q) { return *q.first < *p.first; });
    std::vector<URL> out;
    out.reserve(urls.size());
    for (const auto& p : pairs) out.push_back(urls[p.second]);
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
        auto it = keys.find(pathKey(u));
        if (it != keys.end()) return &it->second;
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
