#include "platform/files/FirstSeenRecord.h"

#include "platform/core/FileOps.h"
#include "platform/core/Logger.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <nlohmann/json.hpp>


#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr double kSaveDelaySeconds = 3.0;
constexpr double kMaxAgeSeconds = 2 * 366 * 86400.0;

const Logger& log() {
    static const Logger logger("com.qendro.Lumbra", "files");
    return logger;
}

}  // namespace

struct FirstSeenRecord::State {
    std::mutex mutex;
    std::string loadedFrom;
    bool loaded = false;
    std::shared_ptr<const Map> map = std::make_shared<Map>();
    bool dirty = false;
    bool saveScheduled = false;
    DispatchQueuePtr saveQueue;

    void ensureLoaded() {
        const std::string path = storePath();
        if (loaded && path == loadedFrom) return;
        loaded = true;
        loadedFrom = path;
        dirty = false;
        auto fresh = std::make_shared<Map>();
        if (auto text = FileOps::readFile(path); text.isSuccess()) {
            const auto json = nlohmann::json::parse(text.value(), nullptr, false);
            const double oldest = Date::now().timeIntervalSinceReferenceDate() - kMaxAgeSeconds;
            if (json.is_object() && json.contains("entries") && json["entries"].is_object()) {
                for (const auto& [k, v] : json["entries"].items())
                    if (v.is_number() && v.get<double>() >= oldest) fresh->emplace(k, Date(v.get<double>()));
            } else {
                const auto aside = FileOps::moveAsideCorrupt(path);
                log().error("FirstSeenRecord: unreadable record set aside as %{public}s",
                            {LogArg(aside.isSuccess() ? aside.value() : path)});
            }
        }
        map = std::move(fresh);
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
    if (it == s.map->end()) return;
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
    std::shared_ptr<const Map> map;
    std::string path;
    {
        std::lock_guard lock(s.mutex);
        s.saveScheduled = false;
        if (!s.dirty) return;
        s.dirty = false;
        // The environment moved on (a new HOME): what was kept for the old one is not written
        // into the new one.
        if (s.loadedFrom != storePath()) return;
        map = s.map;
        path = s.loadedFrom;
    }
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [k, v] : *map) entries[k] = v.timeIntervalSinceReferenceDate();
    const nlohmann::json doc{{"version", 1}, {"entries", std::move(entries)}};
    // Paths are Linux byte strings and need not be UTF-8; such bytes are replaced in the file.
    const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto written = FileOps::writeFileAtomically(path, text, 0600); written.isFailure())
        log().error("FirstSeenRecord: cannot write %{public}s: %{public}s", {LogArg(path), LogArg(written.error().description())});
}

}  // namespace platform
