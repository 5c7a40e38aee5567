// Renames and moves inside the watched folders: the path-keyed state follows the new path, atomic
// saves re-enter the list, the selection follows, and the grid is told which tiles were renamed.

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Log.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/ItemID.h"
#include "app/model/PathKey.h"
#include "app/model/RecentFile.h"
#include "app/model/RecentsStore.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/noise/BundlePathChecker.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"
#include "app/noise/NoiseText.h"
#include "app/noise/PackMemoryStore.h"
#include "app/noise/RecentsFilter.h"
#include "app/viewmodel/RecentsModel.h"

#include "Divodizara/core/URLHelpers.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace lumbra {

using platform::URL;

namespace {

bool isTemporaryName(std::string_view name) {
    return name.find(".tmp") != std::string_view::npos || name.starts_with('~') || name.ends_with(".swp") ||
           name.ends_with(".swx");
}

std::string parentPath(const std::string& path) {
    return URL::fileURLWithPath(path).deletingLastPathComponent().standardizedFileURL().path();
}

bool within(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

// Every URL at `from` or beneath it re-rooted at `to`.
void reroot(std::vector<URL>& list, const std::string& from, const std::string& to) {
    const std::string prefix = from + "/";
    for (auto& url : list) {
        const std::string path = url.path();
        if (path == from) url = URL::fileURLWithPath(to, url.hasDirectoryPath());
        else if (path.starts_with(prefix))
            url = URL::fileURLWithPath(to + path.substr(from.size()), url.hasDirectoryPath());
    }
}

std::vector<URL> distinctExcept(const std::vector<URL>& list, const std::unordered_set<std::string>& missing) {
    std::vector<URL> out;
    std::unordered_set<URL> seen;
    for (const auto& url : list)
        if (!missing.contains(url.path()) && seen.insert(url).second) out.push_back(url);
    return out;
}

}  // namespace

std::optional<std::string> RecentsWatcher2::admitRenameTarget(const std::string& path, const NoiseConfig& config,
                                                             const RecentsFilter::Services& filter) {
    const std::string_view name = noise::lastComponent(path);
    if (name.starts_with('.') && !(name.size() > 8 && name.ends_with(".icloud"))) return std::nullopt;
    const std::string target = BundlePathChecker::enclosingPackage(path).value_or(path);
    const std::string ext = noise::lowercased(URL::fileURLWithPath(target).pathExtension());
    if (!ext.empty() && config.ignoredExtensions.contains(ext)) return std::nullopt;
    if (RecentsFilter::derivedExportBasePaths({URL::fileURLWithPath(target)}, config, filter).empty()) return std::nullopt;
    return target;
}

std::map<URL, URL> RecentsWatcher2::makeRenamePairsLookup(const std::vector<std::pair<URL, URL>>& pairs) {
    std::map<URL, URL> lookup;
    for (const auto& [from, to] : pairs) lookup.emplace(from, to);  // the first pair of an old URL wins
    return lookup;
}

void RecentsWatcher2::publishLightweightRenames(const std::vector<std::pair<std::string, std::string>>& pairs) {
    LightweightRenamePayload payload;
    for (const auto& [from, to] : pairs) {
        const URL newURL = URL::fileURLWithPath(to);
        if (auto id = ItemID::resourceIdentifier(newURL)) payload.renamedIDs.emplace_back(*id, false);
        payload.mapping.push_back({URL::fileURLWithPath(from), newURL});
    }
    RecentsModel::lightweightRenames().send(payload);
}

void RecentsWatcher2::handleRenamed(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const NoiseConfig noise = NoiseConfig::current(config());
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& pair : pairs) {
        const std::string subject = BundlePathChecker::enclosingPackage(pair.second).value_or(pair.second);
        const auto cls = noiseVerdict(subject, noise, *services_.verdicts).cls;
        if (cls == NoiseClass::clean || cls == NoiseClass::suspicious) kept.push_back(pair);
    }
    if (kept.empty()) return;
    {
        std::vector<URL> olds;
        for (const auto& [from, to] : kept) olds.push_back(URL::fileURLWithPath(from));
        services_.markInFlightMove(olds, 5.0);
    }
    std::map<std::string, std::string> folderRenames;
    for (const auto& [from, to] : kept)
        if (parentPath(from) == parentPath(to) && divodizara::isDirectory(URL::fileURLWithPath(to)))
            folderRenames[from] = to;

    auto& listState = store();
    std::vector<URL> all = listState.state().all;
    const std::vector<URL> allBefore = all;
    constexpr FileFilterMode kinds[] = {FileFilterMode::audio, FileFilterMode::documents, FileFilterMode::video,
                                        FileFilterMode::images, FileFilterMode::folders};
    std::vector<std::vector<URL>> kindLists;
    for (auto mode : kinds) kindLists.push_back(listState.items(mode));
    std::vector<URL> corpus = allRecentsNotFiltred.get();
    std::unordered_set<std::string> corpusKeys;
    for (const auto& url : all) corpusKeys.insert(pathKey(url));

    enum class Kind { folderOrMove, inPlace, insideRenamedFolder };
    std::vector<Kind> classes;
    for (const auto& [from, to] : kept) {
        const std::string oldParent = parentPath(from), newParent = parentPath(to);
        if (oldParent == newParent) {
            classes.push_back(folderRenames.contains(from) ? Kind::folderOrMove : Kind::inPlace);
            continue;
        }
        const bool inside = std::any_of(folderRenames.begin(), folderRenames.end(), [&](const auto& rename) {
            return within(oldParent, rename.first) && within(newParent, rename.second);
        });
        classes.push_back(inside ? Kind::insideRenamedFolder : Kind::folderOrMove);
    }

    std::vector<URL> additions;
    std::vector<std::string> touched;
    auto& activity = this->activity();
    for (const auto& [from, to] : kept) {
        const URL oldURL = URL::fileURLWithPath(from), newURL = URL::fileURLWithPath(to);
        const bool oldExists = divodizara::exists(oldURL), newExists = divodizara::exists(newURL);
        if ((oldExists || !newExists) && to.find("/tmp/") == std::string::npos && to.find("/temp/") == std::string::npos)
            Log::recents().notice("rename discrepancy (atomic-write churn): oldExists=%{bool}d, newExists=%{bool}d",
                                  oldExists, newExists);
        // A renamed folder that is not listed itself still carries listed items beneath it: they
        // follow it too, or they would stay listed under paths that no longer exist.
        const std::string oldKey = pathKey(oldURL), below = oldKey + "/";
        const bool inCorpus = corpusKeys.contains(oldKey) ||
                              std::any_of(corpusKeys.begin(), corpusKeys.end(),
                                          [&](const std::string& key) { return key.starts_with(below); });
        const bool sameFolder = oldURL.deletingLastPathComponent().path() == newURL.deletingLastPathComponent().path();
        if (inCorpus) {
            tileCache().rename(from, to);
            activity.move(oldURL, newURL);
            reroot(all, from, to);
            for (auto& list : kindLists) reroot(list, from, to);
            reroot(corpus, from, to);
            corpusKeys.erase(pathKey(oldURL));
            corpusKeys.insert(pathKey(newURL));
        } else if ((isTemporaryName(noise::lastComponent(from)) && sameFolder) || !corpusKeys.contains(pathKey(newURL))) {
            // An atomic save (a temporary file renamed onto the final name) re-enters the list
            // although the final name is listed; any other unlisted arrival enters once.
            if (auto admitted = admitRenameTarget(to, noise, filterServices())) {
                additions.push_back(URL::fileURLWithPath(*admitted));
                corpusKeys.insert(pathKey(newURL));
            }
        }
        touched.push_back(from);
        touched.push_back(to);
        packMemory().rename(from, to);
        if (divodizara::isDirectory(newURL)) {
            folderGrouping().renameGroupedFolder(oldURL, newURL);
            groupOverrides().rename(from, to);
        }
    }

    std::unordered_set<std::string> missing;
    for (const auto& [from, to] : kept)
        if (!divodizara::exists(URL::fileURLWithPath(to))) missing.insert(to);
    listState.apply(RecentsStore::SetAll{distinctExcept(all, missing)});
    for (size_t i = 0; i < std::size(kinds); ++i)
        listState.apply(RecentsStore::SetCategory{kinds[i], distinctExcept(kindLists[i], missing)});
    setCorpus(distinctExcept(corpus, {}));

    {
        std::vector<std::pair<URL, URL>> urlPairs;
        for (const auto& [from, to] : kept) {
            urlPairs.emplace_back(URL::fileURLWithPath(from), URL::fileURLWithPath(to));
            // Selected items beneath a renamed folder follow it as the lists did.
            const std::string below = from + "/";
            for (const auto& url : allBefore)
                if (const std::string path = url.path(); path.starts_with(below))
                    urlPairs.emplace_back(url, URL::fileURLWithPath(to + path.substr(from.size()), url.hasDirectoryPath()));
        }
        const auto lookup = makeRenamePairsLookup(urlPairs);
        services_.followSelection(lookup);
    }
    platform::DispatchQueue::global(platform::QoS::utility)->async([touched, counts = services_.folderCounts] {
        recountParentFolders(touched, *counts);
    });

    std::unordered_set<URL> added;
    for (const auto& url : additions) {
        if (!added.insert(url).second) continue;
        tileCache().refreshMeta(url);
        const RecentFile file(url);
        activity.record(url, FileActivityStore::ActivitySource::created,
                        file.addedToDirectoryDate ? file.addedToDirectoryDate : file.creationDate);
        auto current = listState.state().all;
        if (std::find(current.begin(), current.end(), url) == current.end()) {
            current.insert(current.begin(), url);
            listState.apply(RecentsStore::SetAll{current});
        }
    }
    if (auto current = listState.state().all; !current.empty())
        listState.apply(RecentsStore::SetAll{
            AllRecentsCleaner::clean(GroupingDecider::applyPackRules(current, packRuleProviders()), tileCache())});

    std::vector<std::string> admittedPaths;
    for (const auto& [from, to] : kept)
        if (auto admitted = admitRenameTarget(to, noise, filterServices())) admittedPaths.push_back(*admitted);
    services_.rememberFixed(admittedPaths);

    for (Kind kind : {Kind::folderOrMove, Kind::inPlace})
        for (size_t i = 0; i < kept.size(); ++i)
            if (classes[i] == kind)
                activity.record(URL::fileURLWithPath(kept[i].second), kind == Kind::folderOrMove
                                                                          ? FileActivityStore::ActivitySource::moved
                                                                          : FileActivityStore::ActivitySource::renamed);
    // A moved item is new to the folder it arrived in: it counts towards that folder's badge.
    const platform::Date now = platform::Date::now();
    for (size_t i = 0; i < kept.size(); ++i)
        if (classes[i] == Kind::folderOrMove) noteNewItemInBadges(pathKey(kept[i].second), now, now, false);
    for (Kind kind : {Kind::folderOrMove, Kind::inPlace})
        for (size_t i = 0; i < kept.size(); ++i)
            if (classes[i] == kind) services_.renameFixed(kept[i].first, kept[i].second);

    recentsRefresher.set(!recentsRefresher.get());
    services_.beginBatch();
    services_.scheduleFlush();
    publishLightweightRenames(kept);
}

// ---- Moves made by the application

void RecentsWatcher2::applySelectionUpdate(const std::vector<std::pair<URL, URL>>& pairs) {
    std::unordered_set<URL> oldSet, gone;
    std::vector<URL> newURLs;
    for (const auto& [from, to] : pairs) {
        oldSet.insert(from);
        gone.insert(from);
        gone.insert(to);
        newURLs.push_back(to);
    }

    for (const auto& [from, to] : pairs) {
        const std::string oldPath = from.path(), newPath = to.path();
        groupOverrides().rename(oldPath, newPath);  // equal paths: untouched
        packMemory().rename(oldPath, newPath);
        if (divodizara::isDirectory(to)) folderGrouping().renameGroupedFolder(from, to);
    }

    const platform::Date now = platform::Date::now();
    std::vector<URL> newFiles;
    std::unordered_map<std::string, int> parentCounts;
    for (const auto& url : newURLs)
        if (!divodizara::isDirectory(url)) {
            newFiles.push_back(url);
            ++parentCounts[lumbra::parentKey(pathKey(url))];
        }
    for (const auto& file : newFiles) notePackArrival(file, parentCounts[lumbra::parentKey(pathKey(file))] >= 6, now);

    auto& listState = store();
    auto all = listState.state().all;
    std::erase_if(all, [&](const URL& url) { return gone.contains(url); });
    listState.apply(RecentsStore::SetAll{RecentsStore::dedupe(all)});
    // The archives list is not one of them: it is derived again with the next batch.
    for (auto mode : {FileFilterMode::audio, FileFilterMode::images, FileFilterMode::video, FileFilterMode::documents,
                      FileFilterMode::folders}) {
        auto list = listState.items(mode);
        std::erase_if(list, [&](const URL& url) { return oldSet.contains(url); });
        listState.apply(RecentsStore::SetCategory{mode, list});
    }
    all = newURLs;
    const auto& rest = listState.state().all;
    all.insert(all.end(), rest.begin(), rest.end());
    listState.apply(RecentsStore::SetAll{RecentsStore::dedupe(all)});

    auto corpus = newURLs;
    for (const auto& url : allRecentsNotFiltred.get())
        if (!gone.contains(url)) corpus.push_back(url);
    setCorpus(std::move(corpus));

    services_.beginBatch();
    services_.scheduleFlush();
}

}  // namespace lumbra
