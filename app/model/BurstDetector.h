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
// nothing is persisted. Cost: linear in one folder's appearance list or in the storm list, which
// is pruned to the last minute once it passes 200 events.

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
        std::unordered_map<std::string, std::vector<platform::Date>> appearances;
        std::vector<std::pair<platform::Date, std::string>> stormEvents;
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
