/*
 * Edits the ignore lists and the watch list, sets a folder's grouping mode and moves the selection
 * off an item about to leave the grid. Each list edit follows one path: decode the JSON text held
 * in Config, change the list in memory, write it back, then send the signal naming what was added
 * or removed. dispatchIgnore wraps the three ignore edits, doing the refresh indication and
 * selection at once and queueing the edit itself. Grouping changes go through the override store
 * and FolderGroupingManager instead of Config.
 */
#include "app/fileops/TileActions.h"

#include "app/base/LBSignal.h"
#include "app/model/PlacePaths.h"
#include "app/noise/FolderGroupingManager.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/FSurl.h"
#include "platform/core/JSONCoding.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <any>

namespace lumbra {

namespace {

using platform::URL;

Config& configOf(const TileActionHooks& hooks) { return hooks.config ? *hooks.config : Config::shared(); }

template <class Signal>
void sendSignal(const TileActionHooks& hooks, Signal signal) {
    // The hook replaces the signals service rather than adding to it. The std::any holds the
    // concrete signal type, so a receiver has to cast to exactly that type.
    if (hooks.sendSpotlight) return hooks.sendSpotlight(std::any(signal));
    basalt::SignalsService& signals = hooks.signals ? *hooks.signals : basalt::Basalt::signals();
    signals.send(signal);
}

template <class T>
std::vector<T> decodedList(const std::string& text) {
    auto decoded = platform::decodeJSON<std::vector<T>>(text);
    // Text that does not decode counts as an empty list, so callers need no error path.
    return decoded ? decoded.value() : std::vector<T>{};
}

void storeList(basalt::ConfigProperty<std::string>& property, const std::vector<std::string>& list) {
    auto text = platform::encodeJSON(list);
    // A list that cannot be encoded leaves the property at its previous value.
    if (text) property.setValue(text.value());
}

void storeList(basalt::ConfigProperty<std::string>& property, const std::vector<URL>& list) {
    if (auto text = Config::encodeURLs(list)) property.setValue(*text);
}

}  // namespace

void selectNeighbour(const URL& url, const std::vector<URL>& displayed, SelectionHolder& holder) {
    auto it = std::find(displayed.begin(), displayed.end(), url);
    if (it == displayed.end()) return;
    const auto index = static_cast<std::size_t>(it - displayed.begin());
    std::optional<URL> neighbour;
    // With three items, index 1 picks index 2; index 2 fails 3 < 3 and picks index 1. The index >
    // 0 test keeps the unsigned subtraction from wrapping when the only item is at index 0.
    if (index + 1 < displayed.size()) neighbour = displayed[index + 1];
    else if (index > 0) neighbour = displayed[index - 1];
    if (!neighbour) return;
    holder.setSelectionSticky({*neighbour});
}

void setGroupingMode(std::optional<GroupOverride::Mode> mode, const URL& folder, const TileActionHooks& hooks) {
    const std::string key = folder.path();
    GroupOverrideStore& store = hooks.groupOverrides ? *hooks.groupOverrides : GroupOverrideStore::shared();
    store.state().access([&](auto& map) { GroupOverrideStore::setMode(map, mode, key); });
    store.save();
    FolderGroupingManager& grouping = hooks.grouping ? *hooks.grouping : FolderGroupingManager::shared();
    grouping.importGroupedFolders();
    if (hooks.beginActionRefresh) hooks.beginActionRefresh();
    if (hooks.regroup) platform::DispatchQueue::main()->async(hooks.regroup);
}

void ignoreFile(const URL& url, const TileActionHooks& hooks) {
    auto& config = configOf(hooks);
    auto list = Config::decodeURLs(config.ignoredFilesJSON.value());
    list.push_back(url);
    storeList(config.ignoredFilesJSON, list);
    sendSignal(hooks, LBSignal::Spotlight::IgnoreFiles{SAct::add, {url}});
}

void ignoreFolder(const URL& url, const TileActionHooks& hooks) {
    auto& config = configOf(hooks);
    auto list = Config::decodeURLs(config.ignoredDirsJSON.value());
    list.push_back(url);
    storeList(config.ignoredDirsJSON, list);
    sendSignal(hooks, LBSignal::Spotlight::IgnoreDirs{SAct::add, {url}});
}

void ignoreExtension(const URL& url, const TileActionHooks& hooks) {
    auto& config = configOf(hooks);
    auto list = decodedList<std::string>(config.ignoredExtensionsJSON.value());
    const std::string extension = url.pathExtension();
    list.push_back(extension);
    storeList(config.ignoredExtensionsJSON, list);
    sendSignal(hooks, LBSignal::Spotlight::IgnoreExt{SAct::add, {extension}});
}

void removeFromWatchList(const URL& folder, const TileActionHooks& hooks) {
    auto& config = configOf(hooks);
    const auto places = PlacePaths::current();
    std::vector<URL> kept;
    for (const auto& url : config.watchList()) {
        const bool onVolume = places->volumePrefixOf(url.path()).has_value();
        // Other entries are pruned here too. With A present, B missing on a volume and C missing
        // elsewhere, removing A stores just B.
        if (!basalt::FSurl(url).exist() && !onVolume) continue;
        if (url == folder) continue;
        kept.push_back(url);
    }
    storeList(config.watchListJSON, kept);
    sendSignal(hooks, LBSignal::Spotlight::WatchList{SAct::remove, {folder}});
}

void dispatchIgnore(const URL& url, IgnoreAction action, TileActionHooks hooks) {
    if (hooks.beginActionRefresh) hooks.beginActionRefresh();
    // Runs before the edit is queued, because the neighbour can only be found while `url` is still
    // in the displayed list. Without `displayed` the selection is left alone.
    if (hooks.displayed) selectNeighbour(url, hooks.displayed(), hooks.holder ? *hooks.holder : SelectionHolder::shared());
    // Captures copies, since the block outlives this call. The pointers inside `hooks` are copied
    // as pointers, so what they point to must live until the block has run.
    platform::DispatchQueue::main()->async([url, action, hooks] {
        switch (action) {
        case IgnoreAction::file: ignoreFile(url, hooks); break;
        case IgnoreAction::folder: ignoreFolder(url, hooks); break;
        case IgnoreAction::extension: ignoreExtension(url, hooks); break;
        }
    });
}

}  // namespace lumbra
