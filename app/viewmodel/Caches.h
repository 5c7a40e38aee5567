#pragma once

// The process's result caches around the file tiles, in one object: the applications that open an
// item (the tiles' Open With submenu looks them up here, once per item), and the reset that the
// rebuild-index command starts.
//
//   Caches caches({.reindex = [&] { ... }});    // tests; the application uses Caches::shared()
//   caches.resetResultCaches(true);              // clears, then queues the re-index
//   caches.openWithApps(url, [](const auto& apps) { ... }); // looked up off the main thread once, kept after
//
// A reset deletes the persistent Spotlight list, the restored dates and the folder counts and
// re-imports the grouped folders (thumbnails, records, file types and the Open With lists stay);
// with a re-index it then queues, on the main queue, the re-index the object was made with. The
// process's re-index is reindexOnMain() on the shared recents model, selection and signals
// service: the watcher rebuilds the recents list from scratch.
//
// Main thread. An item's applications are looked up on a global user-initiated queue (the look-up
// reads desktop entries, association lists and the item itself to tell its type, any of which may
// stand on a slow disk or a network mount): the main thread only receives the list. shared() is
// made by the engine's start-up and never destroyed; making it starts nothing. The caches a reset
// clears are the ones given in Services, else the process's.

#include "platform/core/URL.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class FolderCountCache;
class FolderGroupingManager;
class LBCollectionCache;
class RecentsModel;
class SelectionHolder;
class SpotlightPersistentCache;

// An application that opens an item: its desktop entry, the name it shows and its icon's name.
struct OpenWithApp {
    platform::URL url;
    std::string name;
    std::string icon;
};

// What Caches is given (see Caches::Services).
struct CachesServices {
    // Queued on the main queue after a reset that asks for a re-index; none: nothing.
    std::function<void()> reindex;
    // The applications that open an item, the default first; none: the desktop's workspace. Called
    // on a worker thread, never on the main thread.
    std::function<std::vector<OpenWithApp>(const platform::URL&)> applicationsFor;
    // The caches a reset clears; a null member means the process's own, looked up at the reset.
    SpotlightPersistentCache* spotlightCache = nullptr;
    LBCollectionCache* tileCache = nullptr;
    FolderCountCache* folderCounts = nullptr;
    FolderGroupingManager* grouping = nullptr;
};

class Caches {
public:
    using OpenWithApp = lumbra::OpenWithApp;
    using Services = CachesServices;

    // The process's caches: the real re-index and the desktop's applications.
    static Caches& shared();

    explicit Caches(Services services = {});
    Caches(const Caches&) = delete;
    Caches& operator=(const Caches&) = delete;

    // Logs the reset, clears the result caches and, with reindex, queues the re-index on the main
    // queue.
    void resetResultCaches(bool reindex);

    // The full re-index after a reset, in this order: the model's displayed list emptied, its list
    // not ready, the selection emptied, and the forced rebuild sent to the recents watcher.
    static void reindexOnMain(RecentsModel& model, SelectionHolder& selection, basalt::SignalsService& signals);

    using OpenWithAppsHandler = std::function<void(const std::vector<OpenWithApp>&)>;
    // The applications that open the item, handed to `done` on the main thread: at once when the
    // item's list is kept, else once a look-up on a worker has made it (requests for a path whose
    // look-up runs share it). A list is kept for the process (later installs do not change it); an
    // item no application opens keeps nothing, so it is asked again next time. Nothing is handed
    // after this object is gone.
    void openWithApps(const platform::URL& item, OpenWithAppsHandler done);
    // The item's kept list, without looking anything up; null when none is kept.
    const std::vector<OpenWithApp>* keptOpenWithApps(const platform::URL& item) const;

private:
    struct OpenWithState;
    Services services_;
    std::shared_ptr<OpenWithState> openWith_;
};

}  // namespace lumbra
