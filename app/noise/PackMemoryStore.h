#pragma once

// The memory behind packs, kept across runs: which folders are packs, which files are hidden in
// them (the ledger), when each pack's files arrived (which drives a 60-day retention), the date a
// pack's tile sorts by (its lift date) and which hidden files escaped their pack.
//
//   auto& memory = PackMemoryStore::shared();
//   memory.recordPack("/home/u/Downloads/Photos", newestFileDate);
//   memory.addHiddenChildren(keys, GroupingDecider::normalizedKey("/home/u/Downloads/Photos"));
//
// Keys are standardised paths compared exactly (never lower-cased): "Photos" and "photos" are two
// packs. Operations taking a path make the key themselves; those taking a key expect one.
//
// Persistence: five user-defaults values ("packMemory_packs_v1", "packMemory_escaped_v1",
// "packMemory_lastFileDate_v1", "packMemory_hiddenChildren_v1", "packMemory_liftDate_v1"). A
// change marks its value dirty; one flush 0.4 s after the first unflushed change (on the clock in
// force, on the serial queue "com.qendro.Lumbra.PackMemoryStore") writes the dirty values only.
// Nothing is written at exit. A stored value of the wrong type loads as empty; nothing throws.
//
// Threads: any. The state lock guards the five values and the derived set of hidden keys. A look-up
// holds it for one key; a change holds it for its own keys (but forget(), rename() and the prune's
// last step, which pass over the values: the first two come from the main thread, the prune once
// a launch). What reads a whole value (the flush's conversion, the copies below, the prune's list
// of paths) holds the lock only to pin that value and reads it with the lock let go; a change
// that finds its value pinned makes its own copy with the lock let go and takes the lock again
// only to swap it in (starting over if another change swapped first). So the main thread's
// look-ups and forget() never wait for a flush or a copy of the ledger after a burst. The state
// lock and the dirty-bit lock are never held together, and no lock is held while writing the
// defaults. Lifetime: shared() is made on first use and never freed; a flush that comes due after
// its store is gone is skipped.

#include "platform/core/Date.h"
#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace lumbra {

class PackMemoryStore : public std::enable_shared_from_this<PackMemoryStore> {
public:
    static constexpr double retention = 5184000;  // 60 days
    static constexpr double flushDelay = 0.4;
    static constexpr const char* queueLabel = "com.qendro.Lumbra.PackMemoryStore";

    enum DirtyStores : std::uint8_t {
        packs = 1,
        escaped = 2,
        lastFileDate = 4,
        hiddenChildren = 8,
        liftDate = 16,
        all = 31,
    };

    struct State {
        std::unordered_set<std::string> packs;
        std::unordered_set<std::string> escaped;
        std::unordered_map<std::string, platform::Date> lastFileDate;
        std::unordered_map<std::string, std::unordered_set<std::string>> hiddenChildren;
        std::unordered_map<std::string, platform::Date> liftDate;
        std::unordered_set<std::string> hiddenReverse;  // derived, never stored
    };

    static PackMemoryStore& shared();
    // A store over the given defaults, loaded (and pruned) at once.
    static std::shared_ptr<PackMemoryStore> make(platform::UserDefaults& defaults);
    static const platform::DispatchQueuePtr& flushQueue();

    // Drops every remembered path that is gone from disk (packs, escaped files, both date tables,
    // ledger packs and their hidden files), so the stored values follow the files that exist, not
    // the history: the prune at load. `exists` asks the disk (lstat when empty): call it off the
    // main thread; the state lock is not held while it asks. Returns how many entries went.
    using Exists = std::function<bool(const std::string& path)>;
    std::size_t pruneMissing(const Exists& exists = {});
    // The removed items and everything remembered at or beneath them; many at once cost one pass.
    void forget(const std::string& path);
    void forget(const std::vector<std::string>& paths);
    void rename(const std::string& from, const std::string& to);
    void recordPack(const std::string& folderPath, platform::Date fileDate);
    void removePack(const std::string& folderPath);
    void addHiddenChildren(const std::unordered_set<std::string>& childKeys, const std::string& packKey);
    void raiseLiftDate(const std::string& packKey, platform::Date date);
    // Returns whether it stored the date; the caller then marks lastFileDate dirty.
    bool touchLastFileDate(const std::string& packKey, platform::Date date);
    void addEscaped(const std::string& filePath);
    void clearEscaped(const std::unordered_set<std::string>& fileKeys);

    bool isPack(const std::string& key) const;
    bool isRememberedHiddenChild(const std::string& key) const;
    std::optional<platform::Date> lastFileDateFor(const std::string& packKey) const;
    std::optional<platform::Date> liftDateFor(const std::string& packKey) const;

    // Copies of the values as they stood at the call, made with the lock let go.
    std::unordered_set<std::string> packsCopy() const;
    std::unordered_set<std::string> escapedCopy() const;
    // A point in the log of keys that became ledger-hidden: see hiddenAddedSince.
    struct HiddenMark {
        std::uint64_t epoch = 0;
        std::size_t length = 0;
    };
    // With the point of the log the copy holds everything up to, when asked.
    std::unordered_set<std::string> hiddenReverseCopy(HiddenMark* mark = nullptr) const;
    // The keys that became ledger-hidden since `mark` (joined a ledger, or left the escaped files),
    // and `mark` moved to now; none when a key may have stopped being hidden since (a pack removed,
    // a path forgotten or renamed, a prune), or when `mark` is older than the last mark taken:
    // then only a whole copy tells what is hidden.
    std::optional<std::vector<std::string>> hiddenAddedSince(HiddenMark& mark) const;
    State stateCopy() const;
    // Changes with every change of the packs, the escaped files or the ledger, and differs from
    // every other store's: one revision means one content, so a set derived from it can be kept.
    std::uint64_t revision() const { return revision_.load(); }

    void markDirty(std::uint8_t stores);
    void flush();

    // Tests: `seam` runs in every flush that has dirty values, after it pinned them and before it
    // converts them, with the state lock let go (nullptr: none).
    void setFlushSeamForTesting(std::function<void()> seam);

    explicit PackMemoryStore(platform::UserDefaults& defaults);

private:
    using Keys = std::unordered_set<std::string>;
    using Dates = std::unordered_map<std::string, platform::Date>;
    using Ledger = std::unordered_map<std::string, std::unordered_set<std::string>>;
    // Each hidden key with the number of ledgers that list it, so that removing a pack takes its
    // own keys away without a pass over the others.
    using HiddenCounts = std::unordered_map<std::string, std::uint32_t>;
    // A value of the state. While `pins` (under lock_) is above zero a thread reads it with the
    // lock let go, and nobody changes it: a change works on a copy instead.
    template <class T>
    struct Slot {
        T value;
        std::size_t pins = 0;
    };
    template <class T>
    using SlotPtr = std::shared_ptr<Slot<T>>;
    struct Slots {
        SlotPtr<Keys> packs, escaped;
        SlotPtr<Dates> lastFileDate;
        SlotPtr<Ledger> hiddenChildren;
        SlotPtr<Dates> liftDate;
        SlotPtr<HiddenCounts> hiddenReverse;
    };
    // The values themselves, for a change made under lock_.
    struct Values {
        Keys& packs;
        Keys& escaped;
        Dates& lastFileDate;
        Ledger& hiddenChildren;
        Dates& liftDate;
        HiddenCounts& hiddenReverse;
    };

    void load();
    static void rebuildReverse(const Ledger& ledger, HiddenCounts& reverse);
    void bumpRevision();
    // Under lock_: a change that may have taken hidden keys away starts a new log.
    void restartHiddenLog();
    Values valuesLocked();
    // Under lock_: pins the slots `bits` names (DirtyStores, and reverseSlot) and returns them.
    Slots pinLocked(std::uint8_t bits) const;
    // Takes lock_ to let the pins go; the slots are released after it, with the lock let go.
    void unpin(Slots& pinned) const;
    // Runs `apply` under lock_ once the slots `touched` names are not pinned: copies of pinned
    // ones are made with the lock let go and swapped in before it runs.
    template <class Apply>
    void change(std::uint8_t touched, Apply&& apply);

    platform::UserDefaults& defaults_;
    mutable std::mutex lock_;
    Slots state_;
    std::mutex flushLock_;
    std::uint8_t dirtyStores_ = 0;
    bool flushScheduled_ = false;
    std::function<void()> flushSeam_;  // under flushLock_
    std::atomic<std::uint64_t> revision_;
    // The keys that became hidden (see hiddenAddedSince) since the last restart, in order, but for
    // the first `hiddenTaken_`, which a mark has passed (one reader keeps marks: the published
    // sets); under lock_.
    std::uint64_t hiddenEpoch_ = 0;
    mutable std::size_t hiddenTaken_ = 0;
    mutable std::vector<std::string> hiddenAdded_;
};

}  // namespace lumbra
