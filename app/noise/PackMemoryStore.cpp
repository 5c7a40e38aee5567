#include "app/noise/PackMemoryStore.h"

#include "app/noise/GroupingDecider.h"
#include "app/model/NoiseText.h"
#include "app/model/PathKey.h"

#include "platform/foundation/UserDefaults.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace lumbra {

using platform::Date;
using platform::DefaultsValue;

namespace {

constexpr const char* packsKey = "packMemory_packs_v1";
constexpr const char* escapedKey = "packMemory_escaped_v1";
constexpr const char* lastFileDateKey = "packMemory_lastFileDate_v1";
constexpr const char* hiddenChildrenKey = "packMemory_hiddenChildren_v1";
constexpr const char* liftDateKey = "packMemory_liftDate_v1";

std::unordered_set<std::string> loadSet(const platform::UserDefaults& d, const char* key) {
    auto array = d.stringArrayForKey(key);
    if (!array) return {};
    return {array->begin(), array->end()};
}

// The whole dictionary, or nothing when any value is not a date.
std::unordered_map<std::string, Date> loadDates(const platform::UserDefaults& d, const char* key) {
    auto dict = d.dictionaryForKey(key);
    std::unordered_map<std::string, Date> out;
    if (!dict) return out;
    for (const auto& [k, v] : *dict) {
        const auto* date = v.getIf<Date>();
        if (!date) return {};
        out.emplace(k, *date);
    }
    return out;
}

std::unordered_map<std::string, std::unordered_set<std::string>> loadLedger(const platform::UserDefaults& d) {
    auto dict = d.dictionaryForKey(hiddenChildrenKey);
    std::unordered_map<std::string, std::unordered_set<std::string>> out;
    if (!dict) return out;
    for (const auto& [k, v] : *dict) {
        const auto* array = v.getIf<DefaultsValue::Array>();
        if (!array) return {};
        auto& set = out[k];
        for (const auto& e : *array) {
            const auto* s = e.getIf<std::string>();
            if (!s) return {};
            set.insert(*s);
        }
    }
    return out;
}

DefaultsValue::Array toArray(const std::unordered_set<std::string>& set) {
    DefaultsValue::Array out;
    for (const auto& s : set) out.emplace_back(s);
    return out;
}

DefaultsValue::Dictionary toDictionary(const std::unordered_map<std::string, Date>& dates) {
    DefaultsValue::Dictionary out;
    for (const auto& [k, d] : dates) out.emplace(k, DefaultsValue(d));
    return out;
}

bool atOrBelow(const std::string& s, const std::string& key) {
    return s == key || (s.size() > key.size() && s.starts_with(key) && s[key.size()] == '/');
}

}  // namespace

PackMemoryStore::PackMemoryStore(platform::UserDefaults& defaults) : defaults_(defaults) { bumpRevision(); }

void PackMemoryStore::bumpRevision() {
    // One counter for every store, so that two stores never share a revision.
    static std::atomic<std::uint64_t> next{0};
    revision_.store(++next);
}

std::shared_ptr<PackMemoryStore> PackMemoryStore::make(platform::UserDefaults& defaults) {
    auto store = std::make_shared<PackMemoryStore>(defaults);
    store->load();
    return store;
}

PackMemoryStore& PackMemoryStore::shared() {
    static auto* store = new std::shared_ptr<PackMemoryStore>(make(platform::UserDefaults::standard()));
    return **store;
}

const platform::DispatchQueuePtr& PackMemoryStore::flushQueue() {
    static auto* queue = new platform::DispatchQueuePtr(platform::DispatchQueue::make(queueLabel, platform::QoS::utility));
    return *queue;
}

void PackMemoryStore::restartHiddenLog() {
    ++hiddenEpoch_;
    hiddenTaken_ = 0;
    hiddenAdded_.clear();
}

void PackMemoryStore::rebuildReverse(State& s) {
    s.hiddenReverse.clear();
    for (const auto& [pack, children] : s.hiddenChildren) s.hiddenReverse.insert(children.begin(), children.end());
}

void PackMemoryStore::load() {
    State s;
    s.packs = loadSet(defaults_, packsKey);
    s.escaped = loadSet(defaults_, escapedKey);
    s.lastFileDate = loadDates(defaults_, lastFileDateKey);
    s.hiddenChildren = loadLedger(defaults_);
    s.liftDate = loadDates(defaults_, liftDateKey);

    const auto cutoff = Date::now() - retention;
    std::unordered_set<std::string> stale;
    for (const auto& [key, date] : s.lastFileDate)
        if (date < cutoff) stale.insert(key);
    for (const auto& key : stale) {
        s.packs.erase(key);
        s.hiddenChildren.erase(key);
        s.liftDate.erase(key);
        s.lastFileDate.erase(key);
    }
    if (!stale.empty())
        std::erase_if(s.escaped, [&](const std::string& k) { return stale.count(noise::parentPath(k)) > 0; });
    rebuildReverse(s);
    {
        std::lock_guard guard(lock_);
        state_ = std::move(s);
        restartHiddenLog();
    }
    bumpRevision();
    if (!stale.empty()) markDirty(all);
}

void PackMemoryStore::markDirty(std::uint8_t stores) {
    // Every change of these sets reaches here after its lock is let go: a reader that took the
    // old revision may have read the new sets, never the other way round.
    if (stores & (packs | escaped | hiddenChildren)) bumpRevision();
    {
        std::lock_guard guard(flushLock_);
        dirtyStores_ |= stores;
        if (flushScheduled_) return;
        flushScheduled_ = true;
    }
    std::weak_ptr<PackMemoryStore> weak = weak_from_this();
    flushQueue()->asyncAfter(platform::DispatchTime::now() + flushDelay, [weak] {
        if (auto store = weak.lock()) store->flush();
    });
}

void PackMemoryStore::flush() {
    std::uint8_t bits;
    {
        std::lock_guard guard(flushLock_);
        bits = dirtyStores_;
        dirtyStores_ = 0;
        flushScheduled_ = false;
    }
    if (!bits) return;
    // Each dirty value is copied under the state lock and written after it is released.
    auto write = [&](std::uint8_t bit, const char* key, auto copy) {
        if (!(bits & bit)) return;
        DefaultsValue value;
        {
            std::lock_guard guard(lock_);
            value = copy();
        }
        defaults_.set(std::move(value), key);
    };
    write(packs, packsKey, [&] { return DefaultsValue(toArray(state_.packs)); });
    write(escaped, escapedKey, [&] { return DefaultsValue(toArray(state_.escaped)); });
    write(lastFileDate, lastFileDateKey, [&] { return DefaultsValue(toDictionary(state_.lastFileDate)); });
    write(hiddenChildren, hiddenChildrenKey, [&] {
        DefaultsValue::Dictionary ledger;
        for (const auto& [k, set] : state_.hiddenChildren) ledger.emplace(k, DefaultsValue(toArray(set)));
        return DefaultsValue(std::move(ledger));
    });
    write(liftDate, liftDateKey, [&] { return DefaultsValue(toDictionary(state_.liftDate)); });
}

std::size_t PackMemoryStore::pruneMissing(const Exists& exists) {
    // Every path the values name, copied under the lock, asked outside it.
    std::unordered_set<std::string> named;
    {
        std::lock_guard guard(lock_);
        const auto& s = state_;
        named.insert(s.packs.begin(), s.packs.end());
        named.insert(s.escaped.begin(), s.escaped.end());
        for (const auto& [k, d] : s.lastFileDate) named.insert(k);
        for (const auto& [k, d] : s.liftDate) named.insert(k);
        for (const auto& [k, children] : s.hiddenChildren) {
            named.insert(k);
            named.insert(children.begin(), children.end());
        }
    }
    std::unordered_set<std::string> gone;
    for (const auto& path : named) {
        struct stat st {};
        if (!(exists ? exists(path) : ::lstat(path.c_str(), &st) == 0)) gone.insert(path);
    }
    if (gone.empty()) return 0;
    std::size_t dropped = 0;
    std::uint8_t dirty = 0;
    {
        std::lock_guard guard(lock_);
        auto& s = state_;
        auto drop = [&](auto& container, std::uint8_t bit, auto keyOf) {
            const auto n = std::erase_if(container, [&](const auto& e) { return gone.contains(keyOf(e)); });
            if (n) dirty |= bit;
            dropped += n;
        };
        const auto self = [](const std::string& k) -> const std::string& { return k; };
        const auto first = [](const auto& e) -> const std::string& { return e.first; };
        drop(s.packs, packs, self);
        drop(s.escaped, escaped, self);
        drop(s.lastFileDate, lastFileDate, first);
        drop(s.liftDate, liftDate, first);
        drop(s.hiddenChildren, hiddenChildren, first);
        for (auto& [pack, children] : s.hiddenChildren) drop(children, hiddenChildren, self);
        if (dirty & hiddenChildren) rebuildReverse(s);
        if (dirty) restartHiddenLog();
    }
    if (dirty) markDirty(dirty);
    return dropped;
}

void PackMemoryStore::forget(const std::string& path) { forget(std::vector<std::string>{path}); }

void PackMemoryStore::forget(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::vector<std::string> normalized;
    normalized.reserve(paths.size());
    for (const auto& path : paths) normalized.push_back(GroupingDecider::normalizedKey(path));
    const std::unordered_set<std::string_view> keys(normalized.begin(), normalized.end());
    const auto hit = [&](const std::string& x) { return atOrBelowAny(x, keys); };
    bool changed;
    {
        std::lock_guard guard(lock_);
        auto& s = state_;
        const auto before = s.packs.size() + s.escaped.size() + s.lastFileDate.size() + s.hiddenChildren.size() +
                            s.liftDate.size();
        std::erase_if(s.packs, hit);
        std::erase_if(s.escaped, hit);
        std::erase_if(s.lastFileDate, [&](const auto& e) { return hit(e.first); });
        std::erase_if(s.hiddenChildren, [&](const auto& e) { return hit(e.first); });
        std::erase_if(s.liftDate, [&](const auto& e) { return hit(e.first); });
        // The removed items themselves leave every pack's ledger, or each deleted hidden file would
        // stay in the stored ledger for good.
        bool childGone = false;
        for (auto& [pack, children] : s.hiddenChildren)
            childGone = std::erase_if(children, [&](const std::string& child) { return keys.contains(child); }) > 0 ||
                        childGone;
        rebuildReverse(s);
        const auto after = s.packs.size() + s.escaped.size() + s.lastFileDate.size() + s.hiddenChildren.size() +
                           s.liftDate.size();
        changed = after != before || childGone;
        if (changed) restartHiddenLog();
    }
    if (changed) markDirty(all);
}

void PackMemoryStore::rename(const std::string& from, const std::string& to) {
    const auto f = GroupingDecider::normalizedKey(from);
    const auto t = GroupingDecider::normalizedKey(to);
    if (f == t) return;
    auto hit = [&](const std::string& s) { return atOrBelow(s, f); };
    auto map = [&](const std::string& s) { return hit(s) ? t + s.substr(f.size()) : s; };
    {
        std::lock_guard guard(lock_);
        auto& s = state_;
        bool affected = false;
        for (const auto& x : s.packs) affected = affected || hit(x);
        for (const auto& x : s.escaped) affected = affected || hit(x);
        for (const auto& [k, d] : s.lastFileDate) affected = affected || hit(k);
        for (const auto& [k, d] : s.liftDate) affected = affected || hit(k);
        for (const auto& [k, set] : s.hiddenChildren) {
            affected = affected || hit(k);
            for (const auto& c : set) affected = affected || hit(c);
        }
        if (!affected) return;
        std::unordered_set<std::string> packs, esc;
        for (const auto& x : s.packs) packs.insert(map(x));
        for (const auto& x : s.escaped) esc.insert(map(x));
        auto remapDates = [&](const std::unordered_map<std::string, Date>& in) {
            std::unordered_map<std::string, Date> out;
            for (const auto& [k, d] : in) {
                auto [it, inserted] = out.emplace(map(k), d);
                if (!inserted && d > it->second) it->second = d;
            }
            return out;
        };
        std::unordered_map<std::string, std::unordered_set<std::string>> ledger;
        for (const auto& [k, set] : s.hiddenChildren) {
            auto& target = ledger[map(k)];
            for (const auto& c : set) target.insert(map(c));
        }
        s.packs = std::move(packs);
        s.escaped = std::move(esc);
        s.lastFileDate = remapDates(s.lastFileDate);
        s.liftDate = remapDates(s.liftDate);
        s.hiddenChildren = std::move(ledger);
        rebuildReverse(s);
        restartHiddenLog();
    }
    markDirty(all);
}

void PackMemoryStore::recordPack(const std::string& folderPath, Date fileDate) {
    const auto k = GroupingDecider::normalizedKey(folderPath);
    std::uint8_t dirty = 0;
    {
        std::lock_guard guard(lock_);
        if (state_.packs.insert(k).second) dirty |= packs;
        // Mark the date whenever one is set, also for a known pack: a date that never reaches the
        // defaults would leave the pack without one after the next launch, and a pack without a
        // date is never pruned.
        if (state_.lastFileDate.emplace(k, fileDate).second) dirty |= lastFileDate;
    }
    if (dirty) markDirty(dirty);
}

void PackMemoryStore::removePack(const std::string& folderPath) {
    const auto k = GroupingDecider::normalizedKey(folderPath);
    bool held;
    {
        std::lock_guard guard(lock_);
        held = state_.packs.erase(k) + state_.hiddenChildren.erase(k) + state_.liftDate.erase(k) > 0;
        if (held) {
            rebuildReverse(state_);
            restartHiddenLog();
        }
    }
    if (held) markDirty(packs | hiddenChildren | liftDate);
}

void PackMemoryStore::addHiddenChildren(const std::unordered_set<std::string>& childKeys, const std::string& packKey) {
    if (childKeys.empty()) return;
    bool grew = false;
    {
        std::lock_guard guard(lock_);
        auto& entry = state_.hiddenChildren[packKey];
        for (const auto& c : childKeys)
            if (entry.insert(c).second) {
                grew = true;
                if (state_.hiddenReverse.insert(c).second) hiddenAdded_.push_back(c);
            }
    }
    if (grew) markDirty(hiddenChildren);
}

void PackMemoryStore::raiseLiftDate(const std::string& packKey, Date date) {
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        auto it = state_.liftDate.find(packKey);
        if (it == state_.liftDate.end() || it->second < date) {
            state_.liftDate[packKey] = date;
            changed = true;
        }
    }
    if (changed) markDirty(liftDate);
}

bool PackMemoryStore::touchLastFileDate(const std::string& packKey, Date date) {
    std::lock_guard guard(lock_);
    auto it = state_.lastFileDate.find(packKey);
    if (it != state_.lastFileDate.end() && it->second >= date) return false;
    state_.lastFileDate[packKey] = date;
    return true;
}

void PackMemoryStore::addEscaped(const std::string& filePath) {
    const auto k = GroupingDecider::normalizedKey(filePath);
    bool added;
    {
        std::lock_guard guard(lock_);
        added = state_.escaped.insert(k).second;
    }
    if (added) markDirty(escaped);
}

void PackMemoryStore::clearEscaped(const std::unordered_set<std::string>& fileKeys) {
    if (fileKeys.empty()) return;
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        if (state_.escaped.empty()) return;
        for (const auto& k : fileKeys)
            if (state_.escaped.erase(k) > 0) {
                changed = true;
                // No longer escaped, a file of a ledger is hidden again.
                if (state_.hiddenReverse.contains(k)) hiddenAdded_.push_back(k);
            }
    }
    if (changed) markDirty(escaped);
}

bool PackMemoryStore::isPack(const std::string& key) const {
    std::lock_guard guard(lock_);
    return state_.packs.count(key) > 0;
}

bool PackMemoryStore::isRememberedHiddenChild(const std::string& key) const {
    std::lock_guard guard(lock_);
    return state_.hiddenReverse.count(key) > 0;
}

std::optional<Date> PackMemoryStore::lastFileDateFor(const std::string& packKey) const {
    std::lock_guard guard(lock_);
    auto it = state_.lastFileDate.find(packKey);
    if (it == state_.lastFileDate.end()) return std::nullopt;
    return it->second;
}

std::optional<Date> PackMemoryStore::liftDateFor(const std::string& packKey) const {
    std::lock_guard guard(lock_);
    auto it = state_.liftDate.find(packKey);
    if (it == state_.liftDate.end()) return std::nullopt;
    return it->second;
}

std::unordered_set<std::string> PackMemoryStore::packsCopy() const {
    std::lock_guard guard(lock_);
    return state_.packs;
}

std::unordered_set<std::string> PackMemoryStore::escapedCopy() const {
    std::lock_guard guard(lock_);
    return state_.escaped;
}

std::unordered_set<std::string> PackMemoryStore::hiddenReverseCopy(HiddenMark* mark) const {
    std::lock_guard guard(lock_);
    if (mark) {
        hiddenTaken_ += hiddenAdded_.size();
        hiddenAdded_.clear();
        *mark = {hiddenEpoch_, hiddenTaken_};
    }
    return state_.hiddenReverse;
}

std::optional<std::vector<std::string>> PackMemoryStore::hiddenAddedSince(HiddenMark& mark) const {
    std::lock_guard guard(lock_);
    if (mark.epoch != hiddenEpoch_ || mark.length != hiddenTaken_) return std::nullopt;
    std::vector<std::string> added = std::move(hiddenAdded_);
    hiddenAdded_.clear();
    hiddenTaken_ += added.size();
    mark.length = hiddenTaken_;
    return added;
}

PackMemoryStore::State PackMemoryStore::stateCopy() const {
    std::lock_guard guard(lock_);
    return state_;
}

}  // namespace lumbra
