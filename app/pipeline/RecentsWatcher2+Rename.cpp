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
#include "app/pipeline/RecentsStore.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/model/BundlePathChecker.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"
#include "app/model/NoiseText.h"
#include "app/noise/PackMemoryStore.h"
#include "app/noise/RecentsFilter.h"
#include "app/sources/FileEvent.h"

#include "Divodizara/core/URLHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace lumbra {

using platform::URL;

namespace {

std::string parentPath(const std::string& path) {
    return URL::fileURLWithPath(path).deletingLastPathComponent().standardizedFileURL().path();
}

// Strictly inside `folder` (the "/" boundary counts).
bool beneath(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

bool within(const std::string& path, const std::string& folder) { return path == folder || beneath(path, folder); }

// The lists a rename rewrites besides `all`, with the filter of each kind (none for the folders).
constexpr std::pair<FileFilterMode, RecentsWatcher2::KindFilter> renamedKinds[] = {
    {FileFilterMode::audio, &RecentsFilter::filterAudio},
    {FileFilterMode::documents, &RecentsFilter::filterDocuments},
    {FileFilterMode::video, &RecentsFilter::filterVideo},
    {FileFilterMode::images, &RecentsFilter::filterImages},
    {FileFilterMode::folders, nullptr},
    {FileFilterMode::archives, &RecentsFilter::filterArchives},
};

// Where `all` lists an item (by its exact path): through the list's index when it has one, a
// look-up per item asked, else through a map of all its paths made at the first question.
class PlaceInAll {
public:
    PlaceInAll(const std::vector<URL>& all, const RecentsStore::ListIndex* index) : all_(all), index_(index) {}
    std::optional<size_t> operator()(const std::string& path) const {
        if (index_) {
            const auto at = index_->position(pathKey(path));
            if (at && *at < all_.size() && all_[*at].path() == path) return at;
            return std::nullopt;
        }
        if (!byPath_) {
            byPath_.emplace();
            for (size_t i = 0; i < all_.size(); ++i) byPath_->emplace(all_[i].path(), i);
        }
        auto it = byPath_->find(path);
        return it == byPath_->end() ? std::nullopt : std::optional<size_t>(it->second);
    }

private:
    const std::vector<URL>& all_;
    const RecentsStore::ListIndex* index_;
    mutable std::optional<std::unordered_map<std::string, size_t>> byPath_;
};

// The files of `all` (as renamed) that a rename gave another extension ("a.png" to "a.mp3"), in
// the order of `all`.
std::vector<URL> retypedFiles(const std::vector<URL>& all, const std::vector<std::pair<std::string, std::string>>& moves,
                              const PlaceInAll& placeInAll) {
    std::vector<std::pair<size_t, URL>> found;
    std::unordered_set<std::string> targets;
    for (const auto& [from, to] : moves)
        if (noise::lowerExtension(from) != noise::lowerExtension(to) && targets.insert(to).second)
            if (const auto at = placeInAll(to); at && !divodizara::isDirectory(all[*at])) found.emplace_back(*at, all[*at]);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<URL> retyped;
    for (auto& [at, url] : found) retyped.push_back(std::move(url));
    return retyped;
}

// A retyped file leaves the kind list of its old name and joins that of its new one, where `all`
// places it: before the first item that `all` lists after it. Whether the list changed.
bool moveBetweenKinds(std::vector<URL>& list, RecentsWatcher2::KindFilter filter, const std::vector<URL>& retyped,
                      const PlaceInAll& placeInAll, LBCollectionCache& cache) {
    bool changed = false;
    if (!filter) return false;
    for (const auto& url : retyped) {
        const bool ofKind = !filter({url}, cache).empty();
        const auto at = std::find(list.begin(), list.end(), url);
        if (at != list.end() && !ofKind) {
            list.erase(at);
            changed = true;
        } else if (at == list.end() && ofKind) {
            const size_t place = *placeInAll(url.path());
            const auto before = std::find_if(list.begin(), list.end(), [&](const URL& item) {
                const auto at = placeInAll(item.path());
                return at && *at > place;
            });
            list.insert(before, url);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

namespace {

// The renames of one change, looked up by old path: each path costs a look-up per folder above
// it, not one per rename.
class Reroute {
public:
    explicit Reroute(const std::vector<std::pair<std::string, std::string>>& moves) : moves_(moves) {
        for (size_t i = 0; i < moves.size(); ++i) byFrom_[moves[i].first].push_back(i);
    }
    // `path` after every rename that applies to it, the renames taken in their order (a later
    // rename applies to what an earlier one made); whether one did.
    bool follow(std::string& path) const {
        bool moved = false;
        for (size_t after = 0;;) {
            const auto [index, length] = next(path, after);
            if (index == moves_.size()) return moved;
            path = moves_[index].second + path.substr(length);
            moved = true;
            after = index + 1;
        }
    }

private:
    const std::vector<std::pair<std::string, std::string>>& moves_;
    std::unordered_map<std::string_view, std::vector<size_t>> byFrom_;
    // The first rename after `after` (the index plus one; 0 for none yet) that applies to `path`,
    // with the length of the matched old path.
    std::pair<size_t, size_t> next(std::string_view path, size_t after) const {
        std::pair<size_t, size_t> best{moves_.size(), 0};
        for (std::string_view at = path; !at.empty();) {
            if (auto it = byFrom_.find(at); it != byFrom_.end()) {
                auto found = std::lower_bound(it->second.begin(), it->second.end(), after);
                if (found != it->second.end() && *found < best.first) best = {*found, at.size()};
            }
            const auto slash = at.rfind('/');
            if (slash == std::string_view::npos || slash == 0) break;
            at = at.substr(0, slash);
        }
        return best;
    }
};

}  // namespace

// The list with every item at a renamed path or beneath it re-rooted, the renames taken in their
// order (a later rename applies to what an earlier one made); items at a `missing` path and
// repeats leave, the first of each kept.
std::vector<URL> RecentsWatcher2::rerooted(const std::vector<URL>& list,
                                           const std::vector<std::pair<std::string, std::string>>& moves,
                                           const std::unordered_set<std::string>& missing) {
    const Reroute reroute(moves);
    std::vector<URL> out;
    out.reserve(list.size());
    std::unordered_set<URL> seen;
    seen.reserve(list.size());
    for (const auto& url : list) {
        std::string path = url.path();
        const bool moved = reroute.follow(path);
        if (missing.contains(path)) continue;
        URL item = moved ? URL::fileURLWithPath(path, url.hasDirectoryPath()) : url;
        if (seen.insert(item).second) out.push_back(std::move(item));
    }
    return out;
}

std::vector<URL> RecentsWatcher2::replayedEdits(const std::vector<URL>& list, const std::vector<const LaterEdit*>& edits) {
    struct Step {
        const LaterEdit& edit;
        std::unordered_set<std::string_view> deleted;
        Reroute reroute;
        bool renames;
    };
    std::vector<Step> steps;
    steps.reserve(edits.size());
    // Every path an edit names (deleted, renamed from, found missing): an item with none of them at
    // or above its path goes through every edit unchanged.
    std::unordered_set<std::string_view> named, missing;
    bool deletesEverything = false, renames = false;
    for (const LaterEdit* edit : edits) {
        Step step{*edit, {}, Reroute(edit->moves), !edit->moves.empty() || !edit->missing.empty()};
        for (const auto& path : edit->deleted) {
            step.deleted.insert(path);
            named.insert(path);
            // "" deletes every absolute path (its prefix is "/"), which no folder walk reaches.
            deletesEverything = deletesEverything || path.empty();
        }
        for (const auto& [from, to] : edit->moves) named.insert(from);
        for (const auto& path : edit->missing) missing.insert(path);
        renames = renames || step.renames;
        steps.push_back(std::move(step));
    }
    if (deletesEverything) return {};
    std::vector<URL> out;
    out.reserve(list.size());
    std::unordered_set<URL> seen;
    if (renames) seen.reserve(list.size());
    for (const auto& url : list) {
        std::string path = url.path();
        bool moved = false, gone = false;
        if (atOrBelowAny(path, named)) {
            for (const auto& step : steps) {
                if (atOrBelowAny(path, step.deleted)) {
                    gone = true;
                    break;
                }
                if (!step.renames) continue;
                moved = step.reroute.follow(path) || moved;
                if (step.edit.missing.contains(path)) {
                    gone = true;
                    break;
                }
            }
        } else {
            gone = missing.contains(path);
        }
        if (gone) continue;
        URL item = moved ? URL::fileURLWithPath(path, url.hasDirectoryPath()) : url;
        if (renames && !seen.insert(item).second) continue;
        out.push_back(std::move(item));
    }
    return out;
}

void RecentsWatcher2::followMovesInCorpus(const std::vector<std::pair<std::string, std::string>>& moves, bool filesOnly) {
    // Renamed files have nothing beneath them: only the items at their old paths change. Those are
    // found by comparing values (no path copied per item) and re-rooted one by one as the whole
    // pass would, where the corpus is stored (no copy of it); the key set follows them. A folder
    // among the moves, a path the key set does not tell exactly, or a new path that meets another
    // item (the pass keeps the first of the two) takes the whole pass.
    constexpr size_t patchedMovesMax = 16;
    const auto patch = [&]() -> bool {
        if (!filesOnly || moves.size() > patchedMovesMax) return false;
        const auto& keys = corpusKeyIndex();
        const size_t corpusSize = allRecentsNotFiltred.read([](const std::vector<URL>& corpus) { return corpus.size(); });
        if (keys.size() != corpusSize) return false;  // repeats: the pass removes them
        std::vector<URL> olds;
        size_t present = 0;  // old paths in the corpus: each at one place, as it holds no repeats
        for (const auto& [from, to] : moves) {
            if (hasDotSegment(from) || hasDotSegment(to)) return false;
            if (!keys.contains(from)) continue;
            ++present;
            olds.push_back(URL::fileURLWithPath(from, false));
            olds.push_back(URL::fileURLWithPath(from, true));
        }
        // A corpus older than the disk may still hold items beneath a path that is a file now: the
        // keys beneath a path follow it in the ordered key set.
        for (const auto& [from, to] : moves) {
            const std::string below = from + "/";
            if (auto it = keys.lower_bound(below); it != keys.end() && it->starts_with(below)) return false;
        }
        std::vector<size_t> places;
        std::vector<URL> renamed;
        std::unordered_set<std::string> oldKeys, newKeys;
        const bool patchable = allRecentsNotFiltred.read([&](const std::vector<URL>& corpus) {
            for (size_t i = 0; i < corpus.size() && places.size() < present; ++i)
                if (std::find(olds.begin(), olds.end(), corpus[i]) != olds.end()) places.push_back(i);
            for (size_t i : places) {
                auto one = rerooted({corpus[i]}, moves, {});
                if (one.size() != 1) return false;
                oldKeys.insert(corpus[i].path());
                if (!newKeys.insert(one.front().path()).second) return false;
                renamed.push_back(std::move(one.front()));
            }
            return true;
        });
        if (!patchable) return false;
        for (const auto& key : newKeys)
            if (keys.contains(key) && !oldKeys.contains(key)) return false;
        patchCorpus([&](std::vector<URL>& corpus) {
            for (size_t n = 0; n < places.size(); ++n) corpus[places[n]] = std::move(renamed[n]);
        });
        for (const auto& key : oldKeys) corpusKeys_.erase(key);
        corpusKeys_.insert(newKeys.begin(), newKeys.end());
        *corpusKeysStale_ = false;
        return true;
    };
    if (!patch()) setCorpus(rerooted(allRecentsNotFiltred.get(), moves, {}));
}

bool RecentsWatcher2::renameListedFilesInPlace(const std::vector<std::pair<std::string, std::string>>& moves) {
    std::unordered_set<std::string> froms, tos;
    for (const auto& [from, to] : moves) {
        if (hasDotSegment(from) || hasDotSegment(to)) return false;
        if (!froms.insert(from).second || !tos.insert(to).second) return false;
    }
    for (const auto& to : tos)
        if (froms.contains(to)) return false;
    const auto beneathOld = [&](const std::string& path) {
        return std::any_of(froms.begin(), froms.end(), [&](const std::string& from) {
            return beneath(path, from);
        });
    };
    auto& listState = store();
    const auto& listed = listState.listedPaths();
    for (const auto& to : tos)
        if (listed.contains(to)) return false;
    if (std::any_of(listed.begin(), listed.end(), beneathOld)) return false;
    std::vector<std::pair<URL, URL>> pairs;
    std::vector<URL> targets;
    for (const auto& [from, to] : moves)
        for (const bool directory : {false, true}) {
            pairs.emplace_back(URL::fileURLWithPath(from, directory), URL::fileURLWithPath(to, directory));
            targets.push_back(pairs.back().second);
        }
    // The kind lists as the whole pass reads them (a stale one derived first).
    for (const auto& [mode, filter] : renamedKinds)
        for (const auto& url : listState.items(mode))
            if (std::find(targets.begin(), targets.end(), url) != targets.end() || beneathOld(url.path())) return false;
    listState.apply(RecentsStore::Rename{std::move(pairs)});
    // A renamed file of another kind now moves between the kind lists as in the whole pass; only
    // the lists it leaves or joins are written again.
    const PlaceInAll placeInAll(listState.state().all, listState.index(FileFilterMode::allRecents));
    const auto retyped = retypedFiles(listState.state().all, moves, placeInAll);
    if (!retyped.empty())
        for (const auto& [mode, filter] : renamedKinds) {
            auto list = listState.items(mode);
            if (moveBetweenKinds(list, filter, retyped, placeInAll, tileCache()))
                listState.apply(RecentsStore::SetCategory{mode, std::move(list)});
        }
    return true;
}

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
    if (services_.lightweightRenames) services_.lightweightRenames(payload);
}

void RecentsWatcher2::handleRenamed(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const auto started = std::chrono::steady_clock::now();
    // A folder walk running now found its items where they were: every rename applies to them.
    noteWalkEdit({corpusRevision_, {}, pairs, {}});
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

    // What is listed is looked up, not gathered: the store keeps the listed paths. The renames of
    // this call change that look-up as they go (a later pair sees an earlier pair's new name).
    auto& listState = store();
    const auto& listedNow = listState.listedPaths();
    std::unordered_set<std::string> gained, lost;
    const auto isListed = [&](const std::string& key) {
        return gained.contains(key) || (!lost.contains(key) && listedNow.contains(key));
    };
    // Whether anything listed lies beneath a folder: one walk over the listed paths, asked only
    // for folders (a file has nothing beneath it).
    const auto listsBelow = [&](const std::string& folderKey) {
        const std::string below = folderKey + "/";
        const auto under = [&](const std::string& key) { return key.starts_with(below); };
        return std::any_of(gained.begin(), gained.end(), under) ||
               std::any_of(listedNow.begin(), listedNow.end(),
                           [&](const std::string& key) { return under(key) && !lost.contains(key); });
    };

    // Whether the corpus holds an item beneath a folder: its keys are ordered, so those beneath a
    // path follow it.
    const auto corpusHoldsBelow = [&](const std::string& folderKey) {
        const std::string below = folderKey + "/";
        const auto& keys = corpusKeyIndex();
        const auto it = keys.lower_bound(below);
        return it != keys.end() && it->starts_with(below);
    };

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

    // The listed items that follow a rename: each pair whose old path (or something beneath it)
    // is listed. Only those are rewritten in the lists; every other item stays as it is.
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<URL> additions;
    std::vector<std::string> touched;
    std::vector<char> mayHoldItems;  // per pair: a folder now, or gone (what it was is unknown)
    std::vector<URL> renamedFolders;  // walked for what no event named under the new name
    // The pairs the corpus follows: those of `moves`, and folders with nothing listed beneath them
    // but items of the corpus (cut from the lists by a rule, or waiting for a batch).
    std::vector<std::pair<std::string, std::string>> corpusMoves;
    bool movesHoldItems = false;     // a moved pair that may have items beneath it
    // Per pair: an editor's atomic save (a temporary file renamed onto the document). The saved
    // document is dated by its own file dates, as a save in place is, not by the moment its
    // rename was handled: a rename read late, or in one read with later changes, would otherwise
    // rank the save above files made after it.
    std::vector<char> atomicSaves;
    auto& activity = this->activity();
    for (const auto& [from, to] : kept) {
        const URL oldURL = URL::fileURLWithPath(from), newURL = URL::fileURLWithPath(to);
        const bool oldExists = divodizara::exists(oldURL), newExists = divodizara::exists(newURL);
        const bool newIsDirectory = newExists && divodizara::isDirectory(newURL);
        mayHoldItems.push_back(newIsDirectory || !newExists);
        if ((oldExists || !newExists) && to.find("/tmp/") == std::string::npos && to.find("/temp/") == std::string::npos)
            Log::recents().notice("rename discrepancy (atomic-write churn): oldExists=%{bool}d, newExists=%{bool}d",
                                  oldExists, newExists);
        // A renamed folder that is not listed itself still carries listed items beneath it: they
        // follow it too, or they would stay listed under paths that no longer exist. (What is a
        // file now was a file before the rename, and has nothing beneath it.)
        const std::string oldKey = pathKey(oldURL), newKey = pathKey(newURL);
        const bool inCorpus = isListed(oldKey) || (mayHoldItems.back() && listsBelow(oldKey));
        atomicSaves.push_back(!inCorpus && !newIsDirectory && isAtomicSave(from, to));
        // The user's history of the item, and of everything beneath a folder, follows it whether
        // or not it is listed: left at the old paths it would be forgotten as gone.
        if (inCorpus || newIsDirectory) activity.move(oldURL, newURL);
        if (inCorpus || (mayHoldItems.back() && corpusHoldsBelow(oldKey))) corpusMoves.emplace_back(from, to);
        if (inCorpus) {
            tileCache().rename(from, to);
            moves.emplace_back(from, to);
            movesHoldItems = movesHoldItems || mayHoldItems.back();
            gained.erase(oldKey);
            lost.insert(oldKey);
            lost.erase(newKey);
            gained.insert(newKey);
        } else if (isAtomicSave(from, to) || !isListed(newKey)) {
            // An atomic save (a temporary file renamed onto the final name, by one rule for every
            // editor's naming) re-enters the list although the final name is listed; any other
            // unlisted arrival enters once.
            if (auto admitted = admitRenameTarget(to, noise, filterServices())) {
                additions.push_back(URL::fileURLWithPath(*admitted));
                lost.erase(newKey);
                gained.insert(newKey);
            }
        }
        // A renamed folder may hold what no event names under its new name: the events of files
        // made in it just before the rename name the old path, which is gone by the time they are
        // handled; and a folder whose items the lists never held (renamed in before its own
        // arrival was handled, or out of a folder the lists did not follow) holds what no event
        // names at all. It is walked as an arriving folder is; what the corpus has is not added
        // twice.
        if (newIsDirectory) renamedFolders.push_back(newURL);
        touched.push_back(from);
        touched.push_back(to);
        packMemory().rename(from, to);
        if (newIsDirectory) {
            folderGrouping().renameGroupedFolder(oldURL, newURL);
            groupOverrides().rename(from, to);
        }
    }

    // Selected items beneath a renamed folder follow it as the lists do; gathered before the lists
    // change, from the items listed before the renames.
    std::vector<std::pair<URL, URL>> selectionPairs;
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& [from, to] = kept[i];
        selectionPairs.emplace_back(URL::fileURLWithPath(from), URL::fileURLWithPath(to));
        if (!mayHoldItems[i]) continue;
        const std::string below = from + "/";
        for (const auto& url : listState.state().all)
            if (const std::string path = url.path(); path.starts_with(below))
                selectionPairs.emplace_back(url, URL::fileURLWithPath(to + path.substr(from.size()), url.hasDirectoryPath()));
    }

    std::unordered_set<std::string> missing;
    for (const auto& [from, to] : kept)
        if (!divodizara::exists(URL::fileURLWithPath(to))) missing.insert(to);
    // A list is written only when a rename or a vanished target changes it. The kind lists are
    // rewritten with `all`: a kind list is a part of the listed items.
    bool allChanged = false, renamedInPlace = false;
    const bool rewrite = !moves.empty() || std::any_of(missing.begin(), missing.end(), [&](const std::string& path) {
        return listedNow.contains(path);
    });
    if (rewrite && !movesHoldItems && missing.empty()) renamedInPlace = renameListedFilesInPlace(moves);
    if (rewrite && !renamedInPlace) {
        auto all = rerooted(listState.state().all, moves, missing);
        // A file renamed to another extension changes kind. (What lies beneath a renamed folder
        // keeps its names, and with them its kind.)
        const PlaceInAll placeInAll(all, nullptr);
        const auto retyped = retypedFiles(all, moves, placeInAll);
        std::vector<std::vector<URL>> kindLists;
        for (const auto& [mode, filter] : renamedKinds) {
            auto list = rerooted(listState.items(mode), moves, missing);
            moveBetweenKinds(list, filter, retyped, placeInAll, tileCache());
            kindLists.push_back(std::move(list));
        }
        listState.apply(RecentsStore::SetAll{std::move(all)});
        for (size_t i = 0; i < std::size(renamedKinds); ++i)
            listState.apply(RecentsStore::SetCategory{renamedKinds[i].first, std::move(kindLists[i])});
    }
    allChanged = rewrite;
    if (rewrite || !corpusMoves.empty()) laterEdits_.push_back({corpusRevision_, {}, corpusMoves, missing});
    if (!corpusMoves.empty()) {
        followMovesInCorpus(corpusMoves, !movesHoldItems && corpusMoves.size() == moves.size());
        // Saves waiting to join the corpus follow too, or they would bring the old paths back.
        if (!pendingCanonicalFresh.empty()) pendingCanonicalFresh = rerooted(pendingCanonicalFresh, corpusMoves, {});
    }

    services_.followSelection(makeRenamePairsLookup(selectionPairs));
    platform::DispatchQueue::global(platform::QoS::utility)->async([touched, counts = services_.folderCounts] {
        recountParentFolders(touched, *counts);
    });

    // Each new arrival goes in front, the last one first, as each was put in front in turn. An
    // atomic save onto a listed name is a change of that item, as a save in place is: it is keyed
    // again and placed like one, below.
    std::vector<URL> front, savedOntoListed;
    {
        std::unordered_set<URL> added;
        const auto& listed = listState.listedPaths();
        for (const auto& url : additions) {
            if (!added.insert(url).second) continue;
            tileCache().refreshMeta(url);
            const RecentFile file(url);
            activity.record(url, FileActivityStore::ActivitySource::created,
                            file.addedToDirectoryDate ? file.addedToDirectoryDate : file.creationDate);
            // A grouped folder's member is in the corpus but not in all: saved again, it is keyed
            // again as a listed item is (its kind lists show it, its folder is lifted by it).
            if (!listed.contains(url.path()) && !corpusKeyIndex().contains(pathKey(url))) front.insert(front.begin(), url);
            else savedOntoListed.push_back(url);
        }
    }
    // Read before the arrivals are handed to the list state.
    const bool arrived = !front.empty();
    if (arrived) {
        const auto& current = listState.state().all;
        front.insert(front.end(), current.begin(), current.end());
        listState.apply(RecentsStore::SetAll{std::move(front)});
        allChanged = true;
    }
    // Pack rules and the stale-folder tidy look at the whole list: they run when it changed.
    // An atomic save onto a listed name changes no list here. Files renamed where they stand change
    // no folder's members, dates or listed folders (their pack memory and tile records followed
    // them above), so both would give that list back as it was: they run when items came or went.
    if (allChanged && !(renamedInPlace && !arrived))
        if (const auto& current = listState.state().all; !current.empty())
            listState.apply(RecentsStore::SetAll{
                AllRecentsCleaner::clean(GroupingDecider::applyPackRules(current, packRuleProviders()), tileCache())});
    if (moves.empty() && arrived) {
        // The same corpus again, for the batch that orders the arrivals: its key set stays as it is.
        const bool keysCurrent = !*corpusKeysStale_;
        patchCorpus([](std::vector<URL>&) {});
        *corpusKeysStale_ = !keysCurrent;
    }

    std::vector<std::string> admittedPaths;
    for (const auto& [from, to] : kept)
        if (auto admitted = admitRenameTarget(to, noise, filterServices())) admittedPaths.push_back(*admitted);
    services_.rememberFixed(admittedPaths);

    for (Kind kind : {Kind::folderOrMove, Kind::inPlace})
        for (size_t i = 0; i < kept.size(); ++i)
            if (classes[i] == kind && !atomicSaves[i])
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
    {
        // What is a file now was a file before the rename: the tile cache need not look beneath
        // its old path (a walk over every held path, under the lock the main thread reads through).
        std::vector<std::string> oldPaths;
        std::unordered_set<std::string> files;
        for (size_t i = 0; i < kept.size(); ++i) {
            oldPaths.push_back(kept[i].first);
            if (!mayHoldItems[i]) files.insert(kept[i].first);
        }
        forgetRemovedPaths(oldPaths, true, std::move(files));
    }

    recentsRefresher.set(!recentsRefresher.get());
    services_.beginBatch();
    services_.scheduleFlush();
    publishLightweightRenames(kept);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    Log::perf().notice("live FS event (main): %sms for %ld rename(s)", ms, static_cast<long>(kept.size()));
    walkArrivedFolders(renamedFolders);
    if (!savedOntoListed.empty()) keySavesAgain(savedOntoListed);
}

void RecentsWatcher2::keySavesAgain(const std::vector<URL>& saved) {
    // The path a save in place takes, with the item's key made again although its record (already
    // refreshed with the save's activity above) reads as unchanged: the key pass and the merge by
    // position move that one item, where the whole corpus pass would filter and sort every item
    // after its debounce.
    std::vector<std::string> paths;
    for (const auto& url : saved) {
        paths.push_back(url.path());
        savedOntoListed_.insert(paths.back());
    }
    handleModifiedAccumulated(paths);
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
