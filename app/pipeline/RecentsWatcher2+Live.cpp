// The live handlers: modified paths (pre-filter, intake, the off-main key pass and the merge back
// into the list state), deletions and renames.

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/cache/FolderCountCache.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/ExportAckRegistry.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/FolderSeenStore.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/PathKey.h"
#include "app/model/RecentFile.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/SortKey.h"
#include "app/model/BundlePathChecker.h"
#include "app/model/BurstDetector.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"
#include "app/model/NoiseText.h"
#include "app/noise/NoiseRules.h"
#include "app/noise/PackMemoryStore.h"
#include "app/noise/RecentsFilter.h"
#include "app/sources/AppInstallWatcher.h"
#include "app/sources/SpotlightFixerService.h"
#include "app/sources/SpotlightPersistentCache.h"

#include "Divodizara/core/URLHelpers.h"

#include "platform/basalt/FSstr.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace lumbra {

using platform::DispatchQueue;
using platform::QoS;
using platform::URL;

namespace {

size_t splitIndex(const std::vector<URL>& list, LBCollectionCache& cache);

// Whether a kind filter keeps or drops each item by its own type alone (the video filter also
// folds a disc's files into the disc, which depends on the items around them).
bool judgesEachItemAlone(RecentsWatcher2::KindFilter filter) {
    constexpr RecentsWatcher2::KindFilter itemwise[] = {&RecentsFilter::filterAudio, &RecentsFilter::filterDocuments,
                                                        &RecentsFilter::filterImages};
    return std::find(std::begin(itemwise), std::end(itemwise), filter) != std::end(itemwise);
}

// The recents filter of a list's head, which the live merge filters again with the changed items.
RecentsFilter::Options headFilterOptions() {
    RecentsFilter::Options all;
    all.filterPackages = all.applyPackRules = all.spareExtractedFolders = true;
    return all;
}

// The kept items of a pass still there when it was keyed: those the kind lists get back.
std::vector<URL> presentItems(const std::vector<URL>& kept, const std::unordered_set<std::string>& missing) {
    std::vector<URL> present;
    for (const auto& url : kept)
        if (!missing.contains(url.path())) present.push_back(url);
    return present;
}

// Whether the path names an item on disk; an empty path names none.
bool onDisk(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string millis(std::chrono::steady_clock::time_point since) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

// A hidden placeholder of a file not yet downloaded: ".name.icloud", longer than ".icloud" + 1.
bool isCloudPlaceholderName(std::string_view name) {
    return name.size() > 8 && name.starts_with('.') && name.ends_with(".icloud");
}

bool startsWithAny(const std::string& path, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return path.starts_with(p); });
}

bool endsWithAny(const std::string& path, const std::vector<std::string>& suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return path.ends_with(s); });
}

}  // namespace

// The folders whose counts a change refreshes: every parent goes to the count cache, which counts
// afresh under the homes and on drives (judged through links) and elsewhere refreshes only a count
// a tile already holds, so a watched folder outside both does not keep a stale count.
void RecentsWatcher2::recountParentFolders(const std::vector<std::string>& paths, FolderCountCache& counts) {
    std::unordered_set<std::string> parents;
    for (const auto& path : paths) parents.insert(URL::fileURLWithPath(path).deletingLastPathComponent().path());
    for (const auto& parent : parents) counts.request(URL::fileURLWithPath(parent, true));
}

std::vector<std::string> RecentsWatcher2::collapseNestedPaths(const std::vector<std::string>& paths) {
    return collapseIntoArrivingFolders(paths, [](const std::string&) { return true; });
}

std::vector<std::string> RecentsWatcher2::collapseIntoArrivingFolders(
    const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& arriving) {
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const auto& p : paths) sorted.push_back(p + "/");
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> kept;
    // The kept paths that hold the one looked at, outermost first, each with whether it arrives
    // (asked when the first path inside it comes). Sorted, everything inside a path follows it
    // directly, so a path leaves the chain for good once one outside it comes: the walk is linear.
    struct Holder {
        size_t at;
        std::optional<bool> arrives;
    };
    std::vector<Holder> chain;
    for (auto& p : sorted) {
        while (!chain.empty() && !p.starts_with(kept[chain.back().at])) chain.pop_back();
        if (!chain.empty()) {
            auto& holder = chain.back();
            if (kept[holder.at] == p) continue;  // a repeat
            if (!holder.arrives) {
                const std::string& folder = kept[holder.at];
                holder.arrives = arriving(folder.substr(0, folder.size() - 1));
            }
            // Only the innermost holder is asked: inside an arriving one nothing else is kept.
            if (*holder.arrives) continue;
        }
        kept.push_back(std::move(p));
        chain.push_back({kept.size() - 1, std::nullopt});
    }
    for (auto& p : kept) p.pop_back();
    return kept;
}

std::vector<std::string> RecentsWatcher2::collapseToEnclosingPackages(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // A path's enclosing package lies above its last name, so it is asked once per folder: a
    // burst names thousands of files in one. A last name of "." or ".." changes the folder, and a
    // path without one is asked on its own.
    std::unordered_map<std::string_view, std::optional<std::string>> byFolder;
    for (const auto& path : paths) {
        const size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
        std::string p;
        if (slash != std::string::npos && slash > 0 && !name.empty() && name != "." && name != "..") {
            const std::string_view folder = std::string_view(path).substr(0, slash);
            auto it = byFolder.find(folder);
            if (it == byFolder.end()) it = byFolder.emplace(folder, BundlePathChecker::enclosingPackage(path)).first;
            p = it->second.value_or(path);
        } else {
            p = BundlePathChecker::enclosingPackage(path).value_or(path);
        }
        if (seen.insert(p).second) out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> RecentsWatcher2::prefilterLivePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        // Hidden: a name starting with "." (placeholders of cloud files pass).
        const std::string_view name = noise::lastComponent(path);
        if (name.starts_with('.') && !isCloudPlaceholderName(name)) continue;
        out.push_back(path);
    }
    out = collapseToEnclosingPackages(out);

    std::vector<std::string> dirPrefixes, suffixes;
    std::unordered_set<std::string> dirs, files;
    const Config::Lists lists = config().lists();  // shared, not copied
    for (const auto& url : *lists.ignoredDirs) {
        dirs.insert(url.path());
        dirPrefixes.push_back(url.path() + "/");
    }
    for (const auto& url : *lists.ignoredFiles) files.insert(url.path());
    for (const auto& ext : *lists.ignoredExtensions) suffixes.push_back("." + ext);
    std::vector<std::string> appFolders = {"/Applications/"};
    for (const auto& folder : platform::PlatformPaths::applicationFolders()) appFolders.push_back(folder + "/");

    std::vector<std::string> kept;
    for (auto& path : out) {
        if (startsWithAny(path, dirPrefixes) || dirs.contains(path) || files.contains(path)) continue;
        if (endsWithAny(path, suffixes)) continue;
        if (std::any_of(std::begin(NoiseRules::buildProductFragments), std::end(NoiseRules::buildProductFragments),
                        [&](std::string_view f) { return path.find(f) != std::string::npos; }))
            continue;
        // An application in an applications folder passes once, when the install watcher announced
        // it; elsewhere it is a file like any other.
        if (AppInstallWatcher::isApplicationPath(path) && startsWithAny(path, appFolders) && !services_.consumePendingApp(path))
            continue;
        kept.push_back(std::move(path));
    }
    return kept;
}

namespace {

// An export the user just made (a file saved out of another application into a folder, or a
// folder exported as a whole) makes its folder count as visited: what it brings is not "new".
void stampAcknowledgedExport(const URL& url, platform::Date now, ExportAckRegistry& acks, FolderSeenStore& seen) {
    const std::string name = url.lastPathComponent();
    if (acks.isAcknowledged(name, now) && divodizara::isDirectory(url) && acks.consumeFolderAck(name, now)) {
        seen.markSeen({url}, now);
        return;
    }
    const URL parent = url.deletingLastPathComponent();
    if (!acks.isAcknowledged(parent.lastPathComponent(), now)) return;
    const std::string parentKey = lumbra::parentKey(pathKey(url));
    const platform::Date last = seen.state()
                                    .read([&](const FolderSeenStore::Map& map) { return FolderSeenStore::lastSeen(map, parentKey); })
                                    .value_or(platform::Date::distantPast());
    if (last < now - 1.0) seen.markSeen({parent}, now);
}

}  // namespace

std::pair<std::unordered_set<std::string>, bool> RecentsWatcher2::registerLiveItems(
    const std::vector<URL>& urls, std::span<LBCollectionCache::DiskRead> reads,
    const std::unordered_set<std::string>& knownPaths, const FileActivityStore::ActivityMap& activities,
    const std::unordered_map<std::string, int>& parentEventCounts) {
    std::unordered_set<std::string> skipped;
    bool modified = false;
    auto& cache = tileCache();
    auto& activity = this->activity();
    for (size_t i = 0; i < urls.size(); ++i) {
        const URL& url = urls[i];
        LBCollectionCache::DiskRead& read = reads[i];
        const std::string key = pathKey(url);
        if (GroupingDecider::isLedgerHidden(key) || packMemory().isRememberedHiddenChild(key)) {
            // A member of a grouped folder gets no activity of its own; but a changed one is keyed
            // again: the kind lists show it, and its folder is lifted by it, as a restart finds it.
            if (cache.refreshMeta(url, std::move(read))) modified = true;
            skipped.insert(url.path());
            continue;
        }
        // The record held when it was read describes it: a known item's refresh would keep that
        // record, and an item no longer known lost its record since (it was removed), so there is
        // nothing to register. A burst's files named again by the second watcher all end here.
        if (read.unchanged) continue;
        bool known = knownPaths.contains(url.path()) || activities.contains(key);
        if (!known) known = cache.displayDate(url).has_value();
        // An edit's record is judged by the modification date the worker read, not by another
        // stat here.
        const std::optional<platform::Date> modifiedOnDisk = read.modified;
        if (known) {
            if (cache.refreshMeta(url, std::move(read)) && activity.recordEdit(url, modifiedOnDisk)) modified = true;
            continue;
        }
        const platform::Date now = platform::Date::now();
        // One read of the file serves its date and the record stored for it.
        const RecentFile& file = read.model;
        const auto fileDate = fileSystemAppearanceDate(file);
        if (fileDate && now.timeIntervalSince(*fileDate) >= 86400) {
            if (cache.refreshMeta(url, std::move(read))) activity.recordEdit(url, modifiedOnDisk);
            continue;
        }
        // A new appearance.
        cache.setMeta(file, url);
        activity.record(url, FileActivityStore::ActivitySource::created, fileDate);
        if (AppInstallWatcher::isApplicationPath(url.path())) continue;
        stampAcknowledgedExport(url, now, *services_.exportAcks, *services_.folderSeen);
        const std::string parentKey = lumbra::parentKey(key);
        const bool burst = [&] {
            auto it = parentEventCounts.find(parentKey);
            return it != parentEventCounts.end() && it->second >= 6;
        }();
        const bool held = notePackArrival(url, burst, now);
        noteNewItemInBadges(key, fileDate, now, held);
    }
    return {skipped, modified};
}

bool RecentsWatcher2::notePackArrival(const URL& file, bool bulk, platform::Date now) {
    const URL parent = file.deletingLastPathComponent();
    const std::string parentKey = lumbra::parentKey(pathKey(file));
    auto& memory = packMemory();
    if (!memory.isPack(parentKey) && !GroupingDecider::isPackFolder(parentKey)) return false;
    auto& cache = tileCache();
    const std::optional<platform::Date> shown = cache.displayDate(parent);
    const bool recentlyShown = shown && std::abs(now.timeIntervalSince(*shown)) <= 600;
    const auto last = memory.lastFileDateFor(parentKey);
    const std::string parentPath = parent.path();
    const bool collapsed = groupOverrides().state().read([&](const GroupOverrideStore::Map& map) {
        return GroupOverrideStore::mode(map, parentPath);
    }) == GroupOverrideStore::Mode::alwaysCollapse;
    const bool escape = !collapsed && !bulk && !recentlyShown && last && now.timeIntervalSince(*last) > 600;
    if (memory.touchLastFileDate(parentKey, now)) memory.markDirty(PackMemoryStore::lastFileDate);
    if (escape) memory.addEscaped(file.path());
    return !escape;
}

void RecentsWatcher2::noteNewItemInBadges(const std::string& itemKey, std::optional<platform::Date> date,
                                          platform::Date now, bool liftAncestors) const {
    const std::string parent = lumbra::parentKey(itemKey);
    if (!services_.folderSeen->isNewer(date.value_or(now), parent, now)) return;
    const SortKey appearance{now, SortKey::Tier::appeared, itemKey};
    const std::string homeKey = pathKey(platform::PlatformPaths::home());
    GroupBadgeCache::state().access([&](GroupBadgeCache::State& state) {
        GroupBadgeCache::recordFreshItem(state, date, now, itemKey, liftAncestors, parent, homeKey, appearance);
    });
}


std::optional<platform::Date> RecentsWatcher2::fileSystemAppearanceDate(const RecentFile& file) {
    // Added to the folder, else created, else changed: what says when the item appeared here.
    if (file.addedToDirectoryDate) return file.addedToDirectoryDate;
    if (file.fsCreationDate) return file.fsCreationDate;
    if (file.creationDate) return file.creationDate;
    return file.contentModificationDate;
}

void RecentsWatcher2::handleModifiedAccumulated(const std::vector<std::string>& allPaths) {
    if (modifiedKeysInFlight || backlogReplayScheduled_) {
        if (pendingModifiedPaths.size() < backlogCap) {
            pendingModifiedPaths.insert(pendingModifiedPaths.end(), allPaths.begin(), allPaths.end());
        } else {
            // The dropped paths are not lost: when the pass ends, the watched folders are queried
            // again, as a watcher rescans after its event queue overflowed.
            Log::recents().notice("ModifiedAccumulated backlog capped — dropping tail");
            backlogOverflowed_ = true;
        }
        return;
    }
    // A pass takes the first passPathCap paths, and the rest wait in the backlog for the passes
    // after it: each of a pass's stays on the main thread (the intake, the merge) grows with the
    // paths it takes, and must stay short however many a burst names at once.
    std::vector<std::string> head;
    if (allPaths.size() > passPathCap) {
        head.assign(allPaths.begin(), allPaths.begin() + passPathCap);
        pendingModifiedPaths.insert(pendingModifiedPaths.begin(), allPaths.begin() + passPathCap, allPaths.end());
    }
    const std::vector<std::string>& signalPaths = head.empty() ? allPaths : head;
    const auto started = std::chrono::steady_clock::now();
    // Listed items an atomic save replaced: keyed again even when their records read as unchanged.
    std::unordered_set<std::string> savedAgain;
    if (!savedOntoListed_.empty())
        for (const auto& path : signalPaths)
            if (auto node = savedOntoListed_.extract(path)) savedAgain.insert(std::move(node.value()));
    const auto changed = prefilterLivePaths(signalPaths);
    if (changed.empty()) {
        replayPendingModifiedPaths();
        return;
    }
    LiveIntake intake;
    intake.started = started;
    intake.signalPathCount = signalPaths.size();
    intake.savedAgain = std::move(savedAgain);
    // What lies inside a folder new to the corpus is folded into it: the folder is walked below,
    // and the walk finds it. A folder the corpus already has is not walked again, so the paths
    // inside it stay, each looked at on its own: a folder renamed while it is written is named
    // again, with every file in it, after the rename's walk of it, and the files written after
    // that walk are known only from such an event.
    intake.collapsed = collapseIntoArrivingFolders(
        changed, [&](const std::string& folder) { return !corpusKeyIndex().contains(pathKey(folder)); });
    // The rules the pass filters under, taken before its snapshot of them: the merge takes the
    // head the pass filters only while they still hold.
    intake.rules = RulesRevision::current(config(), groupOverrides());
    intake.noise = NoiseConfig::current(config());
    for (const auto& path : intake.collapsed) {
        if (AppInstallWatcher::isApplicationPath(path)) {
            intake.keptPaths.push_back(path);
            continue;
        }
        const auto cls = noiseVerdict(path, intake.noise, *services_.verdicts).cls;
        if (cls == NoiseClass::clean || cls == NoiseClass::suspicious) intake.keptPaths.push_back(path);
    }
    if (intake.keptPaths.empty()) {
        replayPendingModifiedPaths();
        return;
    }
    // What the intake needs of each item on disk is read on a worker: its URL (whether it is a
    // folder), its record and its modification time. A burst's thousands of reads, or one on a
    // hung mount, must not hold the main thread.
    // Until the intake is taken, what arrives waits in the backlog, as during the key pass.
    modifiedKeysInFlight = true;
    intake.generation = ++modifiedKeysGeneration;
    DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + modifiedKeysGateSeconds,
                                      [weak = weakSelf(), generation = intake.generation] {
                                          if (auto self = weak.lock()) self->releaseModifiedKeysGate(generation);
                                      });
    intake.mainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    readLiveIntake(std::move(intake));
}

void RecentsWatcher2::readLiveIntake(LiveIntake intake) {
    // A burst's pass reads thousands of paths: on more than one worker, each taking the next path
    // not yet taken, so that the reads get more than one core's share when other programs keep
    // the cores busy. A pass of a few paths stays on one worker (and a hung mount holds one).
    struct Reads {
        LiveIntake intake;
        std::atomic<size_t> next{0};
    };
    auto reads = std::make_shared<Reads>();
    reads->intake = std::move(intake);
    const size_t count = reads->intake.keptPaths.size();
    reads->intake.kept.resize(count);
    reads->intake.reads.resize(count);
    const size_t readers = std::clamp<size_t>(count / intakeReaderShare, 1, intakeReaders);
    auto group = platform::DispatchGroup::make();
    for (size_t r = 0; r < readers; ++r)
        group->async(DispatchQueue::global(QoS::userInitiated),
                     [reads, count, read = services_.readFromDisk, cache = services_.tileCache] {
                         LiveIntake& in = reads->intake;
                         for (size_t i; (i = reads->next.fetch_add(1, std::memory_order_relaxed)) < count;) {
                             auto got = read ? read(in.keptPaths[i]) : readChangedPath(in.keptPaths[i], cache.get());
                             in.kept[i] = std::move(got.url);
                             in.reads[i] = std::move(got.read);
                         }
                     });
    // Runs once every reader has left the group, whose lock orders their writes before it.
    group->notify(DispatchQueue::main(), [weak = weakSelf(), reads] {
        if (auto self = weak.lock()) self->takeLiveIntake(std::move(reads->intake));
    });
}

RecentsWatcher2::ChangedPathRead RecentsWatcher2::readChangedPath(const std::string& path, LBCollectionCache* held) {
    if (!held) {
        URL url = URL::fileURLWithPath(path);
        auto read = LBCollectionCache::readFromDisk(url);
        return {std::move(url), std::move(read)};
    }
    // One stat says both whether it is a folder and when it was last modified: a burst's paths
    // are each read once or twice, and the look-up of a deep path is most of a stat's cost.
    const auto attributes = platform::FileOps::attributes(path);
    URL url = URL::fileURLWithPath(path, attributes && attributes.value().isDirectory());
    auto read = held->readFromDiskIfChanged(
        url, attributes ? std::optional<platform::Date>(attributes.value().modificationDate) : std::nullopt);
    return {std::move(url), std::move(read)};
}

void RecentsWatcher2::endModifiedPass() {
    modifiedKeysInFlight = false;
    replayPendingModifiedPaths();
}

void RecentsWatcher2::takeLiveIntake(LiveIntake intake) {
    const auto resumed = std::chrono::steady_clock::now();
    auto registration = std::make_shared<IntakeRegistration>();
    // The time the main thread spent on the signal: both stays, not the worker's reads between.
    registration->started = resumed - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double, std::milli>(intake.mainMs));
    for (const auto& url : intake.kept)
        if (!AppInstallWatcher::isApplicationPath(url.path()))
            ++registration->folderCounts[lumbra::parentKey(pathKey(url))];
    registration->intake = std::move(intake);
    registerIntakeSlice(std::move(registration));
}

void RecentsWatcher2::registerIntakeSlice(std::shared_ptr<IntakeRegistration> registration) {
    LiveIntake& intake = registration->intake;
    if (intake.generation != modifiedKeysGeneration) {
        // The gate gave the pass up while the disk was read (a hung mount), or between two slices,
        // and another took its place: these paths wait for their turn in the backlog, to be read
        // (and registered) again.
        for (auto& path : intake.savedAgain) savedOntoListed_.insert(path);
        for (const auto& path : intake.keptPaths) pendingModifiedPaths.push_back(path);
        if (!modifiedKeysInFlight) replayPendingModifiedPaths();
        return;
    }
    const size_t begin = registration->next;
    const size_t end = std::min(intake.kept.size(), begin + intakeSlice);
    // What the slice's items are known by is read when the slice runs: a batch applied between two
    // slices replaced the listed paths, and an earlier slice recorded activities.
    const std::vector<URL> slice(intake.kept.begin() + static_cast<std::ptrdiff_t>(begin),
                                 intake.kept.begin() + static_cast<std::ptrdiff_t>(end));
    // The activities of the items read as changed: the others are not registered.
    std::vector<URL> changedItems;
    for (size_t i = begin; i < end; ++i)
        if (!intake.reads[i].unchanged) changedItems.push_back(intake.kept[i]);
    const auto activities = changedItems.empty() ? FileActivityStore::ActivityMap{} : activity().activities(changedItems);
    auto [skipped, modified] = registerLiveItems(
        slice, std::span<LBCollectionCache::DiskRead>(intake.reads).subspan(begin, end - begin),
        store().listedPaths(), activities, registration->folderCounts);
    registration->restored.merge(skipped);
    registration->modified = registration->modified || modified;
    registration->next = end;
    if (end < intake.kept.size()) {
        // The next slice after whatever else waits for the main thread (a tick, an input event):
        // a burst's pass registers thousands of items, and must not hold the panel while it does.
        DispatchQueue::main()->async([weak = weakSelf(), registration = std::move(registration)]() mutable {
            if (auto self = weak.lock()) self->registerIntakeSlice(std::move(registration));
        });
        return;
    }
    finishLiveIntake(std::move(intake), registration->started, registration->restored, registration->modified);
}

void RecentsWatcher2::finishLiveIntake(LiveIntake intake, std::chrono::steady_clock::time_point started,
                                       const std::unordered_set<std::string>& restored, bool restoreFlag) {
    const auto& kept = intake.kept;
    const auto& collapsed = intake.collapsed;
    const auto& savedAgain = intake.savedAgain;
    const NoiseConfig& noise = intake.noise;
    RulesRevision rules = std::move(intake.rules);
    {
        std::vector<std::string> paths;
        for (const auto& url : kept) paths.push_back(url.path());
        DispatchQueue::global(QoS::utility)->async([paths, counts = services_.folderCounts] {
            recountParentFolders(paths, *counts);
        });
    }

    LiveChange change;
    change.signalPathCount = intake.signalPathCount;
    change.changedPaths = collapsed;
    change.kept = kept;
    for (const auto& url : kept) {
        if (AppInstallWatcher::isApplicationPath(url.path())) change.appBundles.push_back(url);
        else if (!restored.contains(url.path())) change.candidates.push_back(url);
    }
    if (!change.candidates.empty()) {
        const auto& corpusKeys = corpusKeyIndex();
        for (const auto& url : change.candidates)
            if (!corpusKeys.contains(pathKey(url))) change.newURLs.push_back(url);
    }
    // A new folder's event names the folder alone (the collapse folds the files its walk
    // reported into it; a folder moved in comes with none): what it holds is walked for. A path
    // folded into a folder that is not walked after all (one outside the reach of a start's walk)
    // is not one a start would list either.
    {
        std::vector<URL> folders;
        auto& cache = tileCache();
        for (const auto& url : change.newURLs) {
            bool isFolder = false;  // from the record the intake just refreshed
            cache.readMeta(url, url.path(), [&](const RecentFile& file) { isFolder = file.isDirectory; });
            if (isFolder) folders.push_back(url);
        }
        walkArrivedFolders(folders);
    }

    // A save onto a listed name, a grouped folder's member among them (not a candidate of all
    // recents, but shown in its kind list and lifting its folder), is keyed again.
    const bool keyAgain = std::any_of(change.kept.begin(), change.kept.end(),
                                      [&](const URL& url) { return savedAgain.contains(url.path()); });
    if (change.appBundles.empty() && change.newURLs.empty() && !restoreFlag && !keyAgain) {
        std::vector<std::string> paths;
        for (const auto& url : kept) paths.push_back(url.path());
        services_.rememberFixed(paths);
        Log::perf().notice("live FS event (main): %sms for %ld path(s)", millis(started),
                           static_cast<long>(intake.signalPathCount));
        services_.beginBatch();
        services_.scheduleFlush();
        endModifiedPass();
        return;
    }

    // The merge filters the candidates and the list's head again. Whether they are still there is
    // asked on the key pass's thread with the keys: a stat on a slow or hung mount must not hold
    // the main thread (and with it the panel).
    if (!change.candidates.empty()) {
        const auto& listed = store().state().all;
        change.headAtStart.assign(listed.begin(), listed.begin() + static_cast<long>(splitIndex(listed, tileCache())));
        change.existenceChecked = change.candidates;
        change.existenceChecked.insert(change.existenceChecked.end(), change.appBundles.begin(), change.appBundles.end());
        change.existenceChecked.insert(change.existenceChecked.end(), change.headAtStart.begin(), change.headAtStart.end());
    }

    // Keys: only what changed is keyed again, with the folders holding it (a pack folder is
    // lifted to its newest member); every other listed item keeps the key it was listed with. An
    // edit storm that began or ended since the last pass changes every key: then the whole list
    // is keyed again, as it was listed.
    auto stores = sortKeyStores();
    // A changed member of a grouped folder lifts the folder, keyed with it here, as a batch would.
    stores.memberLifts = true;
    const bool storm = (stores.bursts ? *stores.bursts : BurstDetector::shared()).isEditStorm(platform::Date::now());
    std::vector<URL> keyList;
    if (storm != liveKeysInEditStorm_) {
        liveKeysInEditStorm_ = storm;
        change.keyedWhole = true;
        // Every list is keyed again and, without application bundles, merged whole on the key
        // pass's thread: a whole-list merge grows with the lists, which a burst has just filled.
        std::vector<std::vector<URL>> lists{store().state().all};
        for (const auto& [mode, filter] : positionalKinds) lists.push_back(store().items(mode));
        if (change.appBundles.empty()) {
            change.wholeBefore = std::make_shared<const std::vector<std::vector<URL>>>(std::move(lists));
            change.batchKeys = std::make_shared<const SortKey::KeyMap>(store().state().sourceKeys);
            change.wholeRules = rules;
        } else {
            for (const auto& list : lists) keyList.insert(keyList.end(), list.begin(), list.end());
        }
    } else {
        const SortKey::KeyMap none;
        std::unordered_set<std::string> folders;
        for (const auto& url : kept) {
            const std::string folder = lumbra::parentKey(pathKey(url));
            if (!folder.empty() && folders.insert(folder).second && listedKey(folder, none))
                keyList.push_back(URL::fileURLWithPath(folder, true));
        }
    }
    keyList.insert(keyList.end(), kept.begin(), kept.end());
    if (!change.keyedWhole && change.appBundles.empty() && !kept.empty()) {
        std::unordered_set<std::string> keptPaths;
        for (const auto& url : kept) keptPaths.insert(url.path());
        change.kindHeadsAtStart.resize(std::size(positionalKinds));
        for (size_t i = 0; i < std::size(positionalKinds); ++i) {
            if (judgesEachItemAlone(positionalKinds[i].second)) continue;
            auto& head = change.kindHeadsAtStart[i];
            for (const auto& url : store().items(positionalKinds[i].first))
                if (!keptPaths.contains(url.path())) head.push_back(url);
            head.resize(splitIndex(head, tileCache()));
        }
    }
    change.syncMs = millis(started);
    modifiedKeysInFlight = true;
    const std::int64_t generation = ++modifiedKeysGeneration;
    DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + modifiedKeysGateSeconds,
                                      [weak = weakSelf(), generation] {
                                          if (auto self = weak.lock()) self->releaseModifiedKeysGate(generation);
                                      });
    DispatchQueue::global(QoS::userInitiated)
        ->async([weak = weakSelf(), keyList = std::move(keyList), change = std::move(change), noise,
                 rules = std::move(rules), stores, filter = filterServices(), cache = services_.tileCache, exists = services_.fileExists]() mutable {
            for (const auto& url : change.existenceChecked) {
                const std::string path = url.path();
                if (!(exists ? exists(path) : onDisk(path))) change.missing.insert(path);
            }
            if (change.wholeBefore) {
                for (const auto& list : *change.wholeBefore) keyList.insert(keyList.end(), list.begin(), list.end());
                std::rotate(keyList.begin(), keyList.begin() + static_cast<std::ptrdiff_t>(change.kept.size()),
                            keyList.end());
            }
            auto keys = SortKey::compute(keyList, platform::Date::now(), noise, false, stores);
            if (change.wholeBefore) {
                // The item keys the merge finds: the pass's, then the batch's, as listedKey finds
                // them on the main thread once the pass that keyed every item dropped the others.
                MergeReads reads{&noise, filter, cache.get(), stores,
                                 [batchKeys = change.batchKeys](const std::string& key,
                                                                const SortKey::KeyMap& fresh) -> const SortKey* {
                                     if (auto it = fresh.find(key); it != fresh.end()) return &it->second;
                                     if (auto it = batchKeys->find(key); it != batchKeys->end()) return &it->second;
                                     return nullptr;
                                 }};
                change.wholeAfter = mergeWhole(reads, change, keys, *change.wholeBefore);
                change.wholeIndexes = indexWhole(reads, *change.wholeAfter, keys);
            }
            // The head of `all` as the merge will find it when nothing else changed the list
            // meanwhile (the changed paths gone, the candidates in front, what is gone left out),
            // filtered here: the filter is the costliest step of the merge.
            if (change.appBundles.empty() && !change.keyedWhole) change.kindHeads = filterKindHeads(change, *cache, rules);
            if (!change.candidates.empty() && change.appBundles.empty() && !change.keyedWhole) {
                const std::unordered_set<std::string> changed(change.changedPaths.begin(), change.changedPaths.end());
                FilteredHead head;
                head.input = change.candidates;
                for (const auto& url : change.headAtStart)
                    if (!changed.contains(url.path())) head.input.push_back(url);
                std::erase_if(head.input, [&](const URL& url) { return change.missing.contains(url.path()); });
                head.output = RecentsFilter::apply(head.input, headFilterOptions(), noise, filter);
                head.rules = std::move(rules);
                change.filteredHead = std::move(head);
            }
            DispatchQueue::main()->async([weak, keys = std::move(keys), change = std::move(change)]() mutable {
                if (auto self = weak.lock()) self->applyModifiedKeys(change, std::move(keys));
            });
        });
}

void RecentsWatcher2::applyModifiedKeys(LiveChange& change, SortKey::KeyMap keys) {
    const auto started = std::chrono::steady_clock::now();
    auto& listState = store();
    // The remembered keys belong to the list state's batch: a newer batch brought its own.
    if (liveKeysGeneration_ != listState.state().generation || change.keyedWhole) {
        liveKeys_.clear();
        liveKeysGeneration_ = listState.state().generation;
    }
    SortKey::KeyMap fresh = std::move(keys);
    // The lists merged whole on the key pass's thread are taken when the lists are still the ones
    // it merged, under the same rules: then they are what the merge below would make of them.
    bool mergedWhole = false;
    if (change.wholeAfter && change.wholeRules == RulesRevision::current(config(), groupOverrides())) {
        const auto& before = *change.wholeBefore;
        bool same = listState.state().all == before[0];
        for (size_t i = 0; same && i < std::size(positionalKinds); ++i)
            same = listState.items(positionalKinds[i].first) == before[i + 1];
        if (same) {
            auto& after = *change.wholeAfter;
            auto& indexes = change.wholeIndexes;
            listState.apply(RecentsStore::SetAll{std::move(after[0])});
            if (indexes[0]) listState.setIndex(FileFilterMode::allRecents, std::move(*indexes[0]));
            for (size_t i = 0; i < std::size(positionalKinds); ++i) {
                const auto mode = positionalKinds[i].first;
                listState.apply(RecentsStore::SetCategory{mode, std::move(after[i + 1])});
                if (indexes[i + 1]) listState.setIndex(mode, std::move(*indexes[i + 1]));
            }
            mergedWhole = true;
        }
    }
    // The changed paths leave the lists before they are merged back at their new places. A file
    // folded into its arriving folder by the collapse is not one of them: it stays listed (only the
    // folder was re-examined; noise the classifier dropped does leave).
    std::unordered_set<std::string> changedSet(change.changedPaths.begin(), change.changedPaths.end());
    std::unordered_set<std::string> keptSet;
    for (const auto& url : change.kept) keptSet.insert(url.path());
    // Application bundles go to the front of the corpus, out of key order, and a whole-list key
    // pass changed every key: those passes take the whole-list road, which orders every list again.
    const bool byPosition = change.appBundles.empty() && !change.keyedWhole;
    if (mergedWhole) {
        // Taken above, with the indexes made beside the merge.
    } else if (byPosition && ensureListIndex(FileFilterMode::allRecents, nullptr)) {
        mergeByPosition(FileFilterMode::allRecents, changedSet, change.candidates, fresh, &change.missing, nullptr,
                        change.filteredHead ? &*change.filteredHead : nullptr);
    } else {
        // Each list is written once.
        auto all = listState.state().all;
        std::erase_if(all, [&](const URL& url) { return changedSet.contains(url.path()); });
        if (!change.appBundles.empty()) {
            for (const auto& url : change.appBundles) RecentsFilter::newAppWhitelist().insert(url.path());
            // In front, each once (a bundle already listed moves to the front).
            std::vector<URL> front = change.appBundles;
            front.insert(front.end(), all.begin(), all.end());
            all = RecentsStore::dedupe(front);
            DispatchQueue::global(QoS::utility)->async([cache = services_.persistentCache] { cache->updateWhitelistedApps(); });
        }
        if (!change.candidates.empty()) mergeIntoCorpus(all, change.candidates, fresh, change.missing);
        listState.apply(RecentsStore::SetAll{std::move(all)});
    }
    // Every kept path leaves the kind lists; only those still there come back (an event that named
    // a path gone by the time it was keyed — a file whose folder was renamed meanwhile — lists
    // nothing, as All Recents leaves it out).
    const std::vector<URL> present = presentItems(change.kept, change.missing);
    for (size_t i = 0; i < std::size(positionalKinds) && !mergedWhole; ++i) {
        const auto& [mode, filter] = positionalKinds[i];
        if (byPosition && ensureListIndex(mode, filter)) {
            const bool filtered = i < change.kindHeads.size() && change.kindHeads[i];
            mergeByPosition(mode, keptSet, present, fresh, nullptr, filter, filtered ? &*change.kindHeads[i] : nullptr);
            continue;
        }
        auto list = listState.items(mode);
        std::erase_if(list, [&](const URL& url) { return keptSet.contains(url.path()); });
        mergeIntoKindList(list, present, fresh, filter);
        listState.apply(RecentsStore::SetCategory{mode, std::move(list)});
    }
    if (liveKeys_.empty()) liveKeys_ = std::move(fresh);
    else for (auto& [key, value] : fresh) liveKeys_.insert_or_assign(key, std::move(value));
    // A name gone by the time its change was keyed never stayed (an editor's temporary file whose
    // event came before the rename onto the saved name): it is not remembered, joins no corpus, and
    // the record its arrival left goes.
    std::vector<std::string> paths, gone;
    for (const auto& url : change.kept) {
        std::string path = url.path();
        (change.missing.contains(path) ? gone : paths).push_back(std::move(path));
    }
    services_.rememberFixed(paths);
    std::vector<URL> newURLs;
    for (const auto& url : change.newURLs)
        if (!change.missing.contains(url.path())) newURLs.push_back(url);
    if (!newURLs.empty()) scheduleCanonicalFresh(newURLs);
    if (!gone.empty()) forgetRemovedPaths(gone, false);
    Log::perf().notice("live FS event (main): %sms sync + %sms apply (keys off-main) for %ld path(s)", change.syncMs,
                       millis(started), static_cast<long>(change.signalPathCount));
    recentsRefresher.set(!recentsRefresher.get());
    services_.beginBatch();
    services_.scheduleFlush();
    modifiedKeysInFlight = false;
    replayPendingModifiedPaths();
}

void RecentsWatcher2::releaseModifiedKeysGate(std::int64_t generation) {
    if (!modifiedKeysInFlight || modifiedKeysGeneration != generation) return;
    Log::recents().error("off-main key pass exceeded 30s — releasing the gate");
    modifiedKeysInFlight = false;
    replayPendingModifiedPaths();
}

void RecentsWatcher2::replayPendingModifiedPaths() {
    // A pass ended (or gave up): a batch build that let the passes go first may start now.
    startWaitingBuild();
    if (backlogOverflowed_) {
        backlogOverflowed_ = false;
        Log::recents().notice("ModifiedAccumulated backlog overflowed — querying the watched folders again");
        if (isRefreshing()) pendingRequery_ = true;  // after the load that holds the slot
        else requeryInBackground();
    }
    if (pendingModifiedPaths.empty() || backlogReplayScheduled_) return;
    // Everything that waited goes into the next pass, together. Sent again as a signal it would
    // queue behind the signals that came since, each of which would start a pass of its own first
    // and send the backlog back to wait; here what arrives before the replay joins the backlog.
    // The replay runs on the next turn of the main queue, so that the end of one pass and the
    // start of the next are two short stays on the main thread, not one long one.
    backlogReplayScheduled_ = true;
    DispatchQueue::main()->async([weak = weakSelf()] {
        if (auto self = weak.lock()) self->runPendingModifiedPaths();
    });
}

void RecentsWatcher2::runPendingModifiedPaths() {
    backlogReplayScheduled_ = false;
    if (modifiedKeysInFlight) return;
    if (pendingModifiedPaths.empty()) return startWaitingBuild();
    // The pass takes the first passPathCap paths of the backlog, moved out of its front; repeats go,
    // the first kept, as the subscription removes them from a signal. The rest keeps its order
    // without the repeats of what the pass took, and waits for the passes after: a burst's backlog
    // of thousands is taken a pass at a time, and copying and hashing all of it again at each pass
    // cost the main thread more than the passes' own work.
    auto& pending = pendingModifiedPaths;
    std::vector<std::string> paths;
    paths.reserve(std::min(pending.size(), passPathCap));
    std::unordered_set<std::string_view> taken;  // views of `paths`, which never grows past its reserve
    taken.reserve(paths.capacity());
    size_t next = 0;
    for (; next < pending.size() && paths.size() < passPathCap; ++next) {
        if (taken.contains(pending[next])) continue;
        paths.push_back(std::move(pending[next]));
        taken.insert(paths.back());
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(next));
    std::erase_if(pending, [&](const std::string& path) { return taken.contains(path); });
    handleModifiedAccumulated(paths);
}

namespace {

// The head of a list that is filtered again with the changed items: everything newer than a day,
// or the first 150 when nothing is older.
size_t splitIndex(const std::vector<URL>& list, LBCollectionCache& cache) {
    const platform::Date cutoff = platform::Date(platform::Date::now().timeIntervalSinceReferenceDate() - 86400);
    for (size_t i = 0; i < list.size(); ++i) {
        // The held record is read in place: a copy of each record would cost more than its date.
        bool older = false;
        cache.readMeta(list[i], list[i].path(), [&](const RecentFile& file) {
            // The effective date is the appearance or the later edit: when both tell the same
            // side of the cut-off, the costlier test of the edit (its path rules) is not needed.
            const platform::Date appeared = file.appearanceDate();
            const auto edited = file.contentModificationDate ? file.contentModificationDate : file.fsContentChangeDate;
            if (appeared > cutoff) older = false;
            else if (!edited || *edited <= cutoff) older = true;
            else older = file.effectiveDate() <= cutoff;
        });
        if (older) return i;
    }
    return std::min<size_t>(150, list.size());
}

std::vector<URL> distinctJoin(std::vector<URL> head, const std::vector<URL>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    std::unordered_set<URL> seen;
    std::erase_if(head, [&](const URL& url) { return !seen.insert(url).second; });
    return head;
}

}  // namespace

const SortKey* RecentsWatcher2::listedKey(const std::string& key, const SortKey::KeyMap& fresh) const {
    if (auto it = fresh.find(key); it != fresh.end()) return &it->second;
    if (liveKeysGeneration_ == store().state().generation)
        if (auto it = liveKeys_.find(key); it != liveKeys_.end()) return &it->second;
    const auto& batchKeys = store().state().sourceKeys;
    if (auto it = batchKeys.find(key); it != batchKeys.end()) return &it->second;
    return nullptr;
}

const std::set<std::string, std::less<>>& RecentsWatcher2::corpusKeyIndex() {
    if (*corpusKeysStale_) {
        corpusKeys_.clear();
        allRecentsNotFiltred.read([&](const std::vector<URL>& corpus) {
            for (const auto& url : corpus) corpusKeys_.insert(pathKey(url));
        });
        *corpusKeysStale_ = false;
    }
    return corpusKeys_;
}

void RecentsWatcher2::warmCorpusKeys() {
    if (!*corpusKeysStale_ || corpusKeysWarming_ == *corpusPublishes_) return;
    const std::uint64_t publishes = *corpusPublishes_;
    corpusKeysWarming_ = publishes;
    DispatchQueue::global(QoS::utility)->async([weak = weakSelf(), corpus = allRecentsNotFiltred.get(), publishes]() mutable {
        // The list is copied and let go before the keys are made: while a copy of the corpus is
        // held, an edit of it on the main thread copies the whole list there.
        const auto items = corpus.takeCopy();
        auto keys = std::make_shared<std::set<std::string, std::less<>>>();
        for (const auto& url : items) keys->insert(pathKey(url));
        DispatchQueue::main()->async([weak, keys = std::move(keys), publishes]() mutable {
            auto self = weak.lock();
            if (self && *self->corpusPublishes_ == publishes && *self->corpusKeysStale_) {
                self->corpusKeys_.swap(*keys);
                *self->corpusKeysStale_ = false;
            }
            // The keys let go (the stale ones, or these unused) are freed on a worker: tens of
            // thousands of them take the main thread tens of milliseconds.
            DispatchQueue::global(QoS::utility)->async([keys = std::move(keys)]() mutable { keys.reset(); });
        });
    });
}

std::vector<URL> RecentsWatcher2::orderMerged(const MergeReads& reads, const std::vector<URL>& joined,
                                              const std::vector<URL>& newItems, SortKey::KeyMap& keys) {
    if (joined.size() < 2) return joined;
    completeKeys(reads, joined, keys);
    const std::unordered_set<URL> added(newItems.begin(), newItems.end());
    // (key, position in joined); every item has a key now.
    using Keyed = std::pair<const SortKey*, std::size_t>;
    std::vector<Keyed> listed, arrived;
    listed.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const SortKey* key = reads.listedKey(pathKey(joined[i]), keys);
        (added.contains(joined[i]) ? arrived : listed).emplace_back(key, i);
    }
    const auto newer = [](const Keyed& p, const Keyed& q) {
        if (*q.first < *p.first) return true;
        if (*p.first < *q.first) return false;
        return p.second < q.second;  // equal keys keep their places in joined, as a stable sort does
    };
    const bool listedInOrder = std::is_sorted(listed.begin(), listed.end(), newer);
    std::vector<Keyed> order;
    order.reserve(joined.size());
    if (listedInOrder) {
        std::sort(arrived.begin(), arrived.end(), newer);
        std::merge(arrived.begin(), arrived.end(), listed.begin(), listed.end(), std::back_inserter(order), newer);
    } else {
        order = std::move(listed);
        order.insert(order.end(), arrived.begin(), arrived.end());
        std::sort(order.begin(), order.end(), newer);
    }
    std::vector<URL> out;
    out.reserve(joined.size());
    for (const auto& p : order) out.push_back(joined[p.second]);
    return out;
}

RecentsWatcher2::MergeReads RecentsWatcher2::mainMergeReads(const NoiseConfig& noise) const {
    MergeReads reads{&noise, filterServices(), &tileCache(), sortKeyStores(), {}};
    reads.listedKey = [this](const std::string& key, const SortKey::KeyMap& fresh) { return listedKey(key, fresh); };
    return reads;
}

void RecentsWatcher2::completeKeys(const std::vector<URL>& list, SortKey::KeyMap& keys) const {
    const NoiseConfig noise = NoiseConfig::current(config());
    completeKeys(mainMergeReads(noise), list, keys);
}

void RecentsWatcher2::completeKeys(const MergeReads& reads, const std::vector<URL>& list, SortKey::KeyMap& keys) {
    std::vector<URL> missing;
    for (const auto& url : list)
        if (!reads.listedKey(pathKey(url), keys)) missing.push_back(url);
    if (missing.empty()) return;
    for (auto& [key, value] : SortKey::compute(missing, platform::Date::now(), *reads.noise, false, reads.stores))
        keys.emplace(key, value);
}

void RecentsWatcher2::mergeIntoCorpus(std::vector<URL>& list, const std::vector<URL>& newItems, SortKey::KeyMap& keys,
                                      const std::unordered_set<std::string>& missing) const {
    const NoiseConfig noise = NoiseConfig::current(config());
    mergeIntoCorpus(mainMergeReads(noise), list, newItems, keys, missing);
}

void RecentsWatcher2::mergeIntoKindList(std::vector<URL>& list, const std::vector<URL>& newItems, SortKey::KeyMap& keys,
                                        KindFilter kindFilter) const {
    const NoiseConfig noise = NoiseConfig::current(config());
    mergeIntoKindList(mainMergeReads(noise), list, newItems, keys, kindFilter);
}

void RecentsWatcher2::mergeIntoCorpus(const MergeReads& reads, std::vector<URL>& list, const std::vector<URL>& newItems,
                                      SortKey::KeyMap& keys, const std::unordered_set<std::string>& missing) {
    const size_t split = splitIndex(list, *reads.cache);
    std::vector<URL> head = newItems;
    head.insert(head.end(), list.begin(), list.begin() + split);
    // Existence was asked off the main thread; an item that joined the head since was checked
    // when it was listed.
    std::erase_if(head, [&](const URL& url) { return missing.contains(url.path()); });
    head = RecentsFilter::apply(head, headFilterOptions(), *reads.noise, reads.filter);
    const auto tail =
        RecentsFilter::apply(std::vector<URL>(list.begin() + split, list.end()), {}, *reads.noise, reads.filter);
    list = orderMerged(reads, distinctJoin(std::move(head), tail), newItems, keys);
}

void RecentsWatcher2::mergeIntoKindList(const MergeReads& reads, std::vector<URL>& list, const std::vector<URL>& newItems,
                                        SortKey::KeyMap& keys, KindFilter kindFilter) {
    auto& cache = *reads.cache;
    const size_t split = splitIndex(list, cache);
    std::vector<URL> head = newItems;
    head.insert(head.end(), list.begin(), list.begin() + split);
    list = orderMerged(
        reads,
        distinctJoin(kindFilter(head, cache), kindFilter(std::vector<URL>(list.begin() + split, list.end()), cache)),
        newItems, keys);
}

std::vector<std::vector<URL>> RecentsWatcher2::mergeWhole(const MergeReads& reads, const LiveChange& change,
                                                          SortKey::KeyMap& fresh, std::vector<std::vector<URL>> lists) {
    const std::unordered_set<std::string> changedSet(change.changedPaths.begin(), change.changedPaths.end());
    std::unordered_set<std::string> keptSet;
    for (const auto& url : change.kept) keptSet.insert(url.path());
    const std::vector<URL> present = presentItems(change.kept, change.missing);
    auto& all = lists[0];
    std::erase_if(all, [&](const URL& url) { return changedSet.contains(url.path()); });
    if (!change.candidates.empty()) mergeIntoCorpus(reads, all, change.candidates, fresh, change.missing);
    for (size_t i = 0; i < std::size(positionalKinds); ++i) {
        auto& list = lists[i + 1];
        std::erase_if(list, [&](const URL& url) { return keptSet.contains(url.path()); });
        mergeIntoKindList(reads, list, present, fresh, positionalKinds[i].second);
    }
    return lists;
}

std::vector<std::optional<RecentsStore::ListIndex>> RecentsWatcher2::indexWhole(const MergeReads& reads,
                                                                                 const std::vector<std::vector<URL>>& lists,
                                                                                 SortKey::KeyMap& fresh) {
    std::vector<std::optional<RecentsStore::ListIndex>> out;
    for (size_t i = 0; i < lists.size(); ++i) {
        const auto& list = lists[i];
        const KindFilter kindFilter = i == 0 ? nullptr : positionalKinds[i - 1].second;
        const auto refiltered = kindFilter ? kindFilter(list, *reads.cache)
                                           : RecentsFilter::apply(list, {}, *reads.noise, reads.filter);
        out.emplace_back();
        if (refiltered != list) continue;
        completeKeys(reads, list, fresh);
        std::vector<std::pair<std::string, SortKey>> keys;
        keys.reserve(list.size());
        for (const auto& url : list) {
            std::string key = pathKey(url);
            const SortKey* listed = reads.listedKey(key, fresh);
            if (!listed) break;
            keys.emplace_back(std::move(key), *listed);
        }
        if (keys.size() == list.size()) out.back() = RecentsStore::makeIndex(std::move(keys));
    }
    return out;
}

std::vector<std::optional<RecentsWatcher2::FilteredHead>> RecentsWatcher2::filterKindHeads(const LiveChange& change,
                                                                                        LBCollectionCache& cache,
                                                                                        const RulesRevision& rules) {
    std::vector<std::optional<FilteredHead>> out(std::size(positionalKinds));
    const std::vector<URL> present = presentItems(change.kept, change.missing);
    if (present.empty()) return out;
    for (size_t i = 0; i < std::size(positionalKinds); ++i) {
        const KindFilter filter = positionalKinds[i].second;
        if (judgesEachItemAlone(filter)) {
            out[i] = FilteredHead{present, filter(present, cache), rules};
            continue;
        }
        // The others filter the list's head with the items, as the pass found the head.
        if (i >= change.kindHeadsAtStart.size()) continue;
        std::vector<URL> input = present;
        input.insert(input.end(), change.kindHeadsAtStart[i].begin(), change.kindHeadsAtStart[i].end());
        auto output = filter(input, cache);
        out[i] = FilteredHead{std::move(input), std::move(output), rules};
    }
    return out;
}

bool RecentsWatcher2::ensureListIndex(FileFilterMode mode, KindFilter kindFilter) {
    auto& listState = store();
    if (listState.index(mode)) return true;
    const auto& list = listState.items(mode);
    // The tail of a list is never filtered again by the positional merge: it must be the filter's
    // result already (a batch's kind list may hold collapsed folders its kind filter drops).
    const auto refiltered = kindFilter ? kindFilter(list, tileCache())
                                       : RecentsFilter::apply(list, {}, NoiseConfig::current(config()), filterServices());
    if (refiltered != list) return false;
    SortKey::KeyMap computed;
    completeKeys(list, computed);
    std::vector<std::pair<std::string, SortKey>> keys;
    keys.reserve(list.size());
    for (const auto& url : list) {
        std::string key = pathKey(url);
        const SortKey* listed = listedKey(key, computed);
        if (!listed) return false;
        keys.emplace_back(std::move(key), *listed);
    }
    // The keys made here are the ones the items are listed under from now on.
    for (auto& [key, value] : computed) liveKeys_.insert_or_assign(key, std::move(value));
    return listState.setIndex(mode, std::move(keys));
}

void RecentsWatcher2::mergeByPosition(FileFilterMode mode, const std::unordered_set<std::string>& leaving,
                                      const std::vector<URL>& newItems, SortKey::KeyMap& fresh,
                                      const std::unordered_set<std::string>* missing, KindFilter kindFilter,
                                      const FilteredHead* filtered) {
    auto& listState = store();
    // First the changed items go, and the listed items the pass keyed again (the folders holding
    // the changed items) move to the places of their new keys.
    {
        const auto* index = listState.index(mode);
        const auto& list = listState.items(mode);
        RecentsStore::Splice splice{mode, {}, {}};
        std::unordered_set<std::string> removed;
        for (const auto& path : leaving) {
            std::string key = pathKey(path);
            const auto at = index->position(key);
            if (at && list[*at].path() == path && removed.insert(key).second) splice.removed.push_back(std::move(key));
        }
        for (const auto& [key, value] : fresh) {
            auto it = index->byPathKey.find(key);
            if (it == index->byPathKey.end() || it->second == value || removed.contains(key)) continue;
            const auto at = index->position(key);
            if (!at) continue;
            splice.removed.push_back(key);
            splice.inserted.emplace_back(list[*at], value);
        }
        if (!splice.removed.empty()) listState.apply(std::move(splice));
    }
    if (newItems.empty()) return;
    // Then the head, everything newer than a day, is filtered again with the new items, as the
    // whole-list merge does, and put back item by item. A kind filter that judges each item by
    // itself alone keeps every listed item it kept before: there only the new items are filtered,
    // and the head, however long, stays where it is.
    const auto& list = listState.items(mode);
    const size_t split = kindFilter && judgesEachItemAlone(kindFilter) ? 0 : splitIndex(list, tileCache());
    std::vector<URL> head = newItems;
    head.insert(head.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(split));
    if (kindFilter) {
        // A later pass that changed one of these items (its kind among them) names it again, and
        // its merge takes it out and puts it back as that pass's filter judges it.
        if (filtered && filtered->input == head && filtered->rules == RulesRevision::current(config(), groupOverrides()))
            head = filtered->output;
        else head = kindFilter(head, tileCache());
    } else {
        if (missing) std::erase_if(head, [&](const URL& url) { return missing->contains(url.path()); });
        // The filter's result depends on nothing but its input, the rules and the stores it reads,
        // so the one the key pass made of the same input is this one while the rules are the ones
        // it was made under. A rule changed meanwhile (an ignored folder or extension added, the
        // watch list, a group override) would keep what the new rules drop: then it is made again.
        if (filtered && filtered->input == head && filtered->rules == RulesRevision::current(config(), groupOverrides()))
            head = filtered->output;
        else head = RecentsFilter::apply(head, headFilterOptions(), NoiseConfig::current(config()), filterServices());
    }
    // The whole head leaving and the filter's result entering by key is what the merge does; a
    // listed item the result keeps, as the same URL under the key it is listed with, would come
    // back where it stands, so it stays and only the others move.
    std::unordered_set<std::string> inserted;
    std::vector<URL> unkeyed;
    std::vector<std::pair<URL, std::string>> kept;
    for (auto& url : head) {
        std::string key = pathKey(url);
        if (!inserted.insert(key).second) continue;  // each path once, the first kept
        if (!listedKey(key, fresh)) unkeyed.push_back(url);
        kept.emplace_back(std::move(url), std::move(key));
    }
    completeKeys(unkeyed, fresh);
    const auto* index = listState.index(mode);
    std::vector<char> stays(split, 0);
    RecentsStore::Splice splice{mode, {}, {}};
    for (auto& [url, key] : kept) {
        const SortKey* sortKey = listedKey(key, fresh);
        const auto at = index->position(key);
        if (at && *at < split && list[*at] == url && sortKey && index->keys[*at] == *sortKey) {
            stays[*at] = 1;
            continue;
        }
        // What the filter brought that the tail already lists (a pack's folder) is taken from there.
        if (at && *at >= split) splice.removed.push_back(key);
        splice.inserted.emplace_back(std::move(url), sortKey ? *sortKey : SortKey::fallbackKey(url));
    }
    for (size_t i = 0; i < split; ++i)
        if (!stays[i]) splice.removed.push_back(pathKey(list[i]));
    if (!splice.removed.empty() || !splice.inserted.empty()) listState.apply(std::move(splice));
}

void RecentsWatcher2::scheduleCanonicalFresh(const std::vector<URL>& urls) {
    pendingCanonicalFresh.insert(pendingCanonicalFresh.end(), urls.begin(), urls.end());
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    const double previous = lastCanonicalFreshAt;
    lastCanonicalFreshAt = now;
    if (canonicalCoalesceWork) canonicalCoalesceWork->cancel();
    const double delay = !tileCache().initialLoadComplete() || now - previous < 2.0 ? 1.2 : 0.0;
    canonicalCoalesceWork = platform::DispatchWorkItem::make([weak = weakSelf()] {
        if (auto self = weak.lock()) self->flushCanonicalFresh();
    });
    DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + delay, canonicalCoalesceWork);
}

void RecentsWatcher2::flushCanonicalFresh() {
    canonicalCoalesceWork.reset();
    if (pendingCanonicalFresh.empty()) return;
    std::vector<URL> pending;
    pending.swap(pendingCanonicalFresh);
    joinCorpusFront(pending);
}

// ---- Deletions

void RecentsWatcher2::handleDeleted(const std::vector<std::string>& paths) {
    // An item goes when its path or a folder above it was removed: one search among the outermost
    // removed paths per item, so that a folder removed with its thousands of files costs a pass
    // over each list, not a pass per removed path.
    const RemovedPaths deleted(paths);
    const auto matches = [&](const URL& url) {
        std::string own;
        return deleted.covers(pathText(url, own));
    };
    const bool listed = dropFromLists(matches);
    const bool inCorpus = allRecentsNotFiltred.read(
        [&](const std::vector<URL>& corpus) { return std::any_of(corpus.begin(), corpus.end(), matches); });
    if (listed || inCorpus) laterEdits_.push_back({corpusRevision_, paths, {}, {}});
    if (folderWalks_ > 0) noteWalkEdit({corpusRevision_, paths, {}, {}});
    if (inCorpus) {
        // The key set loses the keys of the items that left (unless a path with dot segments makes
        // another item share a key) instead of being built again at the next look-up.
        const bool keysCurrent = !*corpusKeysStale_;
        bool keysExact = true;
        std::vector<std::string> goneKeys;
        eraseFromCorpus([&](const URL& url) {
            if (!matches(url)) return false;
            std::string key = pathKey(url);
            keysExact = keysExact && key == url.path();
            goneKeys.push_back(std::move(key));
            return true;
        });
        if (keysCurrent && keysExact) {
            for (const auto& key : goneKeys) corpusKeys_.erase(key);
            *corpusKeysStale_ = false;
        }
    }
    for (const auto& path : paths)
        if (AppInstallWatcher::isApplicationPath(path)) RecentsFilter::newAppWhitelist().remove(path);
    // One copy of the paths serves the work handed to the pools.
    const auto shared = std::make_shared<const std::vector<std::string>>(paths);
    DispatchQueue::global(QoS::utility)->async([shared, cache = services_.persistentCache, counts = services_.folderCounts] {
        recountParentFolders(*shared, *counts);
        cache->remove(*shared);
    });
    // Each store is taken once for every removed path (a folder removed names each of its files).
    GroupBadgeCache::state().access([&](GroupBadgeCache::State& state) {
        for (const auto& path : paths) {
            const std::string key = pathKey(path);
            GroupBadgeCache::remove(state, key, lumbra::parentKey(key));
        }
    });
    packMemory().forget(paths);
    auto& overrides = groupOverrides();
    // One pass over the overrides, a look-up per folder above each.
    const bool overridesRemoved = overrides.state().access([&](GroupOverrideStore::Map& map) {
        return std::erase_if(map, [&](const auto& entry) { return deleted.covers(entry.first); }) > 0;
    });
    if (overridesRemoved) overrides.save();
    forgetRemovedPaths(shared, false);
    recentsRefresher.set(!recentsRefresher.get());
    services_.beginBatch();
    services_.scheduleFlush();
}

}  // namespace lumbra
