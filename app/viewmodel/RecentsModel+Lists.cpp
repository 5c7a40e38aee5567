// The recents model's list services beside the displayed list: drops and moves re-keyed at once,
// the thumbnail warm-up of the first items, the protected tile paths, and the first items of a kind.

#include "app/viewmodel/RecentsModel.h"

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/model/LBCollectionCache.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/ItemID.h"
#include "app/pipeline/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/sources/ExternalDrivesWatcher.h"

#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <unordered_set>

#include <sys/stat.h>

namespace lumbra {

namespace {

// Follows symbolic links, so a link to a directory counts as one. A path that cannot be examined,
// such as a missing one, gives false.
bool isDirectoryOnDisk(const platform::URL& url) {
    struct stat st {};
    return ::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The characters go through unsigned char because tolower is undefined for negative values. "ZIP"
// becomes "zip", the form compared with the archive table in topItems().
std::string loweredExtension(const platform::URL& url) {
    std::string ext = url.pathExtension();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The kinds in the order the warm-up visits them.
constexpr std::array<FileFilterMode, 7> visitingOrder = {FileFilterMode::allRecents, FileFilterMode::images,
                                                         FileFilterMode::video,      FileFilterMode::audio,
                                                         FileFilterMode::documents,  FileFilterMode::folders,
                                                         FileFilterMode::archives};

// Thumbnail priorities of the loader's queue.
constexpr int veryHighPriority = 8, highPriority = 4, lowPriority = -4;

}  // namespace

// ---- Drops and moves.

void RecentsModel::recordDroppedFiles(const platform::URL& destination,
                                      const std::vector<std::pair<platform::URL, platform::URL>>& pairs, bool copied) {
    // One time is taken for the whole drop, so the destination, the items and the seen marks all
    // carry the same date.
    const auto now = platform::Clock::current().now();
    auto& activity = this->activity();
    if (!drives().isVolumeRoot(destination)) {
        const std::string path = destination.path();
        const auto mode = groupOverrides().state().read(
            [&](const auto& map) { return GroupOverrideStore::mode(map, path); });
        // Recorded before the drop is applied at the end, since resetDates() then asks whether
        // this folder has activity.
        if (mode == GroupOverride::Mode::alwaysCollapse)
            activity.record(destination, FileActivityStore::ActivitySource::moved, now);
    }
    for (const auto& [source, target] : pairs) {
        activity.record(target, copied ? FileActivityStore::ActivitySource::dropped : FileActivityStore::ActivitySource::moved, now);
        // The target's type decides for both paths, as a moved folder is no longer expected at its
        // source.
        if (isDirectoryOnDisk(target)) {
            folderSeen().markSeen({target}, now);
            if (!copied) folderSeen().markSeen({source}, now);
        }
    }
    if (copied)
        refreshDropTarget(destination);
    else
        applyMovedDrop(pairs, destination);
}

void RecentsModel::resetDates(const platform::URL& folder) {
    auto& activity = this->activity();
    // A folder the user put things into keeps its date; any other is worked out again.
    if (activity.hasActivity(folder)) return;
    activity.remove(folder);
    auto& cache = *services_.tileCache;
    // Both cache changes are made under one hold of the lock, so no other holder of it can see the
    // date cleared with the old metadata still in place.
    std::lock_guard hold(cache.lock());
    cache.setCachedDate(folder.path(), std::nullopt);
    cache.invalidateMeta(folder);
}

// The dates are reset here as well because refreshDropTarget() returns early for a destination
// that is not displayed. The moved items are re-keyed first, so that a displayed destination ends
// up as the selection.
void RecentsModel::applyMovedDrop(const std::vector<std::pair<platform::URL, platform::URL>>& pairs,
                                  const platform::URL& destination) {
    resetDates(destination);
    selectionUpdate(pairs);
    refreshDropTarget(destination);
}

void RecentsModel::refreshDropTarget(const platform::URL& destination) {
    if (std::find(recentsDisplayed_.begin(), recentsDisplayed_.end(), destination) == recentsDisplayed_.end()) return;
    const ItemID id(destination);
    resetDates(destination);
    auto& gate = *services_.gate;
    // While the gate is locked, the selection and the scroll are left out and the target is parked
    // in the gate. There is room for one target, so a later drop replaces an earlier one.
    if (gate.isLocked()) {
        gate.pendingDropTargetURL = destination;
        gate.pendingDropTargetID = id;
        return;
    }
    auto& holder = *services_.selection;
    holder.selectedIDs.set({id});
    holder.setSelectionSticky({destination});
    scrollToItemSoon(destination);
}

// The block captures the signals service and not the model, so it does not depend on the model
// still existing. The false leaves the search text alone when MainViewModel forwards the action to
// the grid.
void RecentsModel::scrollToItemSoon(const platform::URL& url) {
    basalt::SignalsService* signals = services_.signals;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.05), [signals, url] {
        signals->send(LBSignal::Recents::Action{LBCAction::ScrollToItem(url), false});
    });
}

void RecentsModel::selectionUpdate(const std::vector<std::pair<platform::URL, platform::URL>>& pairs) {
    std::map<platform::URL, platform::URL> lookup;
    // If a source appears twice, the first pair wins: a to b followed by a to c looks up as b. The
    // watcher call at the end still receives the full list of pairs.
    for (const auto& [from, to] : pairs) lookup.try_emplace(from, to);

    auto& holder = *services_.selection;
    auto selection = holder.selection.get();
    if (!selection.empty()) {
        bool replaced = false;
        for (const auto& [from, to] : lookup)
            if (selection.erase(from)) {
                selection.insert(to);
                replaced = true;
            }
        if (replaced) {
            auto& gate = *services_.gate;
            if (gate.isLocked())
                gate.pendingSelectionUpdate = selection;
            else
                holder.setSelectionSticky(selection);
        }
    }

    // A search's answer loses the moved items as the list does (a kind change re-filters it); the
    // search runs again once the list state has them at their new places.
    if (std::any_of(searchAnswer_.begin(), searchAnswer_.end(), [&](const platform::URL& url) { return lookup.contains(url); })) {
        std::vector<platform::URL> answer;
        for (const auto& url : searchAnswer_)
            if (!lookup.contains(url)) answer.push_back(url);
        searchAnswer_ = SharedList<platform::URL>(std::move(answer));
    }

    // Moved items are taken out here and not put back under their new paths. Since this step can
    // only remove, comparing sizes is enough to detect a change: 5 displayed with 2 moved leaves 3
    // to publish, while equal sizes publish nothing.
    std::vector<platform::URL> kept;
    kept.reserve(recentsDisplayed_.size());
    for (const auto& url : recentsDisplayed_)
        if (!lookup.contains(url)) kept.push_back(url);
    if (kept.size() != recentsDisplayed_.size()) {
        setRecentsDisplayed(std::move(kept));
        Log::ui().notice("displayedReplaced(selectionUpdate): %ld items", static_cast<long>(recentsDisplayed_.size()));
        displayedReplaced().send(recentsDisplayed_);
    }
    // The watcher re-keys the moved items in the list state and its corpus.
    if (recentsWatcher) recentsWatcher->applySelectionUpdate(pairs);
}

// ---- The first items of a kind, the warm-up and the protected paths.

std::vector<platform::URL> RecentsModel::topItems(FileFilterMode mode, std::size_t limit) {
    std::vector<platform::URL> out;
    // Copies at most limit items, and fewer when the list is short: a limit of 32 over 10 items
    // gives 10.
    const auto take = [&](const std::vector<platform::URL>& list) {
        out.assign(list.begin(), list.begin() + static_cast<long>(std::min(limit, list.size())));
    };
    switch (mode) {
    case FileFilterMode::images:
    case FileFilterMode::documents:
    case FileFilterMode::video:
    case FileFilterMode::audio: take(store_->items(mode)); break;
    case FileFilterMode::allRecents: take(store_->state().all); break;
    case FileFilterMode::folders: {
        auto& cache = *services_.tileCache;
        for (const auto& url : store_->state().all) {
            if (out.size() >= limit) break;
            // The lock is taken for one item at a time, so a long walk through the list does not
            // shut out other users of the cache. When there are few folders, the walk reaches the
            // end of the list.
            std::lock_guard hold(cache.lock());
            if (cache.fileTypeInfo(url).isDirectory) out.push_back(url);
        }
        break;
    }
    case FileFilterMode::archives: {
        const auto& table = Config::archiveExtensions();
        for (const auto& url : store_->state().all) {
            if (out.size() >= limit) break;
            if (std::find(table.begin(), table.end(), loweredExtension(url)) != table.end()) out.push_back(url);
        }
        break;
    }
    }
    return out;
}

void RecentsModel::warmItems(const std::vector<platform::URL>& urls, int priority) {
    auto& cache = *services_.tileCache;
    for (const auto& url : urls) {
        cache.scheduleCleanup();
        LBCCacheItemPtr item;
        {
            // The lock covers only the lookup; the thumbnail load is requested after it is
            // released. Items without a model are skipped.
            std::lock_guard hold(cache.lock());
            item = cache.item(url);
        }
        if (item && item->model) item->model->loadThumbnail(priority);
    }
}

// Spreads the work over three steps so that the visible kind comes first: its first 32 items at
// once, the next 32 after 0.1 s, and the other kinds after 0.3 s. The kind is fixed at the call,
// but the later steps read the lists afresh and so pick up changes made in between.
void RecentsModel::warmThumbnails() {
    const FileFilterMode mode = fileFilterMode.get();
    warmItems(topItems(mode, 32), veryHighPriority);
    std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.1), [weak, mode] {
        auto self = weak.lock();
        if (!self) return;
        const auto top = self->topItems(mode, 64);
        // The size test keeps begin() + 32 inside the list. A list of 50 warms the last 18 here;
        // one of 20 has nothing left to warm.
        if (top.size() > 32) self->warmItems(std::vector<platform::URL>(top.begin() + 32, top.end()), highPriority);
    });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(0.3), [weak, mode] {
        auto self = weak.lock();
        if (!self) return;
        const auto top = self->topItems(mode, 64);
        // Items among the first 64 of the current kind are left out, and seen drops those that
        // several kinds share, so that no item is requested twice in this step. When the current
        // kind is one of the seven, at most 6 × 16 = 96 items remain.
        const std::unordered_set<platform::URL> current(top.begin(), top.end());
        std::unordered_set<platform::URL> seen;
        std::vector<platform::URL> others;
        for (auto kind : visitingOrder) {
            if (kind == mode) continue;
            for (const auto& url : self->topItems(kind, 16))
                if (!current.contains(url) && seen.insert(url).second) others.push_back(url);
        }
        self->warmItems(others, lowPriority);
    });
}

void RecentsModel::warmIdentities() {
    // Calls made while a pass is pending join it. The flag is cleared as soon as the delayed block
    // runs, so a call after that schedules a new pass over the newer list.
    if (identityWarmPending_) return;
    identityWarmPending_ = true;
    std::weak_ptr<RecentsModel> weak = LBBus::weakOwner(*this);
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(identityWarmDelay), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->identityWarmPending_ = false;
        std::vector<platform::URL> urls =
            self->applyTimeScope(self->store_->state().all, self->recentsTimeScope.get(), std::size_t(maxItems));
        // The kind lists made already; one not yet made for this list state is made (and its
        // identities read) at its first click, as it was.
        const auto& state = self->store_->state();
        for (const auto& [mode, list] : state.categories) {
            const auto fresh = state.freshGeneration.find(mode);
            // A kind's list counts only if it was made for the present list state: one marked with
            // generation 4 is skipped once the state is at 5.
            if (fresh == state.freshGeneration.end() || fresh->second != state.generation) continue;
            urls.insert(urls.end(), list.begin(), list.begin() + static_cast<long>(std::min(list.size(), std::size_t(maxItems))));
        }
        // Reading identities goes to the file system, so it is done off the main queue. The block
        // owns its list of URLs and does not use the model.
        platform::DispatchQueue::global(platform::QoS::utility)->async([urls = std::move(urls)] {
            auto& identities = ItemIDPathCache::shared();
            for (const auto& url : urls) {
                const std::string path = url.path();
                // Skips paths already known, including those that appear in both the full list and
                // a kind's list.
                if (identities.lookup(path)) continue;
                // Nothing at the path: left to the grid, which remembers the path itself then.
                if (auto identity = ItemID::resourceIdentifier(url)) identities.insert(path, ItemID(std::move(*identity), false));
            }
        });
    });
}

// The set merges items that belong to several kinds, so the result holds at most 7 × 32 = 224
// paths and usually fewer. The lists are read at the call, and the result does not follow later
// changes.
std::unordered_set<std::string> RecentsModel::protectedTilePaths() {
    std::unordered_set<std::string> paths;
    for (auto kind : visitingOrder)
        for (const auto& url : topItems(kind, 32)) paths.insert(url.path());
    return paths;
}

}  // namespace lumbra
