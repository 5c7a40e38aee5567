#pragma once

// A short memory of file events that answers, for the ordering of recent items: has this file's
// folder just seen a burst of new files (6 or more within 90 s), is the file part of an edit batch,
// and is the whole system in an edit storm (100 or more events over 10 or more folders within 60 s).
//
//   BurstDetector::shared().record(path, BurstKind::appearance, now);   // from the activity store
//   if (auto v = BurstDetector::shared().userInterestOverride(path, now)) ...
//
// Threads: any; one lock guards the state and is never held while calling out (the edit-batch
// question is asked after it is released). Lifetime: shared() is made on first use, never freed;
// nothing is persisted. Cost: every list is kept in date order, so a record, a folder's count and
// the storm question are look-ups, never a walk of a burst's events: a burst of thousands of files,
// asked about per item or per event, held the lock for the square of its size. The storm list is
// pruned to the last minute once it passes 200 events, and the storm's folders are counted from
// each folder's newest event.

#include "app/model/EditBatchTracker.h"

#include "platform/core/Date.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumbra {

enum class BurstKind { appearance, edit };

struct BurstVerdict {
    BurstKind kind = BurstKind::appearance;
    std::string folderPath;
    int count = 0;
    double window = 0;
    friend bool operator==(const BurstVerdict&, const BurstVerdict&) = default;
};

class BurstDetector {
public:
    static constexpr double appearanceWindow = 90;
    static constexpr double editWindow = 120;
    static constexpr double stormWindow = 60;
    static constexpr int burstSize = 6;
    static constexpr std::size_t stormEvents = 100;
    static constexpr std::size_t stormFolders = 10;
    static constexpr std::size_t pruneAbove = 200;

    struct State {
        // Each folder's appearance dates, oldest first.
        std::unordered_map<std::string, std::deque<platform::Date>> appearances;
        // The storm list, oldest first (an event dated before others goes before them).
        std::deque<std::pair<platform::Date, std::string>> stormEvents;
        // Per folder of the storm list: how many of its events it holds, and the newest one's date.
        struct FolderEvents {
            std::size_t count = 0;
            platform::Date newest;
        };
        std::unordered_map<std::string, FolderEvents> stormFolders;
    };

    static BurstDetector& shared();
    explicit BurstDetector(EditBatchTracker& batches = EditBatchTracker::shared()) : batches_(batches) {}

    void record(const std::string& path, BurstKind kind, platform::Date time);
    bool isEditStorm(platform::Date now);
    std::optional<BurstVerdict> userInterestOverride(const std::string& path, platform::Date now);

    // Forgets every recorded event. Tests whose clocks run ahead leave events that a later test,
    // its clock starting at the real time again, would find in its future and in every window.
    void resetForTesting() {
        std::lock_guard guard(lock_);
        state_ = State{};
    }

private:
    EditBatchTracker& batches_;
    std::mutex lock_;
    State state_;
};

}  // namespace lumbra
