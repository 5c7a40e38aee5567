/*
 * Keeps a per-path choice to always collapse or always expand, held in a map and stored as JSON in
 * user defaults. The constructor loads the stored map, folds in still-valid entries of an older
 * format, drops stale expand choices and writes the result back. The helpers that take a map only
 * read or edit the one they are given and save nothing, so whoever changes the shared state
 * through them must call save() afterwards, as rename() does. The JSON coding at the end defines
 * the stored form of one entry.
 */
#include "app/model/GroupOverrideStore.h"

#include "app/model/FileActivityStore.h"
#include "app/model/ManualOverride.h"
#include "app/base/Log.h"
#include "app/base/StartedInstance.h"
#include "platform/core/Data.h"
#include "platform/foundation/UserDefaults.h"

namespace lumbra {

using platform::Date;

// These strings are the stored form and must stay in step with modeFromRaw, or overrides already
// saved no longer decode.
std::string_view rawValue(GroupOverride::Mode mode) {
    return mode == GroupOverride::Mode::alwaysCollapse ? "alwaysCollapse" : "alwaysExpand";
}

namespace {

std::optional<GroupOverride::Mode> modeFromRaw(const std::string& raw) {
    if (raw == "alwaysCollapse") return GroupOverride::Mode::alwaysCollapse;
    if (raw == "alwaysExpand") return GroupOverride::Mode::alwaysExpand;
    return std::nullopt;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

GroupOverrideStore& GroupOverrideStore::shared() {
    return StartedInstance<GroupOverrideStore>::instance("GroupOverrideStore");
}

GroupOverrideStore::GroupOverrideStore(platform::UserDefaults& defaults, FileActivityStore& activity)
    : defaults_(defaults) {
    const Date now = Date::now();
    Map overrides;
    // Presence is asked first so that a first run, with nothing stored, stays silent; only a value
    // that is there but is not data or does not decode is logged.
    if (defaults_.objectForKey(storageKey)) {
        auto data = defaults_.dataForKey(storageKey);
        std::optional<Map> decoded;
        if (data)
            if (auto result = platform::decodeJSON<Map>(data->toString()); result.isSuccess())
                decoded = std::move(result.value());
        if (decoded) {
            overrides = std::move(*decoded);
        } else {
            Log::recents().error("GroupOverrideStore: the stored %{public}s is unreadable; starting without overrides",
                                 std::string(storageKey));
        }
    }
    if (defaults_.objectForKey(legacyManualOverridesKey)) {
        auto data = defaults_.dataForKey(legacyManualOverridesKey);
        std::optional<std::map<std::string, ManualOverride>> legacy;
        if (data)
            if (auto decoded = platform::decodeJSON<std::map<std::string, ManualOverride>>(data->toString());
                decoded.isSuccess())
                legacy = std::move(decoded.value());
        if (legacy) {
            for (const auto& [key, manual] : *legacy) {
                // Only forced groups that have not yet expired carry over, as collapse choices
                // dated now. An override already stored for the same key wins over the older one.
                if (manual.action != ManualOverride::OverrideAction::forceGroup) continue;
                if (!(now < manual.until)) continue;
                if (overrides.contains(key)) continue;
                overrides.emplace(key, GroupOverride{key, Mode::alwaysCollapse, now});
            }
        } else {
            Log::recents().error("GroupOverrideStore: the stored %{public}s is unreadable; nothing migrated",
                                 std::string(legacyManualOverridesKey));
        }
        // Removed whether or not it decoded, so the migration runs once and a bad value is not
        // logged at each start.
        defaults_.removeObject(legacyManualOverridesKey);
    }
    // Expand choices go stale after 30 days without activity in their folder; asked before the
    // map is installed, so the activity store's lock is never taken inside this store's.
    const Date cutoff = now - expandStaleness;
    // Collapse choices never go stale. An expand choice made 40 days ago stays if its folder's
    // activity date is 10 days old and goes if that is 31 days old; a folder with no known date
    // counts as the distant past and goes too.
    std::erase_if(overrides, [&](const auto& entry) {
        const GroupOverride& o = entry.second;
        if (o.mode == Mode::alwaysCollapse || o.createdAt > cutoff) return false;
        return !(activity.activityDate(platform::URL::fileURLWithPath(o.path, true)) > cutoff);
    });
    state_ *= std::move(overrides);
    save();
}

std::optional<GroupOverrideStore::Mode> GroupOverrideStore::mode(const Map& map, const std::string& path) {
    auto it = map.find(path);
    if (it == map.end()) return std::nullopt;
    return it->second.mode;
}

void GroupOverrideStore::setMode(Map& map, std::optional<Mode> mode, const std::string& path) {
    // Setting a mode again renews createdAt, which restarts the staleness period of an expand
    // choice. No mode means the override is erased.
    if (mode) map.insert_or_assign(path, GroupOverride{path, *mode, Date::now()});
    else map.erase(path);
}

std::vector<std::string> GroupOverrideStore::allPaths(const Map& map) {
    std::vector<std::string> out;
    // Despite the general name, expand choices are left out.
    for (const auto& [key, o] : map)
        if (o.mode == Mode::alwaysCollapse) out.push_back(o.path);
    return out;
}

std::vector<std::pair<std::string, Date>> GroupOverrideStore::collapsedEntries(const Map& map) {
    std::vector<std::pair<std::string, Date>> out;
    for (const auto& [key, o] : map)
        if (o.mode == Mode::alwaysCollapse) out.emplace_back(o.path, o.createdAt);
    return out;
}

bool GroupOverrideStore::renameInState(Map& map, const std::string& oldPath, const std::string& newPath) {
    std::vector<std::string> keys;
    // The slash keeps siblings out: renaming "/a" takes "/a/x" along but leaves "/ab" alone.
    const std::string below = oldPath + "/";
    // Keys are copied out first because extracting entries inside this loop would invalidate its
    // iterator.
    for (const auto& [key, o] : map)
        if (key == oldPath || startsWith(key, below)) keys.push_back(key);
    std::vector<GroupOverride> moved;
    for (const auto& key : keys) {
        auto node = map.extract(key);
        // With "/a" renamed to "/b", key "/a/x" keeps its tail "/x" and becomes "/b/x"; the key
        // "/a" itself has an empty tail. Mode and createdAt are kept, so a rename does not renew
        // an expand choice.
        const std::string newKey = newPath + key.substr(oldPath.size());
        moved.push_back(GroupOverride{newKey, node.mapped().mode, node.mapped().createdAt});
    }
    // Inserted after all are out, so an entry moved onto a key that is itself being moved is kept.
    for (auto& o : moved) {
        // Copied before `o` is moved from. An override already at the new key is replaced.
        std::string key = o.path;
        map.insert_or_assign(std::move(key), std::move(o));
    }
    return !keys.empty();
}

bool GroupOverrideStore::remove(Map& map, const std::string& path, const std::string& prefix) {
    std::size_t before = map.size();
    // The prefix is compared as plain text, so it needs its trailing slash to spare siblings, and
    // an empty one would match every key.
    std::erase_if(map, [&](const auto& entry) { return entry.first == path || startsWith(entry.first, prefix); });
    return map.size() != before;
}

void GroupOverrideStore::rename(const std::string& oldPath, const std::string& newPath) {
    if (oldPath == newPath) return;
    // Saves only when an entry moved, and after access() has returned, since save() reads the
    // state again.
    if (state_.access([&](Map& map) { return renameInState(map, oldPath, newPath); })) save();
}

void GroupOverrideStore::save() {
    Map copy = state_.read();
    // The JSON writer refuses text that is not UTF-8: such entries are kept in memory only.
    const std::size_t before = copy.size();
    // Filters the copy, so the overrides in memory stay in force until the process ends.
    std::erase_if(copy, [](const auto& entry) {
        return !platform::isValidUTF8(entry.first) || !platform::isValidUTF8(entry.second.path);
    });
    if (copy.size() != before)
        Log::recents().error("GroupOverrideStore: %ld overrides of paths that are not UTF-8 are kept in memory only",
                             static_cast<long>(before - copy.size()));
    auto text = platform::encodeJSON(copy);
    // On failure the previously stored value is left as it was.
    if (text.isFailure()) return;
    defaults_.set(platform::Data::fromString(text.value()), storageKey);
}

}  // namespace lumbra

namespace platform {

JSON JSONCoding<lumbra::GroupOverride>::encode(JSONEncoder& encoder, const lumbra::GroupOverride& value) {
    JSON object = JSON::object();
    encoder.encodeField(object, "path", value.path);
    encoder.encodeField(object, "mode", std::string(lumbra::rawValue(value.mode)));
    encoder.encodeField(object, "createdAt", value.createdAt);
    return object;
}

void JSONCoding<lumbra::GroupOverride>::decode(JSONDecoder& decoder, const JSON& node, lumbra::GroupOverride& out) {
    if (!decoder.expectObject(node)) return;
    std::string mode;
    decoder.decodeField(node, "path", out.path);
    decoder.decodeField(node, "mode", mode);
    decoder.decodeField(node, "createdAt", out.createdAt);
    // Checked before the mode is parsed, so a missing or mistyped field is reported as itself and
    // not as an unknown mode.
    if (decoder.failed()) return;
    auto parsed = lumbra::modeFromRaw(mode);
    if (!parsed) {
        decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, "Cannot initialize Mode from an unknown raw value.");
        return;
    }
    out.mode = *parsed;
}

}  // namespace platform
