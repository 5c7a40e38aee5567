#pragma once

// The tile actions that change what the grid shows: moving the selection to an item's displayed
// neighbour before the item leaves, a folder's grouping mode, and the ignore-list edits (files,
// folders, extensions, the watch list), each stored in Config and announced with its
// LBSignal::Spotlight signal. The edits log nothing.
//
//   selectNeighbour(url, displayed, SelectionHolder::shared());
//   dispatchIgnore(url, IgnoreAction::file, hooks);          // neighbour first, the edit next turn
//
// Services: the settings store, the selection, the grouping stores and the signals service come
// in the hooks; each none means the process's own.
//
// Threads: main thread only.

#include "app/base/Config.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/GroupOverrideStore.h"
#include "platform/core/URL.h"

#include <functional>
#include <optional>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class FolderGroupingManager;

// Moves the selection to the item after `url` in the displayed list (the one before it for the
// last item); nothing when it is not displayed or alone.
void selectNeighbour(const platform::URL& url, const std::vector<platform::URL>& displayed, SelectionHolder& holder);

struct TileActionHooks {
    Config* config = nullptr;  // none: Config::shared()
    // The displayed list, the selection, the action-refresh indication and the grid's
    // re-grouping (the watcher's list republished).
    std::function<std::vector<platform::URL>()> displayed;
    SelectionHolder* holder = nullptr;  // none: SelectionHolder::shared()
    std::function<void()> beginActionRefresh;
    std::function<void()> regroup;
    // Sends the signals (default: `signals`).
    std::function<void(const std::any&)> sendSpotlight;
    // The grouping overrides and the grouped folders a grouping mode changes, and the signals
    // service; none: the process's own.
    GroupOverrideStore* groupOverrides = nullptr;
    FolderGroupingManager* grouping = nullptr;
    basalt::SignalsService* signals = nullptr;
};

// Sets (or with none clears) a folder's grouping override, saves, re-imports the grouped folders and
// has the grid regroup.
void setGroupingMode(std::optional<GroupOverride::Mode> mode, const platform::URL& folder, const TileActionHooks& hooks = {});

enum class IgnoreAction { file, folder, extension };
// Refresh indication, selection to the neighbour, then the edit on the next main-queue turn.
void dispatchIgnore(const platform::URL& url, IgnoreAction action, TileActionHooks hooks = {});
void ignoreFile(const platform::URL& url, const TileActionHooks& hooks = {});
void ignoreFolder(const platform::URL& url, const TileActionHooks& hooks = {});
void ignoreExtension(const platform::URL& url, const TileActionHooks& hooks = {});
// Drops the folder from the watch list. Folders that are gone stay out, except those on volumes
// (which may only be unmounted now, as their grants are kept).
void removeFromWatchList(const platform::URL& folder, const TileActionHooks& hooks = {});

}  // namespace lumbra
