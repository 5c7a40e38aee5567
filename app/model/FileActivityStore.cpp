#include "app/model/FileActivityStore.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/PathKey.h"
#include "app/model/TrustedEdits.h"
#include "app/base/Log.h"
#include "platform/core/Data.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include <sys/stat.h>

namespace lumbra {

using platform::Date;
using platform::JSON;
using platform::URL;
using Source = FileActivityStore::ActivitySource;

std::string_view rawValue(Source source) {
    switch (source) {
    case Source::created: return "created";
    case Source::modified: return "modified";
    case Source::moved: return "moved";
    case Source::dropped: return "dropped";
    case Source::spotlight: return "spotlight";
    case Source::renamed: return "renamed";
    }
    return {};
}

std::optional<Source> activitySourceFromRawValue(std::string_view raw) {
    for (auto s : {Source::created, Source::modified, Source::moved, Source::dropped, Source::spotlight, Source::renamed})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

namespace {

// ISO-8601 text keeps four-digit years: dates outside 0001-01-01 ... 9999-12-31 are written as
// those bounds instead of overflowing the calendar arithmetic.
std::string isoText(Date date) {
    constexpr double latest = 253402300799.0 - Date::timeIntervalBetween1970AndReferenceDate;  // 9999-12-31T23:59:59Z
    double s = date.timeIntervalSinceReferenceDate();
    if (!(s == s)) s = 0;
    s = std::clamp(s, Date::distantPast().timeIntervalSinceReferenceDate(), latest);
    return Date(s).ISO8601Format();
}

// One record of either form: {"url", "activityDate", "source"}; every member required.
bool decodeActivity(const JSON& node, FileActivityStore::FileActivity& out) {
    if (!node.is_object()) return false;
    auto url = node.find("url");
    auto date = node.find("activityDate");
    auto source = node.find("source");
    if (url == node.end() || date == node.end() || source == node.end()) return false;
    if (!url->is_string() || !date->is_string() || !source->is_string()) return false;
    auto parsedURL = URL::fromString(url->get_ref<const std::string&>());
    auto parsedDate = Date::fromISO8601(date->get_ref<const std::string&>());
    auto parsedSource = activitySourceFromRawValue(source->get_ref<const std::string&>());
    if (!parsedURL || !parsedDate || !parsedSource) return false;
    out = {std::move(*parsedURL), *parsedDate, *parsedSource};
    return true;
}

std::optional<FileActivityStore::ActivityMap> decodeCurrent(const JSON& root) {
    if (!root.is_object()) return std::nullopt;
    FileActivityStore::ActivityMap map;
    map.reserve(root.size());
    for (auto it = root.begin(); it != root.end(); ++it) {
        FileActivityStore::FileActivity activity;
        if (!decodeActivity(it.value(), activity)) return std::nullopt;
        map.insert_or_assign(it.key(), std::move(activity));
    }
    return map;
}

// The older form: [ItemID, {"itemID", "url", "activityDate", "source"}, ItemID, {...}, ...],
// migrated to path keys; of two records for one key the later date stays (the first on a tie).
std::optional<FileActivityStore::ActivityMap> decodeLegacy(const JSON& root) {
    if (!root.is_array() || root.size() % 2 != 0) return std::nullopt;
    FileActivityStore::ActivityMap map;
    for (std::size_t i = 0; i < root.size(); i += 2) {
        platform::JSONDecoder decoder;
        if (decoder.decodeFromJSON<ItemID>(root[i]).isFailure()) return std::nullopt;
        const JSON& value = root[i + 1];
        if (!value.is_object() || !value.contains("itemID")) return std::nullopt;
        if (decoder.decodeFromJSON<ItemID>(value["itemID"]).isFailure()) return std::nullopt;
        FileActivityStore::FileActivity activity;
        if (!decodeActivity(value, activity)) return std::nullopt;
        std::string key = pathKey(activity.url);
        auto it = map.find(key);
        if (it == map.end()) map.emplace(std::move(key), std::move(activity));
        else if (activity.activityDate > it->second.activityDate) it->second = std::move(activity);
    }
    return map;
}

bool prune(FileActivityStore::ActivityMap& map, Date now) {
    if (map.size() <= FileActivityStore::maxEntries) return false;
    const std::size_t before = map.size();
    const Date cutoff = now - static_cast<double>(FileActivityStore::ttlDays * 24 * 60 * 60);
    std::erase_if(map, [&](const auto& entry) { return !(entry.second.activityDate > cutoff); });
    constexpr std::size_t keep = FileActivityStore::maxEntries / 2;
    if (map.size() > keep) {
        std::vector<std::pair<Date, std::string>> order;
        order.reserve(map.size());
        for (const auto& [key, activity] : map) order.emplace_back(activity.activityDate, key);
        std::nth_element(order.begin(), order.begin() + keep, order.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto it = order.begin() + keep; it != order.end(); ++it) map.erase(it->second);
    }
    return map.size() != before;
}

}  // namespace

struct FileActivityStore::Core : std::enable_shared_from_this<FileActivityStore::Core> {
    std::string path;
    BurstDetector& bursts;
    EditBatchTracker& batches;
    platform::DispatchQueuePtr persistQueue = platform::DispatchQueue::make(persistQueueLabel, platform::QoS::utility);

    mutable std::mutex lock;
    ActivityMap map;
    bool isDirty = false;

    platform::DispatchSourceTimerPtr saveDebouncer;  // main thread only
    std::optional<platform::DispatchTime> firstUnsavedAt;  // main thread only: when the pending save began
    // A reschedule of the save is queued on the main thread and has not begun: the changes made
    // meanwhile are covered by it (a burst records thousands, and each reschedule makes a timer).
    std::atomic<bool> rescheduleQueued{false};

    // Write reports, on the persist queue (or under flush's sync) only.
    std::string lastFailure;
    std::size_t lastLeftOut = 0;

    Core(std::string p, BurstDetector& b, EditBatchTracker& e) : path(std::move(p)), bursts(b), batches(e) {}

    void load() {
        auto text = platform::FileOps::readFile(path);
        if (text.isFailure()) {
            if (!platform::FileOps::isNoSuchFile(text.error()))
                Log::recents().error("FileActivityStore: cannot read %{public}s: %{public}s", path,
                                     text.error().localizedDescription());
            return;
        }
        auto decoded = decodeFile(text.value());
        if (!decoded) {
            // Keep what could not be read before the next write replaces it.
            auto aside = platform::FileOps::moveAsideCorrupt(path);
            Log::recents().error("FileActivityStore: %{public}s is unreadable, kept as %{public}s; starting empty", path,
                                 aside.isSuccess() ? aside.value() : std::string("(could not move it aside)"));
            return;
        }
        std::lock_guard guard(lock);
        map = std::move(*decoded);
        if (prune(map, Date::now())) isDirty = true;
    }

    void scheduleSave() {
        if (rescheduleQueued.exchange(true)) return;
        std::weak_ptr<Core> weak = weak_from_this();
        platform::DispatchQueue::main()->async([weak] {
            auto core = weak.lock();
            if (!core) return;
            // A change after this point queues the next reschedule: this one may have read the
            // time before it.
            core->rescheduleQueued = false;
            const auto now = platform::DispatchTime::now();
            if (!core->firstUnsavedAt) core->firstUnsavedAt = now;
            // Each change pushes the save back, but never past the longest wait.
            auto due = now + platform::seconds(saveDelay);
            const auto latest = *core->firstUnsavedAt + platform::seconds(maxSaveDelay);
            if (latest < due) due = latest;
            if (core->saveDebouncer) core->saveDebouncer->cancel();
            core->saveDebouncer = platform::DispatchSourceTimer::make(platform::DispatchQueue::main());
            core->saveDebouncer->schedule(due);
            core->saveDebouncer->setEventHandler([weak] {
                if (auto c = weak.lock()) {
                    c->firstUnsavedAt.reset();
                    c->persistSnapshot();
                }
            });
            core->saveDebouncer->resume();
        });
    }

    ActivityMap takeSnapshot() {
        std::lock_guard guard(lock);
        isDirty = false;
        return map;
    }

    // The timer's work on the main thread is one hand-over: the copy is taken under the lock on
    // the persist queue, right before it is written, so a large map never holds up the main thread.
    void persistSnapshot() {
        std::weak_ptr<Core> weak = weak_from_this();
        persistQueue->async([weak] {
            if (auto core = weak.lock()) core->write(core->takeSnapshot());
        });
    }

    void write(const ActivityMap& copy) {
        std::size_t leftOut = 0;
        const std::string text = encodeFile(copy, &leftOut);
        if (leftOut != lastLeftOut) {
            if (leftOut > 0)
                Log::recents().error("FileActivityStore: %ld entries with paths that are not UTF-8 are kept in memory only",
                                     static_cast<long>(leftOut));
            lastLeftOut = leftOut;
        }
        auto written = platform::FileOps::writeFileAtomically(path, text, 0600);
        if (written.isFailure()) {
            std::string cause = written.error().domain() + ":" + std::to_string(written.error().code());
            if (cause != lastFailure)
                Log::recents().error("FileActivityStore: cannot write %{public}s: %{public}s; will retry at the next save",
                                     path, written.error().localizedDescription());
            lastFailure = std::move(cause);
        } else {
            lastFailure.clear();
        }
    }
};

FileActivityStore& FileActivityStore::shared() {
    static auto* store = new FileActivityStore(defaultFilePath());
    return *store;
}

std::string FileActivityStore::defaultFilePath() {
    return platform::PlatformPaths::applicationSupport() + "/com.qendro.Lumbra/FileActivityStore.json";
}

FileActivityStore::FileActivityStore(std::string filePath, BurstDetector& bursts, EditBatchTracker& batches)
    : core_(std::make_shared<Core>(std::move(filePath), bursts, batches)) {
    core_->load();
}

FileActivityStore::~FileActivityStore() {
    // A save still waiting for its pause, or already writing on the persist queue, finishes here:
    // a store that goes neither loses its last changes nor leaves a temp file beside its file for
    // whoever removes the folder next. The waiting timer holds the core weakly and goes inert.
    auto core = core_;
    core->persistQueue->sync([&] {
        bool dirty = false;
        {
            std::lock_guard guard(core->lock);
            dirty = core->isDirty;
        }
        if (dirty) core->write(core->takeSnapshot());
    });
}

const std::string& FileActivityStore::filePath() const { return core_->path; }

std::string FileActivityStore::encodeFile(const ActivityMap& map, std::size_t* leftOut) {
    JSON root = JSON::object();
    std::size_t skipped = 0;
    for (const auto& [key, activity] : map) {
        // The JSON writer refuses text that is not UTF-8; such entries stay in memory only.
        if (!platform::isValidUTF8(key) || !platform::isValidUTF8(activity.url.path())) {
            ++skipped;
            continue;
        }
        JSON value = JSON::object();
        platform::detail::appendMember(value, "url", activity.url.absoluteString());
        platform::detail::appendMember(value, "activityDate", isoText(activity.activityDate));
        platform::detail::appendMember(value, "source", std::string(rawValue(activity.source)));
        platform::detail::appendMember(root, key, std::move(value));
    }
    if (leftOut) *leftOut = skipped;
    auto text = platform::writeJSON(root);
    return text.isSuccess() ? text.value() : std::string("{}");
}

std::optional<FileActivityStore::ActivityMap> FileActivityStore::decodeFile(std::string_view text) {
    auto root = platform::parseJSON(text);
    if (root.isFailure()) return std::nullopt;
    if (auto current = decodeCurrent(root.value())) return current;
    return decodeLegacy(root.value());
}

bool FileActivityStore::record(const URL& url, ActivitySource source, std::optional<Date> date) {
    return record(url, source, date, nullptr);
}

bool FileActivityStore::recordEdit(const URL& url, std::optional<Date> modificationDate) {
    return record(url, Source::modified, std::nullopt, &modificationDate);
}

bool FileActivityStore::record(const URL& url, ActivitySource source, std::optional<Date> date,
                               const std::optional<Date>* readModification) {
    Core& c = *core_;
    const std::string key = pathKey(url);
    const Date now = Date::now();
    const std::string path = url.path();
    switch (source) {
    case Source::created:
    case Source::dropped: c.bursts.record(path, BurstKind::appearance, now); break;
    case Source::modified:
    case Source::moved:
    case Source::renamed: c.bursts.record(path, BurstKind::edit, now); break;
    case Source::spotlight: break;
    }
    bool trusted = false;
    if (source == Source::modified) {
        trusted = isTrustedEditCandidate(url) && !c.batches.isInBatch(path);
        if (trusted) {
            // A recent content edit: the file's modification date at most 900 s before now (a
            // date in the future passes; no date fails).
            std::optional<Date> modified;
            if (readModification) {
                modified = *readModification;
            } else if (auto attributes = platform::FileOps::attributes(path); attributes.isSuccess()) {
                modified = attributes.value().modificationDate;
            }
            trusted = modified && now - *modified <= recentEditWindow;
        }
    }
    bool changed = false;
    {
        std::lock_guard guard(c.lock);
        std::optional<Date> chosen;
        switch (source) {
        case Source::created:
        case Source::dropped: chosen = date.value_or(now); break;
        case Source::moved:
        case Source::renamed: chosen = now; break;
        case Source::modified:
            if (trusted) {
                chosen = now;
            } else if (auto it = c.map.find(key); it != c.map.end()) {
                chosen = it->second.activityDate;
            } else {
                chosen = date;
            }
            break;
        case Source::spotlight: chosen = date.value_or(Date::distantPast()); break;
        }
        if (chosen) {
            c.map.insert_or_assign(key, FileActivity{url, *chosen, source});
            c.isDirty = true;
            prune(c.map, now);
            changed = true;
        }
    }
    if (changed) c.scheduleSave();
    switch (source) {
    case Source::modified: return trusted;
    case Source::moved:
    case Source::renamed: return true;
    default: return false;
    }
}

void FileActivityStore::move(const URL& from, const URL& to) {
    Core& c = *core_;
    const std::string oldKey = pathKey(from);
    const std::string newKey = pathKey(to);
    const std::string below = oldKey + "/";
    bool moved = false;
    {
        std::lock_guard guard(c.lock);
        // The entries beneath a moved folder follow it to their new paths: the history of its
        // files is the user's, whatever the folder is called.
        std::vector<std::string> inside;
        for (const auto& [key, activity] : c.map)
            if (key.starts_with(below)) inside.push_back(key);
        std::vector<std::pair<std::string, FileActivity>> carried;
        for (const auto& key : inside) {
            auto node = c.map.extract(key);
            FileActivity activity = std::move(node.mapped());
            activity.url = URL::fileURLWithPath(to.path() + key.substr(oldKey.size()), activity.url.hasDirectoryPath());
            carried.emplace_back(newKey + key.substr(oldKey.size()), std::move(activity));
        }
        auto node = c.map.extract(oldKey);
        if (!node.empty()) {
            FileActivity activity = std::move(node.mapped());
            activity.url = to;
            c.map.insert_or_assign(newKey, std::move(activity));
        }
        for (auto& [key, activity] : carried) c.map.insert_or_assign(std::move(key), std::move(activity));
        moved = !node.empty() || !carried.empty();
        if (moved) c.isDirty = true;
    }
    if (moved) c.scheduleSave();
}

void FileActivityStore::remove(const URL& url) {
    Core& c = *core_;
    const std::string key = pathKey(url);
    {
        std::lock_guard guard(c.lock);
        c.map.erase(key);
        c.isDirty = true;
    }
    c.scheduleSave();
}

namespace {

bool onDisk(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Both walks gather under the lock and ask the disk without it (a hanging mount must never hold
// the lock record() takes on the main thread); an entry is dropped only when it is still the one
// that was found gone, so a record made meanwhile for a file that came back survives.
std::size_t FileActivityStore::forget(const std::vector<std::string>& paths, const Exists& exists) {
    if (paths.empty()) return 0;
    std::unordered_set<std::string> keys;
    for (const auto& p : paths) keys.insert(pathKey(p));
    const std::unordered_set<std::string_view> removed(keys.begin(), keys.end());
    std::vector<std::pair<std::string, FileActivity>> candidates;
    {
        std::lock_guard guard(core_->lock);
        // The removed entries and those below a removed folder (the event does not say whether a
        // removed path was a folder): one walk over the map, a look-up per folder above each key,
        // so a folder removed with its thousands of files is not a pass over them per entry.
        for (const auto& [key, activity] : core_->map)
            if (atOrBelowAny(key, removed)) candidates.emplace_back(key, activity);
    }
    return dropGone(std::move(candidates), exists);
}

std::size_t FileActivityStore::pruneMissing(const Exists& exists) {
    std::vector<std::pair<std::string, FileActivity>> candidates;
    {
        std::lock_guard guard(core_->lock);
        candidates.assign(core_->map.begin(), core_->map.end());
    }
    return dropGone(std::move(candidates), exists);
}

std::size_t FileActivityStore::dropGone(std::vector<std::pair<std::string, FileActivity>> candidates,
                                        const Exists& exists) {
    std::erase_if(candidates, [&](const auto& entry) {
        const std::string path = entry.second.url.path();
        return exists ? exists(path) : onDisk(path);
    });
    if (candidates.empty()) return 0;
    std::size_t dropped = 0;
    {
        std::lock_guard guard(core_->lock);
        for (const auto& [key, activity] : candidates)
            if (auto it = core_->map.find(key); it != core_->map.end() && it->second == activity) {
                core_->map.erase(it);
                ++dropped;
            }
        if (dropped) core_->isDirty = true;
    }
    if (dropped) core_->scheduleSave();
    return dropped;
}

FileActivityStore::ActivityMap FileActivityStore::activities(const std::vector<URL>& urls) const {
    std::vector<std::string> keys;
    keys.reserve(urls.size());
    for (const auto& url : urls) keys.push_back(pathKey(url));
    ActivityMap out;
    std::lock_guard guard(core_->lock);
    for (auto& key : keys)
        if (auto it = core_->map.find(key); it != core_->map.end()) out.insert_or_assign(std::move(key), it->second);
    return out;
}

std::vector<std::optional<FileActivityStore::ActivityMark>> FileActivityStore::activityMarksAt(
    const std::vector<std::string>& keys) const {
    std::vector<std::optional<ActivityMark>> out(keys.size());
    std::lock_guard guard(core_->lock);
    if (core_->map.empty()) return out;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (auto it = core_->map.find(keys[i]); it != core_->map.end())
            out[i] = ActivityMark{it->second.activityDate, it->second.source};
    return out;
}

Date FileActivityStore::activityDate(const URL& url, LBCollectionCache& cache) const {
    const std::string key = pathKey(url);
    {
        std::lock_guard guard(core_->lock);
        if (auto it = core_->map.find(key); it != core_->map.end()) return it->second.activityDate;
    }
    return cache.displayDate(url).value_or(Date::distantPast());
}

bool FileActivityStore::hasActivity(const URL& url) const {
    const std::string key = pathKey(url);
    std::lock_guard guard(core_->lock);
    auto it = core_->map.find(key);
    if (it == core_->map.end()) return false;
    const auto s = it->second.source;
    return s == Source::created || s == Source::moved || s == Source::dropped;
}

void FileActivityStore::flush() {
    auto core = core_;
    core_->persistQueue->sync([&] { core->write(core->takeSnapshot()); });
}

FileActivityStore::ActivityMap FileActivityStore::snapshot() const {
    std::lock_guard guard(core_->lock);
    return core_->map;
}

}  // namespace lumbra
