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
#include <functional>
#include <mutex>

namespace platform {

namespace {

constexpr double kSaveDelaySeconds = 3.0;
constexpr double kMaxAgeSeconds = 2 * 366 * 86400.0;

}  // namespace

// Locks, always taken in this order: `saveMutex` (flush() across its write), `writeMutex` (a change
// across the making of its next record), `mutex` (the pointer and the small values below, held only
// to read or swap them, so a look-up never waits for a change's pass over the record or its entries).
struct FirstSeenRecord::State {
    std::mutex mutex;
    std::mutex writeMutex;
    std::mutex saveMutex;
    std::shared_ptr<const std::function<void()>> writerSeam;  // tests: see setWriterSeamForTesting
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

    // Keeps the newest entries when there are more than `capacity`.
    static void trim(Map& next) {
        if (next.size() <= capacity) return;
        std::vector<std::pair<double, std::string>> byDate;
        byDate.reserve(next.size());
        for (const auto& [k, v] : next) byDate.emplace_back(v.timeIntervalSinceReferenceDate(), k);
        std::nth_element(byDate.begin(), byDate.begin() + long(next.size() - capacity), byDate.end());
        for (size_t i = 0; i < next.size() - capacity; ++i) next.erase(byDate[i].second);
    }

    // The record as it stands, loaded first when needed (`mutex` held).
    std::shared_ptr<const Map> currentLocked() {
        ensureLoaded();
        return map;
    }

    // One change (writeMutex held): `make` gets the record as it stands and returns the next one,
    // or none when nothing changes. The next record is made with `mutex` let go and swapped in
    // under it; a record loaded meanwhile (a new store path) is changed again, unless the change
    // was `onlyFor` the record of another path.
    template <class Make>
    void change(Make&& make, const std::string* onlyFor = nullptr) {
        std::unique_lock lock(mutex);
        auto base = currentLocked();
        for (;;) {
            if (onlyFor && loadedFrom != *onlyFor) return;
            const auto seam = writerSeam;
            lock.unlock();
            if (seam) (*seam)();
            std::shared_ptr<Map> next = make(*base);
            if (next) trim(*next);
            lock.lock();
            auto now = currentLocked();
            if (now != base) {
                base = std::move(now);
                continue;
            }
            if (!next) return;
            map = std::move(next);
            changedLocked();
            // The record replaced is freed (by the last of `base` and the readers that hold it)
            // with the lock let go.
            lock.unlock();
            return;
        }
    }

    void changedLocked() {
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
    return s.currentLocked();
}

std::optional<Date> FirstSeenRecord::lookup(const std::string& path) {
    const auto snap = snapshot();
    if (auto it = snap->find(path); it != snap->end()) return it->second;
    return std::nullopt;
}

void FirstSeenRecord::record(const std::vector<std::pair<std::string, Date>>& entries) {
    if (entries.empty()) return;
    auto& s = state();
    std::lock_guard writing(s.writeMutex);
    s.change([&](const Map& now) {
        auto next = std::make_shared<Map>(now);
        for (const auto& [p, d] : entries) (*next)[p] = d;
        return next;
    });
}

void FirstSeenRecord::move(const std::string& from, const std::string& to) {
    auto& s = state();
    std::lock_guard writing(s.writeMutex);
    s.change([&](const Map& now) -> std::shared_ptr<Map> {
        auto it = now.find(from);
        if (it == now.end()) {
            // What stands at the new name now is the renamed file, which has no date of its own
            // here: the date of the file it replaced (an atomic save's document) is not its.
            if (!now.contains(to)) return nullptr;
            auto next = std::make_shared<Map>(now);
            next->erase(to);
            return next;
        }
        auto next = std::make_shared<Map>(now);
        const Date d = it->second;
        next->erase(from);
        (*next)[to] = d;
        return next;
    });
}

void FirstSeenRecord::forget(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    auto& s = state();
    std::lock_guard writing(s.writeMutex);
    s.change([&](const Map& now) -> std::shared_ptr<Map> {
        if (std::none_of(paths.begin(), paths.end(), [&](const std::string& p) { return now.count(p) > 0; })) return nullptr;
        auto next = std::make_shared<Map>(now);
        for (const auto& p : paths) next->erase(p);
        return next;
    });
}

void FirstSeenRecord::setWriterSeamForTesting(std::function<void()> seam) {
    auto& s = state();
    auto next = seam ? std::make_shared<const std::function<void()>>(std::move(seam)) : nullptr;
    std::lock_guard lock(s.mutex);
    s.writerSeam.swap(next);  // the one let go is freed outside the lock, after any call running it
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
        std::unique_lock lock(s.mutex);
        s.saveScheduled = false;
        if (!s.dirty) return;
        // The environment moved on (a new HOME): what was kept for the old one is not written
        // into the new one.
        if (s.loadedFrom != storePath()) {
            s.dirty = false;
            return;
        }
        path = s.loadedFrom;
        if (s.unreadable) {
            // A file that exists but cannot be read is never written over: the changes stay
            // pending. When it reads again, what it holds joins the record (the entries noted
            // since win), read and joined as a change is made, with `mutex` let go.
            lock.unlock();
            Map onDisk;
            if (State::readFile(path, onDisk, /*logUnreadable=*/false) == State::Read::unreadable) return;
            {
                std::lock_guard writing(s.writeMutex);
                s.change([&](const Map& now) -> std::shared_ptr<Map> {
                    if (onDisk.empty()) return nullptr;
                    auto next = std::make_shared<Map>(onDisk);
                    for (const auto& [k, v] : now) (*next)[k] = v;
                    return next;
                }, &path);
            }
            lock.lock();
            if (s.loadedFrom != path) return;
            s.unreadable = false;
        }
        s.dirty = false;
        map = s.map;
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
