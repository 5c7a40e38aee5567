#pragma once

// What the application delegate starts and stops in the other subsystems, in one object the
// delegate is given: the real one starts the real subsystems; launch tests hand in a fake, so a
// launch in a test never starts a crawl or writes a process-wide store. Main thread.

#include "platform/core/URL.h"

#include <functional>

namespace lumbra {

class Caches;
class MainViewModel;
class RecentsModel;
class RefreshGate;
class SelectionHolder;

class AppSubsystems {
public:
    virtual ~AppSubsystems() = default;

    // The result caches the rebuild-index command empties (the process's).
    virtual Caches& caches();
    // The recents model, made on first use (the process's): the rebuild waits for its list.
    virtual RecentsModel& recentsModel();
    // The main window's peers of the recents model (the process's): the frame's model, the grid's
    // selection and its refresh gate. The main window and the onboarding are built on these, so a
    // fake's window never reaches the process's list.
    virtual MainViewModel& mainViewModel();
    virtual SelectionHolder& selection();
    virtual RefreshGate& refreshGate();

    // At launch, once the onboarding is passed: the recents model (its indexing starts with it).
    // By default recentsModel().
    virtual void createRecentsModel();
    // At launch: who is asked when a new drive cannot be read (the process's drives watcher,
    // whether or not it runs yet).
    virtual void setNewDriveRequester(std::function<void(const platform::URL&)> requester);
    // 0.6 s after launch: the release-notes check.
    virtual void checkWhatsNew();
    // From the menus: all release notes, whatever the onboarding's state.
    virtual void showWhatsNewManually();
    // At termination, in this order. First the thumbnail loads are cancelled: a document's or a
    // video's helper process is asked to end at once (its worker reaps it and removes its
    // temporary folder), so no worker is left waiting on one when the queues close and no helper
    // outlives the process. Then the recents queries still running (the first load's, a
    // background re-query's, the live query's walk) end, for the same reason and so no walk
    // outlives the process's teardown.
    virtual void cancelThumbnailLoads();
    virtual void stopRecentsQueries();
    virtual void stopSpotlightFixer();
    virtual void flushFileActivity();
};

}  // namespace lumbra
