#pragma once

// The folders the application shows as collapsed groups: taken over from the alwaysCollapse group
// overrides, kept in step when a grouped folder is renamed or moved, and stored as a JSON array
// under "groupedFoldersJSON_v1" in the user defaults (written only on a rename).
//
//   auto& groups = FolderGroupingManager::shared();
//   for (const auto& g : groups.groupedFolders()) ...
//   groups.renameGroupedFolder(oldURL, newURL);
//
// Threads: any; one lock guards the folders and their prefixes, held briefly and never while
// calling out. Lifetime: shared() is made by the engine's start-up over the shared overrides (load,
// then import) and never freed.

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace lumbra {

class GroupOverrideStore;

struct GroupedFolder {
    platform::URL url;  // a directory URL
    platform::Date groupedAt;
    friend bool operator==(const GroupedFolder&, const GroupedFolder&) = default;
};

// What the selection restore needs of the displayed list and the grid. The view side implements
// it; the manager never reaches for widgets itself.
class GroupingRestoreTarget {
public:
    virtual ~GroupingRestoreTarget() = default;
    virtual std::vector<platform::URL> displayed() const = 0;
    // Sets the grid selection to exactly these URLs and returns what it holds afterwards.
    virtual std::unordered_set<std::string> setSelection(const platform::URL& url) = 0;
    // Selects item `index` of the grid without scrolling, unless it is already the only one.
    virtual void selectItem(std::size_t index) = 0;
    virtual void scrollToCenter(std::size_t index) = 0;
    virtual bool isRefreshGateLocked() const = 0;
};

class FolderGroupingManager {
public:
    static constexpr const char* storageKey = "groupedFoldersJSON_v1";

    static FolderGroupingManager& shared();
    // Loads the stored list (folders that still exist), then imports the overrides.
    FolderGroupingManager(platform::UserDefaults& defaults, GroupOverrideStore& overrides);

    // Replaces the grouped folders by the directories among the alwaysCollapse overrides.
    // Writes nothing.
    void importGroupedFolders();
    // Moves the first entry with the old URL to the new one (keeping its date) and saves.
    void renameGroupedFolder(const platform::URL& from, const platform::URL& to);

    std::vector<GroupedFolder> groupedFolders() const;
    std::unordered_set<std::string> groupedPrefixes() const;

    // Selects the pending item once it is displayed; tries again up to 3 times, (attempt + 1) ×
    // 0.15 s apart on the main queue, then falls back to the original index.
    std::optional<platform::URL> pendingScrollToURL;
    std::optional<std::size_t> originalSelectionIndex;
    void setRestoreTarget(std::shared_ptr<GroupingRestoreTarget> target) { restoreTarget_ = std::move(target); }
    // Retries capture the manager: keep it alive while the main queue runs (shared() always is).
    void restoreSelection(int attempt = 0);

private:
    void load();
    void save();
    void rebuildPrefixes();
    void select(std::size_t index, bool scroll);

    platform::UserDefaults& defaults_;
    GroupOverrideStore& overrides_;
    mutable std::mutex stateLock_;
    std::vector<GroupedFolder> groupedFolders_;
    std::unordered_set<std::string> groupedPrefixes_;
    std::shared_ptr<GroupingRestoreTarget> restoreTarget_;
};

}  // namespace lumbra
