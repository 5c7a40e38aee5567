#pragma once

// Whether the application can read the folders it watches. Made when the application delegate is
// made, so the settings store exists from then on, and checked again at every activation.
//
// Access here means the folder can be read and entered (access(2)); there is no sandbox. The
// grant flows and their alerts come with the folder-access screen.

#include "platform/core/URL.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/Published.h"

#include <functional>
#include <vector>

namespace lumbra {

class AccessViewModel {
public:
    // What a grant of access sets going. An empty action is skipped.
    struct GrantActions {
        std::function<void()> startLiveWatcher;
        std::function<void()> beginActionRefresh;
        std::function<void()> refreshRecents;
    };
    static constexpr double grantDelaySeconds = 0.5;

    // Made on first use with the live watcher and the main view model, never freed.
    static AccessViewModel& shared();
    // A model with its own actions (tests).
    explicit AccessViewModel(GrantActions actions);
    ~AccessViewModel();

    // The recents pipeline's refresh, run after a grant (replaces the previous one).
    void setRecentsRefresher(std::function<void()> refresh);

    // Computes the current access; when it is unchanged, recomputes the watched folders without
    // access; otherwise publishes the new diskAccess.
    void recheckOnActivate();

    // Whether every existing folder of the watch list can be read.
    platform::Published<bool> diskAccess{false};
    // Watched folders that exist but cannot be read, in watch-list order.
    std::vector<platform::URL> foldersWithoutAccess;

private:
    bool currentAccess() const;
    void accessChanged(bool access);
    void recomputeFoldersWithoutAccess();

    GrantActions actions_;
    bool lastAccess_ = false;
    platform::AnyCancellable subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
