#pragma once

// The user's per-folder choice to always collapse a folder into one group tile or never group it,
// persisted in the user defaults under "groupOverrides_v2" (JSON, keyed by the folder's path as
// given), carried over renames, dropped with deleted folders, and forgetting expand choices whose
// folder has seen no activity for 30 days. The first load migrates the older "manualOverrides_v1"
// once and removes it.
//
//   auto& store = GroupOverrideStore::shared();
//   auto mode = store.state().read([&](const auto& map) { return GroupOverrideStore::mode(map, path); });
//   store.state().access([&](auto& map) { GroupOverrideStore::setMode(map, Mode::alwaysCollapse, path); });
//   store.save();
//
// Map operations are static functions over the locked map, so they can only run inside one
// locked section of state(); rename() and save() take the lock themselves. Entries whose path is
// not UTF-8 stay in memory but are left out of what is written (logged with their count).
// Threads: any. Lifetime: shared() is made by the engine's start-up with the standard user defaults
// and the shared activity store, never freed.

#include "Divodizara/core/Locks.h"
#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace lumbra {

class FileActivityStore;

struct GroupOverride {
    enum class Mode { alwaysCollapse, alwaysExpand };
    std::string path;
    Mode mode = Mode::alwaysCollapse;
    platform::Date createdAt;
    friend bool operator==(const GroupOverride&, const GroupOverride&) = default;
};

class GroupOverrideStore {
public:
    using Mode = GroupOverride::Mode;
    using Map = std::map<std::string, GroupOverride>;

    static constexpr const char* storageKey = "groupOverrides_v2";
    static constexpr const char* legacyManualOverridesKey = "manualOverrides_v1";
    static constexpr double expandStaleness = 2592000.0;

    static GroupOverrideStore& shared();
    // Loads, migrates, prunes and saves once before returning.
    GroupOverrideStore(platform::UserDefaults& defaults, FileActivityStore& activity);

    divodizara::LockedVar<Map>& state() { return state_; }

    // ---- Map operations: inside state().read/access.
    static std::optional<Mode> mode(const Map& map, const std::string& path);
    // A mode replaces the folder's entry (created now); none removes it.
    static void setMode(Map& map, std::optional<Mode> mode, const std::string& path);
    // The paths of the always-collapse entries, in the map's order.
    static std::vector<std::string> allPaths(const Map& map);
    static std::vector<std::pair<std::string, platform::Date>> collapsedEntries(const Map& map);
    // Moves the entries of `oldPath` and below it under `newPath`; whether anything moved.
    static bool renameInState(Map& map, const std::string& oldPath, const std::string& newPath);
    // Removes the entry of `path` and those beginning with `prefix` (path + "/").
    static bool remove(Map& map, const std::string& path, const std::string& prefix);

    // ---- Self-locking.
    void rename(const std::string& oldPath, const std::string& newPath);
    void save();

private:
    platform::UserDefaults& defaults_;
    divodizara::LockedVar<Map> state_;
};

std::string_view rawValue(GroupOverride::Mode mode);

}  // namespace lumbra

template <>
struct platform::JSONCoding<lumbra::GroupOverride> {
    static JSON encode(JSONEncoder& encoder, const lumbra::GroupOverride& value);
    static void decode(JSONDecoder& decoder, const JSON& node, lumbra::GroupOverride& out);
};
