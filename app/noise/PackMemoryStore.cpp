/*
 * Remembers packs, their hidden children and the files that escaped, and keeps them in the user
 * defaults. Each value sits in a slot of its own: long reads pin a slot under the lock and work on
 * it with the lock let go, while `change` edits an unpinned slot in place and replaces a pinned
 * one by a copy. After a change the caller marks what is dirty, which moves the revision and
 * schedules one delayed flush for the whole burst. A count per hidden child and a log of newly
 * hidden ones are kept in step with the ledger.
 */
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

// The names under which the values are stored: after a renaming, what was saved under the old name
// is no longer read. The reverse counts have no key because `load` makes them from the ledger.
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

// One malformed entry discards the whole ledger, as in loadDates, so a half-read ledger is never
// taken for a full one. A pack whose array is empty still gets its entry.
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

// The slash test respects component borders: "/a/b/c" lies below "/a/b", "/a/bc" does not.
bool atOrBelow(const std::string& s, const std::string& key) {
    return s == key || (s.size() > key.size() && s.starts_with(key) && s[key.size()] == '/');
}

// The derived set of hidden keys, beside the five stored values in a change's `touched`.
constexpr std::uint8_t reverseSlot = 32;

// Calls `f(bit, slot...)` for each slot of the given Slots, the same member of each at a time.
template <class F, class... S>
void eachSlot(F&& f, S&... slots) {
    // Slots go to `f` even when null. Those of the live state are filled from construction on, but
    // a pinned or copied set holds only the chosen ones, hence the null tests in the callbacks.
    f(PackMemoryStore::packs, slots.packs...);
    f(PackMemoryStore::escaped, slots.escaped...);
    f(PackMemoryStore::lastFileDate, slots.lastFileDate...);
    f(PackMemoryStore::hiddenChildren, slots.hiddenChildren...);
    f(PackMemoryStore::liftDate, slots.liftDate...);
    f(reverseSlot, slots.hiddenReverse...);
}

template <class T>
std::shared_ptr<T> freshSlot(decltype(T::value) value) {
    // The pin count starts at zero, so a copy swapped in by `change` can be edited in place until
    // a reader pins it.
    return std::make_shared<T>(T{std::move(value), 0});
}

}  // namespace

// Fills every slot with an empty value, since the lookups dereference them without a test. Reading
// the defaults is left to `load`.
PackMemoryStore::PackMemoryStore(platform::UserDefaults& defaults) : defaults_(defaults) {
    eachSlot(
        [](std::uint8_t, auto& slot) { slot = freshSlot<typename std::decay_t<decltype(slot)>::element_type>({}); },
        state_);
    bumpRevision();
}

void PackMemoryStore::bumpRevision() {
    // One counter for every store, so that two stores never share a revision.
    static std::atomic<std::uint64_t> next{0};
    // Incremented before use, so the first revision handed out is 1 and 0 never names a store's
    // state.
    revision_.store(++next);
}

// The store has to be owned by a shared pointer before `load` runs: `load` may mark values dirty,
// and the delayed flush reaches the store through weak_from_this, which is empty for an object
// without such an owner.
std::shared_ptr<PackMemoryStore> PackMemoryStore::make(platform::UserDefaults& defaults) {
    auto store = std::make_shared<PackMemoryStore>(defaults);
    store->load();
    return store;
}

PackMemoryStore& PackMemoryStore::shared() {
    // Allocated once and never deleted, so the store can still be used while other statics are
    // being destroyed at exit.
    static auto* store = new std::shared_ptr<PackMemoryStore>(make(platform::UserDefaults::standard()));
    return **store;
}

const platform::DispatchQueuePtr& PackMemoryStore::flushQueue() {
    static auto* queue = new platform::DispatchQueuePtr(platform::DispatchQueue::make(queueLabel, platform::QoS::utility));
    return *queue;
}

// The log records additions only, so it cannot express a key that left or was renamed. A new epoch
// makes the marks handed out before fail in hiddenAddedSince, and their holders have to take a
// full copy again. Call it with the state lock held.
void PackMemoryStore::restartHiddenLog() {
    ++hiddenEpoch_;
    hiddenTaken_ = 0;
    hiddenAdded_.clear();
}

// A child's count is the number of ledgers naming it: listed under two packs it is 2, and it stays
// hidden when one of them goes.
void PackMemoryStore::rebuildReverse(const Ledger& ledger, HiddenCounts& reverse) {
    reverse.clear();
    for (const auto& [pack, children] : ledger)
        for (const auto& child : children) ++reverse[child];
}

namespace {

std::unordered_set<std::string> hiddenKeys(const std::unordered_map<std::string, std::uint32_t>& counts) {
    std::unordered_set<std::string> keys;
    keys.reserve(counts.size());
    for (const auto& [key, count] : counts) keys.insert(key);
    return keys;
}

}  // namespace

PackMemoryStore::Values PackMemoryStore::valuesLocked() {
    return {state_.packs->value,          state_.escaped->value,  state_.lastFileDate->value,
            state_.hiddenChildren->value, state_.liftDate->value, state_.hiddenReverse->value};
}

// Must run under the lock. The shared pointer in the result keeps the value alive, and the pin
// count tells `change` not to write into it; neither does the other's work. Slots that were not
// asked for stay null.
PackMemoryStore::Slots PackMemoryStore::pinLocked(std::uint8_t bits) const {
    Slots pinned;
    eachSlot(
        [&](std::uint8_t bit, const auto& slot, auto& out) {
            if (!(bits & bit)) return;
            ++slot->pins;
            out = slot;
        },
        state_, pinned);
    return pinned;
}

// Every pinLocked needs this call, because letting go of the pointers does not lower the count. A
// pin left standing would make the next change copy the value for nothing.
void PackMemoryStore::unpin(Slots& pinned) const {
    {
        std::lock_guard guard(lock_);
        eachSlot([](std::uint8_t, auto& slot) { if (slot) --slot->pins; }, pinned);
    }
    // A slot a change replaced meanwhile is freed here, with the lock let go.
    pinned = {};
}

// Runs `apply` exactly once, under the lock, when none of the touched slots is pinned. Otherwise
// it pins the held slots itself, copies them unlocked and goes round again to swap the copies in.
// Its own pin stops other changes from editing the originals meanwhile; they have to swap too.
// Since `apply` holds the lock, it must not call back into a method that takes it, and marking
// dirty waits until `change` has returned.
template <class Apply>
void PackMemoryStore::change(std::uint8_t touched, Apply&& apply) {
    Slots pinned, copies;
    for (;;) {
        // What the last round copied and the values it copied, freed after the lock is let go.
        Slots replaced = std::move(pinned), unused = std::move(copies);
        {
            std::lock_guard guard(lock_);
            // The pins of the last round come off first, or this change would see its own pins
            // below and copy without end.
            eachSlot([](std::uint8_t, auto& slot) { if (slot) --slot->pins; }, replaced);
            // Copies stand in for their values unless another change swapped its own in first.
            bool current = true;
            // An unchanged pointer proves that the copy is still up to date, as a pinned value is
            // not edited in place. If just one slot was replaced, all the copies are dropped:
            // writing them back would undo the other change.
            eachSlot([&](std::uint8_t, const auto& slot, const auto& was) { current = current && (!was || slot == was); },
                     state_, replaced);
            if (current)
                eachSlot([](std::uint8_t, auto& slot, auto& copy) { if (copy) slot = std::move(copy); }, state_, unused);
            std::uint8_t held = 0;
            // Tested again after the swap: a slot that was free in the last round may have been
            // pinned since and then needs a copy too.
            eachSlot([&](std::uint8_t bit, const auto& slot) { if ((touched & bit) && slot->pins) held |= bit; },
                     state_);
            if (!held) {
                apply(valuesLocked());
                return;
            }
            pinned = pinLocked(held);
        }
        // A reader holds these values as they are: the change goes to copies, made with the lock
        // let go, so that nobody waits for a copy of the ledger.
        eachSlot(
            [](std::uint8_t, const auto& slot, auto& copy) {
                if (slot) copy = freshSlot<typename std::decay_t<decltype(slot)>::element_type>(slot->value);
            },
            pinned, copies);
    }
}

// Reads and prunes everything in locals and takes the lock only to swap the result in. The
// replaced values end up in `loaded` and are freed after the lock is let go.
void PackMemoryStore::load() {
    Keys packSet = loadSet(defaults_, packsKey);
    Keys escapedSet = loadSet(defaults_, escapedKey);
    Dates lastDates = loadDates(defaults_, lastFileDateKey);
    Ledger ledger = loadLedger(defaults_);
    Dates liftDates = loadDates(defaults_, liftDateKey);
    HiddenCounts reverse;

    const auto cutoff = Date::now() - retention;
    std::unordered_set<std::string> stale;
    // Only a pack with a recorded date can grow stale. The keys are collected first because
    // erasing from the map while walking it would break the loop.
    for (const auto& [key, date] : lastDates)
        if (date < cutoff) stale.insert(key);
    for (const auto& key : stale) {
        packSet.erase(key);
        ledger.erase(key);
        liftDates.erase(key);
        lastDates.erase(key);
    }
    // An escaped file goes with its pack: when "/a/p" is stale, "/a/p/x.txt" is dropped because
    // its parent is in the set.
    if (!stale.empty())
        std::erase_if(escapedSet, [&](const std::string& k) { return stale.count(noise::parentPath(k)) > 0; });
    rebuildReverse(ledger, reverse);
    Slots loaded{freshSlot<Slot<Keys>>(std::move(packSet)),    freshSlot<Slot<Keys>>(std::move(escapedSet)),
                 freshSlot<Slot<Dates>>(std::move(lastDates)), freshSlot<Slot<Ledger>>(std::move(ledger)),
                 freshSlot<Slot<Dates>>(std::move(liftDates)), freshSlot<Slot<HiddenCounts>>(std::move(reverse))};
    {
        std::lock_guard guard(lock_);
        std::swap(state_, loaded);
        restartHiddenLog();
    }
    // Needed even when nothing was stale, since markDirty, which would also move the revision, is
    // then not called.
    bumpRevision();
    if (!stale.empty()) markDirty(all);
}

void PackMemoryStore::markDirty(std::uint8_t stores) {
    // Every change of these sets reaches here after its lock is let go: a reader that took the
    // old revision may have read the new sets, never the other way round.
    if (stores & (packs | escaped | hiddenChildren)) bumpRevision();
    {
        std::lock_guard guard(flushLock_);
        // The bits are added before the early return, so a flush that is already scheduled picks
        // up this change too.
        dirtyStores_ |= stores;
        if (flushScheduled_) return;
        flushScheduled_ = true;
    }
    // A weak pointer, so that a pending flush does not keep the store alive; if the store is gone
    // by then, the block does nothing.
    std::weak_ptr<PackMemoryStore> weak = weak_from_this();
    flushQueue()->asyncAfter(platform::DispatchTime::now() + flushDelay, [weak] {
        if (auto store = weak.lock()) store->flush();
    });
}

void PackMemoryStore::setFlushSeamForTesting(std::function<void()> seam) {
    std::lock_guard guard(flushLock_);
    flushSeam_ = std::move(seam);
}

void PackMemoryStore::flush() {
    std::uint8_t bits;
    std::function<void()> seam;
    {
        std::lock_guard guard(flushLock_);
        // The bits and the schedule flag are cleared in one step. A change arriving during the
        // write therefore sets its bit anew and schedules another flush, so it is not lost.
        bits = dirtyStores_;
        dirtyStores_ = 0;
        flushScheduled_ = false;
        seam = flushSeam_;
    }
    if (!bits) return;
    // The dirty values are pinned under the state lock and converted and written after it is let
    // go: after a burst the ledger holds thousands of paths, and the main thread asks the store
    // about each file it registers meanwhile.
    Slots pinned;
    {
        std::lock_guard guard(lock_);
        pinned = pinLocked(bits & all);
    }
    // Runs while the values are pinned and no lock is held, so a test can make a change here and
    // meet the copying path of `change`.
    if (seam) seam();
    std::vector<std::pair<const char*, DefaultsValue>> values;
    if (pinned.packs) values.emplace_back(packsKey, DefaultsValue(toArray(pinned.packs->value)));
    if (pinned.escaped) values.emplace_back(escapedKey, DefaultsValue(toArray(pinned.escaped->value)));
    if (pinned.lastFileDate)
        values.emplace_back(lastFileDateKey, DefaultsValue(toDictionary(pinned.lastFileDate->value)));
    if (pinned.hiddenChildren) {
        DefaultsValue::Dictionary ledger;
        for (const auto& [k, set] : pinned.hiddenChildren->value) ledger.emplace(k, DefaultsValue(toArray(set)));
        values.emplace_back(hiddenChildrenKey, DefaultsValue(std::move(ledger)));
    }
    if (pinned.liftDate) values.emplace_back(liftDateKey, DefaultsValue(toDictionary(pinned.liftDate->value)));
    // The converted values are independent of the slots by now, so the pins come off before the
    // writes and changes made meanwhile need no copies.
    unpin(pinned);
    for (auto& [key, value] : values) defaults_.set(std::move(value), key);
}

// Drops what no longer exists and returns the number of entries erased, not of paths: a missing
// folder that is a pack with a date and a ledger counts 3. `exists` replaces the disk test when
// given.
std::size_t PackMemoryStore::pruneMissing(const Exists& exists) {
    // Every path the values name, gathered from pinned values with the lock let go and asked
    // outside it.
    std::unordered_set<std::string> named;
    {
        Slots pinned;
        {
            std::lock_guard guard(lock_);
            pinned = pinLocked(all);
        }
        named.insert(pinned.packs->value.begin(), pinned.packs->value.end());
        named.insert(pinned.escaped->value.begin(), pinned.escaped->value.end());
        for (const auto& [k, d] : pinned.lastFileDate->value) named.insert(k);
        for (const auto& [k, d] : pinned.liftDate->value) named.insert(k);
        for (const auto& [k, children] : pinned.hiddenChildren->value) {
            named.insert(k);
            named.insert(children.begin(), children.end());
        }
        unpin(pinned);
    }
    std::unordered_set<std::string> gone;
    for (const auto& path : named) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link whose target is missing still counts as
        // present.
        if (!(exists ? exists(path) : ::lstat(path.c_str(), &st) == 0)) gone.insert(path);
    }
    if (gone.empty()) return 0;
    std::size_t dropped = 0;
    std::uint8_t dirty = 0;
    // The values may have changed while the disk was asked, so the missing paths are erased from
    // the current values instead of writing back the pinned ones.
    change(all | reverseSlot, [&](Values s) {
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
        // The ledgers of missing packs go first and count as one entry each; the next step then
        // looks for missing children in the ledgers that remain.
        drop(s.hiddenChildren, hiddenChildren, first);
        for (auto& [pack, children] : s.hiddenChildren) drop(children, hiddenChildren, self);
        if (dirty & hiddenChildren) rebuildReverse(s.hiddenChildren, s.hiddenReverse);
        if (dirty) restartHiddenLog();
    });
    if (dirty) markDirty(dirty);
    return dropped;
}

void PackMemoryStore::forget(const std::string& path) { forget(std::vector<std::string>{path}); }

void PackMemoryStore::forget(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::vector<std::string> normalized;
    normalized.reserve(paths.size());
    for (const auto& path : paths) normalized.push_back(GroupingDecider::normalizedKey(path));
    // The keys are views into `normalized`, which must stay untouched from here on; the set is
    // built only after the vector is complete.
    const std::unordered_set<std::string_view> keys(normalized.begin(), normalized.end());
    const auto hit = [&](const std::string& x) { return atOrBelowAny(x, keys); };
    bool changed = false;
    change(all | reverseSlot, [&](Values s) {
        // The steps below only erase, so a smaller sum proves that something went. A child leaving
        // a surviving ledger does not alter the sum, which is why childGone is kept beside it.
        const auto before = s.packs.size() + s.escaped.size() + s.lastFileDate.size() + s.hiddenChildren.size() +
                            s.liftDate.size();
        std::erase_if(s.packs, hit);
        std::erase_if(s.escaped, hit);
        std::erase_if(s.lastFileDate, [&](const auto& e) { return hit(e.first); });
        // The reverse counts follow each child that leaves a ledger, instead of being made again
        // from the whole ledger: a folder removed with its thousands of hidden files comes in many
        // removal signals, each on the main thread.
        const auto leaveReverse = [&](const std::string& child) {
            if (auto it = s.hiddenReverse.find(child); it != s.hiddenReverse.end() && --it->second == 0)
                s.hiddenReverse.erase(it);
        };
        std::erase_if(s.hiddenChildren, [&](const auto& e) {
            if (!hit(e.first)) return false;
            for (const auto& child : e.second) leaveReverse(child);
            return true;
        });
        std::erase_if(s.liftDate, [&](const auto& e) { return hit(e.first); });
        // The removed items themselves leave every pack's ledger, or each deleted hidden file would
        // stay in the stored ledger for good.
        bool childGone = false;
        // The erase stands left of the `||`, so it runs for each pack; the other way round, the
        // first hit would skip the remaining ledgers.
        for (auto& [pack, children] : s.hiddenChildren)
            childGone = std::erase_if(children, [&](const std::string& child) {
                            if (!keys.contains(child)) return false;
                            leaveReverse(child);
                            return true;
                        }) > 0 ||
                        childGone;
        const auto after = s.packs.size() + s.escaped.size() + s.lastFileDate.size() + s.hiddenChildren.size() +
                           s.liftDate.size();
        changed = after != before || childGone;
        if (changed) restartHiddenLog();
    });
    if (changed) markDirty(all);
}

// Moves a path and everything below it to a new place in all the values. With "/a/b" renamed to
// "/x", "/a/b/c" becomes "/x/c" and "/a/bc" stays. A rename that touches no remembered path leaves
// the values, the revision and the log alone.
void PackMemoryStore::rename(const std::string& from, const std::string& to) {
    const auto f = GroupingDecider::normalizedKey(from);
    const auto t = GroupingDecider::normalizedKey(to);
    if (f == t) return;
    auto hit = [&](const std::string& s) { return atOrBelow(s, f); };
    auto map = [&](const std::string& s) { return hit(s) ? t + s.substr(f.size()) : s; };
    bool affected = false;
    change(all | reverseSlot, [&](Values s) {
        for (const auto& x : s.packs) affected = affected || hit(x);
        for (const auto& x : s.escaped) affected = affected || hit(x);
        for (const auto& [k, d] : s.lastFileDate) affected = affected || hit(k);
        for (const auto& [k, d] : s.liftDate) affected = affected || hit(k);
        for (const auto& [k, set] : s.hiddenChildren) {
            affected = affected || hit(k);
            for (const auto& c : set) affected = affected || hit(c);
        }
        if (!affected) return;
        std::unordered_set<std::string> packSet, esc;
        for (const auto& x : s.packs) packSet.insert(map(x));
        for (const auto& x : s.escaped) esc.insert(map(x));
        auto remapDates = [&](const std::unordered_map<std::string, Date>& in) {
            std::unordered_map<std::string, Date> out;
            for (const auto& [k, d] : in) {
                // Two old keys can land on one new key when the target was known already; the
                // later date wins, so the pack does not grow stale too early.
                auto [it, inserted] = out.emplace(map(k), d);
                if (!inserted && d > it->second) it->second = d;
            }
            return out;
        };
        std::unordered_map<std::string, std::unordered_set<std::string>> ledger;
        for (const auto& [k, set] : s.hiddenChildren) {
            // Packs that land on the same key have their children united instead of one ledger
            // replacing the other.
            auto& target = ledger[map(k)];
            for (const auto& c : set) target.insert(map(c));
        }
        s.packs = std::move(packSet);
        s.escaped = std::move(esc);
        s.lastFileDate = remapDates(s.lastFileDate);
        s.liftDate = remapDates(s.liftDate);
        s.hiddenChildren = std::move(ledger);
        rebuildReverse(s.hiddenChildren, s.hiddenReverse);
        restartHiddenLog();
    });
    if (affected) markDirty(all);
}

void PackMemoryStore::recordPack(const std::string& folderPath, Date fileDate) {
    const auto k = GroupingDecider::normalizedKey(folderPath);
    std::uint8_t dirty = 0;
    change(packs | lastFileDate, [&](Values s) {
        // The date is only set when there is none: emplace leaves an existing one alone, and
        // touchLastFileDate is what moves it forward.
        if (s.packs.insert(k).second) dirty |= packs;
        // Mark the date whenever one is set, also for a known pack: a date that never reaches the
        // defaults would leave the pack without one after the next launch, and a pack without a
        // date is never pruned.
        if (s.lastFileDate.emplace(k, fileDate).second) dirty |= lastFileDate;
    });
    if (dirty) markDirty(dirty);
}

void PackMemoryStore::removePack(const std::string& folderPath) {
    const auto k = GroupingDecider::normalizedKey(folderPath);
    bool held = false;
    change(packs | hiddenChildren | liftDate | reverseSlot, [&](Values s) {
        // Added with `+` rather than joined with `||`, so that the lift date is erased even when
        // the pack itself was found.
        held = s.packs.erase(k) + s.liftDate.erase(k) > 0;
        if (auto ledger = s.hiddenChildren.find(k); ledger != s.hiddenChildren.end()) {
            // Only the pack's own keys are counted down: a grouping pass may remove a pack while
            // the ledger holds a burst's files under others.
            for (const auto& child : ledger->second)
                if (auto count = s.hiddenReverse.find(child); count != s.hiddenReverse.end() && --count->second == 0)
                    s.hiddenReverse.erase(count);
            s.hiddenChildren.erase(ledger);
            held = true;
        }
        // Children may have left the hidden set, which the log of additions cannot tell.
        if (held) restartHiddenLog();
    });
    if (held) markDirty(packs | hiddenChildren | liftDate);
}

// The keys are used as given, unlike in recordPack, so callers have to pass them already
// normalized; otherwise `forget` and `rename` would not find them.
void PackMemoryStore::addHiddenChildren(const std::unordered_set<std::string>& childKeys, const std::string& packKey) {
    if (childKeys.empty()) return;
    bool grew = false;
    change(hiddenChildren | reverseSlot, [&](Values s) {
        auto& entry = s.hiddenChildren[packKey];
        for (const auto& c : childKeys)
            if (entry.insert(c).second) {
                grew = true;
                // Logged only when the first ledger names the child. A second pack naming it
                // raises the count to 2, but the file was hidden before, so a reader following the
                // log needs no news.
                if (++s.hiddenReverse[c] == 1) hiddenAdded_.push_back(c);
            }
    });
    if (grew) markDirty(hiddenChildren);
}

// The lift date only moves forward: an equal or earlier date changes nothing and causes no write.
void PackMemoryStore::raiseLiftDate(const std::string& packKey, Date date) {
    bool changed = false;
    change(liftDate, [&](Values s) {
        auto it = s.liftDate.find(packKey);
        if (it == s.liftDate.end() || it->second < date) {
            s.liftDate[packKey] = date;
            changed = true;
        }
    });
    if (changed) markDirty(liftDate);
}

// Moves the date forward only and tells whether it did. It does not mark anything dirty, so the
// new date reaches the defaults only with a later markDirty that includes lastFileDate.
bool PackMemoryStore::touchLastFileDate(const std::string& packKey, Date date) {
    bool stored = false;
    change(lastFileDate, [&](Values s) {
        auto it = s.lastFileDate.find(packKey);
        if (it != s.lastFileDate.end() && it->second >= date) return;
        s.lastFileDate[packKey] = date;
        stored = true;
    });
    return stored;
}

void PackMemoryStore::addEscaped(const std::string& filePath) {
    const auto k = GroupingDecider::normalizedKey(filePath);
    bool added = false;
    // Only a new key counts as a change; escaping the same file twice neither moves the revision
    // nor schedules a write.
    change(escaped, [&](Values s) { added = s.escaped.insert(k).second; });
    if (added) markDirty(escaped);
}

void PackMemoryStore::clearEscaped(const std::unordered_set<std::string>& fileKeys) {
    if (fileKeys.empty()) return;
    bool changed = false;
    change(escaped, [&](Values s) {
        if (s.escaped.empty()) return;
        for (const auto& k : fileKeys)
            if (s.escaped.erase(k) > 0) {
                changed = true;
                // No longer escaped, a file of a ledger is hidden again.
                if (s.hiddenReverse.contains(k)) hiddenAdded_.push_back(k);
            }
    });
    if (changed) markDirty(escaped);
}

bool PackMemoryStore::isPack(const std::string& key) const {
    std::lock_guard guard(lock_);
    return state_.packs->value.count(key) > 0;
}

// Counts are erased when they reach zero, so presence alone means that at least one ledger names
// the key. Whether the file has escaped is not considered here.
bool PackMemoryStore::isRememberedHiddenChild(const std::string& key) const {
    std::lock_guard guard(lock_);
    return state_.hiddenReverse->value.count(key) > 0;
}

std::optional<Date> PackMemoryStore::lastFileDateFor(const std::string& packKey) const {
    std::lock_guard guard(lock_);
    const auto& dates = state_.lastFileDate->value;
    auto it = dates.find(packKey);
    if (it == dates.end()) return std::nullopt;
    // Returned by value, so nothing points into the slot once the lock is let go.
    return it->second;
}

std::optional<Date> PackMemoryStore::liftDateFor(const std::string& packKey) const {
    std::lock_guard guard(lock_);
    const auto& dates = state_.liftDate->value;
    auto it = dates.find(packKey);
    if (it == dates.end()) return std::nullopt;
    return it->second;
}

std::unordered_set<std::string> PackMemoryStore::packsCopy() const {
    Slots pinned;
    {
        std::lock_guard guard(lock_);
        pinned = pinLocked(packs);
    }
    // Copied without the lock. A change arriving meanwhile goes to a new slot, so the result is
    // the set as it stood when it was pinned.
    auto copy = pinned.packs->value;
    unpin(pinned);
    return copy;
}

std::unordered_set<std::string> PackMemoryStore::escapedCopy() const {
    Slots pinned;
    {
        std::lock_guard guard(lock_);
        pinned = pinLocked(escaped);
    }
    auto copy = pinned.escaped->value;
    unpin(pinned);
    return copy;
}

std::unordered_set<std::string> PackMemoryStore::hiddenReverseCopy(HiddenMark* mark) const {
    Slots pinned;
    {
        std::lock_guard guard(lock_);
        // The mark and the pinned set are taken together: the copy holds the log up to the mark.
        if (mark) {
            // Entries still waiting in the log are counted as taken and thrown away, since the
            // copy contains them: with 5 taken and 2 waiting, the mark gets length 7. A caller
            // without a mark leaves the log as it is.
            hiddenTaken_ += hiddenAdded_.size();
            hiddenAdded_.clear();
            *mark = {hiddenEpoch_, hiddenTaken_};
        }
        pinned = pinLocked(reverseSlot);
    }
    auto copy = hiddenKeys(pinned.hiddenReverse->value);
    unpin(pinned);
    return copy;
}

std::optional<std::vector<std::string>> PackMemoryStore::hiddenAddedSince(HiddenMark& mark) const {
    std::lock_guard guard(lock_);
    // The log serves one follower at a time. If another reader has taken entries since, the
    // lengths differ, and after a restart the epochs do; in both cases the answer is nothing, and
    // the caller has to start again from hiddenReverseCopy with a new mark.
    if (mark.epoch != hiddenEpoch_ || mark.length != hiddenTaken_) return std::nullopt;
    std::vector<std::string> added = std::move(hiddenAdded_);
    // A moved-from vector is valid but its content is not specified, so it is emptied explicitly
    // before new entries arrive.
    hiddenAdded_.clear();
    hiddenTaken_ += added.size();
    mark.length = hiddenTaken_;
    return added;
}

PackMemoryStore::State PackMemoryStore::stateCopy() const {
    Slots pinned;
    {
        std::lock_guard guard(lock_);
        // All slots are pinned under one lock, so the parts of the copy belong together: its
        // hidden keys are those of its own ledger.
        pinned = pinLocked(all | reverseSlot);
    }
    State copy{pinned.packs->value,          pinned.escaped->value,  pinned.lastFileDate->value,
               pinned.hiddenChildren->value, pinned.liftDate->value, hiddenKeys(pinned.hiddenReverse->value)};
    unpin(pinned);
    return copy;
}

}  // namespace lumbra
