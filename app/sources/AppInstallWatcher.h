#pragma once

// Newly installed applications reach the recents list through this watcher: it keeps an inventory
// of the installed application units, watches the application folders, and announces a unit it
// does not know (whitelisted for the noise rules, written into the persistent list cache, and sent
// as LBSignal::Recents::ModifiedAccumulated 2.0 s later). Units that disappear are sent as Deleted.
//
// Units on Linux
// - A desktop entry ("*.desktop") directly in a desktop-entry folder ($XDG_DATA_HOME/applications,
//   each of $XDG_DATA_DIRS/applications) or one level down in a sub-folder of one (those count one
//   by one), when it is an application a person is offered, by the rule the application chooser
//   follows (platform::Workspace::isApplicationEntry: Type=Application, not Hidden nor NoDisplay,
//   an Exec line). Linked entries count (Flatpak exports links). Entries are outside input: one is
//   read only as a regular file of an entry's size, never by an open that waits (a FIFO named
//   "x.desktop" is no unit), and never on the main thread.
// - An AppImage ("*.AppImage", any case of the extension) directly in ~/Applications that is not a
//   symbolic link.
//
// The inventory is kept in the user defaults under "appInventory_v4" (an array of paths). The first
// run records the installed units silently; later runs announce what the stored array lacks. The
// inventory only grows during a run; removals do not change it.
//
// Threads: bootstrap() on the main thread returns at once; the scan runs on a global utility queue,
// the stream is made there too, the entries an event names are read on the stream's queue, and
// everything else (inventory, pendingNew, announcements) runs on the main thread, which looks at no
// file. Lifetime: shared() is made on first use, as the engine's start-up says, and
// never freed.

#include "app/sources/FSEventsStream.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace basalt {
class SignalsService;
}
namespace platform {
class UserDefaults;
}

namespace lumbra {

class AppInstallWatcher {
public:
    static constexpr const char* inventoryKey = "appInventory_v4";
    static constexpr double announceDelaySeconds = 2.0;

    struct Services {
        // Desktop-entry folders and the AppImage folder; none: PlatformPaths::applicationFolders()
        // and home + "/Applications".
        std::optional<std::vector<std::string>> applicationFolders;
        std::optional<std::string> appImageFolder;
        platform::UserDefaults* defaults = nullptr;  // none: the standard user defaults
        basalt::SignalsService* signals = nullptr;   // none: Basalt's process-wide service
        // Puts a unit on the noise rules' application whitelist.
        std::function<void(const std::string&)> whitelist;
        // Rewrites the whitelisted applications of the persistent list cache (run on a utility queue).
        std::function<void()> updatePersistentCache;
    };

    static AppInstallWatcher& shared();
    explicit AppInstallWatcher(Services services);
    ~AppInstallWatcher();

    // Scans, settles the inventory and starts watching; runs once (main thread).
    void bootstrap();
    bool isBootstrapped() const;

    // The pipeline's pre-filter lets an announced unit through once: true (and the unit forgotten)
    // when it was pending. Main thread.
    bool consumePendingNew(const std::string& path);
    std::set<std::string> pendingNew() const;
    std::set<std::string> inventory() const;

    // The unit a changed path belongs to, if any.
    std::optional<std::string> unitPath(const std::string& path) const;
    // The units installed now.
    std::set<std::string> scanUnits() const;
    // What kind of application a path names by its extension, in any case: a bundle (".app"), a
    // desktop entry (".desktop") or an AppImage (".AppImage"). The one test of "is this an
    // application" that the install watcher and the recents pipeline share.
    enum class ApplicationKind { none, bundle, desktopEntry, appImage };
    static ApplicationKind applicationKind(std::string_view path);
    static bool isApplicationPath(std::string_view path) { return applicationKind(path) != ApplicationKind::none; }

    // What the stream's hand-over does with a filtered batch (tests): the files are looked at on a
    // utility worker, the result applied here. Main thread.
    void handleForTesting(const std::vector<FileEvent>& events);
    size_t watchedFolderCountForTesting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace lumbra
