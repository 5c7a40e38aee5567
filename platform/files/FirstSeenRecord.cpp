#include "platform/files/FirstSeenRecord.h"

#include "platform/core/FileOps.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/FilesLog.h"

#include <nlohmann/json.hpp>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr double kSaveDelaySeconds = 3.0;
constexpr double kMaxAgeSeconds = 2 * 366 * 86400.0;

}  // namespace

struct FirstSeenRecord::State {
    std::mutex mutex;
    std::mutex saveMutex;  // held by flush() across its write; taken before `mutex`
    std::string loadedFrom;
    bool loaded = false;
    std::shared_ptr<const Map> map = std::make_shared<Map>();
    bool dirty = false;
    bool saveScheduled = false;
    // The file exists but could not be read (EACCES, EIO): the record runs in memory and the file
    // is never written over until it reads again.
    bool unreadable = false;
    DispatchQueuePtr saveQueue;

    enum class Read { entries, missing, unreadable, damaged };

    // Reads the file into `into`. Damaged contents are set aside (and read as `damaged`).
    static Read readFile(const std::string& path, Map& into, bool logUnreadable = true) {
        auto text = FileOps::readFile(path);
        if (text.isFailure()) {
            if (FileOps::isNoSuchFile(text.error())) return Read::missing;
            if (logUnreadable)
                filesLog().error("FirstSeenRecord: cannot read %{public}s (%{public}s); keeping the record in memory until it reads",
                        {LogArg(path), LogArg(text.error().description())});
            return Read::unreadable;
        }
        nlohmann::json json;
        if (jsonNestingWithinLimit(text.value())) json = nlohmann::json::parse(text.value(), nullptr, false);
        if (!json.is_object() || !json.contains("entries") || !json["entries"].is_object()) {
            const auto aside = FileOps::moveAsideCorrupt(path);
            filesLog().error("FirstSeenRecord: unreadable record set aside as %{public}s",
                        {LogArg(aside.isSuccess() ? aside.value() : path)});
            return Read::damaged;
        }
        const double oldest = Date::now().timeIntervalSinceReferenceDate() - kMaxAgeSeconds;
        for (const auto& [k, v] : json["entries"].items())
            if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= oldest)
                into.emplace(bytesFromJSONText(k), Date(v.get<double>()));
        return Read::entries;
    }

    void ensureLoaded() {
        const std::string path = storePath();
        if (loaded && path == loadedFrom) return;
        loaded = true;
        loadedFrom = path;
        dirty = false;
        FileOps::removeStaleTemporaries(path);
        auto fresh = std::make_shared<Map>();
        unreadable = readFile(path, *fresh) == Read::unreadable;
        map = std::move(fresh);
    }

    // Before a save while the file was unreadable: read it again, and when it reads, what it holds
    // joins the record (the entries noted since win). False while it still cannot be read.
    bool recoverUnreadable(const std::string& path) {
        if (!unreadable) return true;
        Map onDisk;
        if (readFile(path, onDisk, /*logUnreadable=*/false) == Read::unreadable) return false;
        unreadable = false;
        if (!onDisk.empty()) {
            auto next = std::make_shared<Map>(std::move(onDisk));
            for (const auto& [k, v] : *map) (*next)[k] = v;
            map = std::move(next);
        }
        return true;
    }

    void changed(std::shared_ptr<Map> next) {
        if (next->size() > capacity) {
            // Keep the newest entries.
            std::vector<std::pair<double, std::string>> byDate;
            byDate.reserve(next->size());
            for (const auto& [k, v] : *next) byDate.emplace_back(v.timeIntervalSinceReferenceDate(), k);
            std::nth_element(byDate.begin(), byDate.begin() + long(next->size() - capacity), byDate.end());
            for (size_t i = 0; i < next->size() - capacity; ++i) next->erase(byDate[i].second);
        }
        map = std::move(next);
        dirty = true;
        if (saveScheduled) return;
        saveScheduled = true;
        if (!saveQueue) saveQueue = DispatchQueue::make("com.qendro.lumbra.firstseen.persist", QoS::utility);
        saveQueue->asyncAfter(DispatchTime::now() + kSaveDelaySeconds, [] { FirstSeenRecord::shared().flush(); });
    }
};

FirstSeenRecord& FirstSeenRecord::shared() {
    static FirstSeenRecord* r = new FirstSeenRecord();
    return *r;
}

FirstSeenRecord::State& FirstSeenRecord::state() {
    static State* s = new State();
    return *s;
}

std::string FirstSeenRecord::storePath() {
    std::string base;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/') base = x;
    else base = PlatformPaths::home() + "/.local/state";
    return base + "/com.qendro.Lumbra/first-seen-v1.json";
}

std::shared_ptr<const FirstSeenRecord::Map> FirstSeenRecord::snapshot() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ensureLoaded();
    return s.map;
}

std::optional<Date> FirstSeenRecord::lookup(const std::string& path) {
    const auto snap = snapshot();
    if (auto it = snap->find(path); it != snap->end()) return it->second;
    return std::nullopt;
}

void FirstSeenRecord::record(const std::vector<std::pair<std::string, Date>>& entries) {
    if (entries.empty()) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ensureLoaded();
    auto next = std::make_shared<Map>(*s.map);
    for (const auto& [p, d] : entries) (*next)[p] = d;
    s.changed(std::move(next));
}

void FirstSeenRecord::move(const std::string& from, const std::string& to) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ensureLoaded();
    auto it = s.map->find(from);
    if (it == s.map->end()) {
        // What stands at the new name now is the renamed file, which has no date of its own here:
        // the date of the file it replaced (an atomic save's document) is not its.
        if (!s.map->contains(to)) return;
        auto next = std::make_shared<Map>(*s.map);
        next->erase(to);
        s.changed(std::move(next));
        return;
    }
    auto next = std::make_shared<Map>(*s.map);
    const Date d = it->second;
    next->erase(from);
    (*next)[to] = d;
    s.changed(std::move(next));
}

void FirstSeenRecord::forget(const std::vector<std::string>& paths) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ensureLoaded();
    if (std::none_of(paths.begin(), paths.end(), [&](const std::string& p) { return s.map->count(p) > 0; })) return;
    auto next = std::make_shared<Map>(*s.map);
    for (const auto& p : paths) next->erase(p);
    s.changed(std::move(next));
}

void FirstSeenRecord::flush() {
    auto& s = state();
    // One save at a time, from the snapshot to the file in place: a flush() that finds nothing
    // left to save returns only after a save still writing on another thread (the delayed one)
    // has put the file in place.
    std::lock_guard saving(s.saveMutex);
    std::shared_ptr<const Map> map;
    std::string path;
    {
        std::lock_guard lock(s.mutex);
        s.saveScheduled = false;
        if (!s.dirty) return;
        // The environment moved on (a new HOME): what was kept for the old one is not written
        // into the new one.
        if (s.loadedFrom != storePath()) {
            s.dirty = false;
            return;
        }
        // A file that exists but cannot be read is never written over: the changes stay pending.
        if (!s.recoverUnreadable(s.loadedFrom)) return;
        s.dirty = false;
        map = s.map;
        path = s.loadedFrom;
    }
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [k, v] : *map) entries[jsonTextFromBytes(k)] = v.timeIntervalSinceReferenceDate();
    const nlohmann::json doc{{"version", 1}, {"entries", std::move(entries)}};
    // Paths that are not UTF-8 went through jsonTextFromBytes; `replace` is only a safeguard.
    const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto written = FileOps::writeFileAtomically(path, text, 0600); written.isFailure())
        filesLog().error("FirstSeenRecord: cannot write %{public}s: %{public}s", {LogArg(path), LogArg(written.error().description())});
}

}  // namespace platform
