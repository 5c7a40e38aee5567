#pragma once

// Whether the application can read the folders it watches, which watched folders it cannot, and
// how to obtain access: where the folder is readable already, through a stored grant, or by asking
// the user to pick the folder (or an ancestor) in the grant panel. It also edits the watch list
// when folders are granted or dropped, starts a reload of the recents once access is obtained, and
// raises the folder-access alerts.
//
//   auto& access = AccessViewModel::shared();
//   access.noAccessFolders.publisher().sink(...);   // the main window's no-access sheets
//   access.requestAccess({documents});              // grants what it can, adds to the watch list
//   access.checkDiskAccess();                       // probes; polls 4 times while access is missing
//
// There is no sandbox: readable means the host's access test (access(2)), a grant is a stored
// bookmark (path and file identity), and the "entitlement" folders are the XDG Downloads,
// Pictures, Videos and Music folders. ~/Public and ~/Recordings are never counted. Folder A covers
// URL B when B's path is A's or starts with A's path and "/".
//
// - diskAccess: every existing watched folder (but the never-counted) is readable. Each true value
//   it is given starts the live watcher, the action refresh and a recents reload 0.5 s later.
// - noAccessFolders: the existing, counted, unreadable watched folders, in watch-list order;
//   watchedPaths: the paths of every watched folder. Rewritten by updateNoAccessFolders().
// - Every alert and panel goes through ViewModelHost; their responses are 1000, 1001, 1002.
//
// Threads: main thread only, except the start-up load of the stored grants (the host's loader,
// asked on the main thread), which runs once on a user-initiated queue before its result is used
// on the main queue. Lifetime: shared() is made with the application delegate (on its first use,
// as the engine's start-up says) and never freed; a model made for a test stops its poll when freed.

#include "platform/core/URL.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace basalt {
class SignalsService;
}
namespace divodizara {
class TimerCall;
}

namespace lumbra {

class Config;

class AccessViewModel : public platform::ObservableObject {
public:
    // What a grant of access sets going. An empty action is skipped.
    struct GrantActions {
        std::function<void()> startLiveWatcher;
        std::function<void()> beginActionRefresh;
        std::function<void()> refreshRecents;
        // Counts a folder's items for its tile (after a drive was granted).
        std::function<void(const platform::URL&)> requestFolderCount;
    };
    struct Services {
        Config* config = nullptr;                   // none: Config::shared()
        basalt::SignalsService* signals = nullptr;  // none: basalt::Basalt::signals()
        bool loadBookmarksAtStart = true;           // false: tests that script the grants
        // The tile menu's remove-from-watch-list action, which the single-folder sheet's second
        // answer hands its folder to (it keeps the folders of unmounted drives). It lives above
        // this folder, so the engine's start-up hands it in; none: that answer only re-checks.
        std::function<void(const platform::URL&)> removeFromWatchList;
    };
    static constexpr double grantDelaySeconds = 0.5;
    static constexpr int pollProbes = 4;

    // Made on first use with the live watcher and the main view model, never freed.
    static AccessViewModel& shared();
    explicit AccessViewModel(GrantActions actions);
    AccessViewModel(GrantActions actions, Services services);
    ~AccessViewModel() override;

    // The recents pipeline's reload, run after a grant (replaces the previous one).
    void setRecentsRefresher(std::function<void()> refresh);

    platform::Published<bool> diskAccess{this, false};
    platform::Published<std::vector<platform::URL>> noAccessFolders{this};
    platform::Published<std::set<std::string>> watchedPaths{this};

    // The folders the access screens offer, built on first read: Desktop, Documents and the cloud
    // roots that exist, then the other existing watched folders (not the entitlement folders, not
    // the never-counted ones, none twice).
    const std::vector<platform::URL>& pickerRows();
    // The entitlement folders that exist: Downloads, Pictures, Videos, Music.
    const std::vector<platform::URL>& pickerEntitlementRow();

    // ---- The probe and the lists.
    bool fileSystemAccessLight(bool logFolders);
    void updateNoAccessFolders();
    // Probes and assigns diskAccess; while access is missing, probes again 1, 2, 3 and 4 s later.
    void checkDiskAccess();
    // A quiet probe after the application became active.
    void recheckOnActivate();

    // ---- Grants and the watch list.
    // Asks for the folder in the grant panel, then re-checks and reloads.
    void grantAccess(const platform::URL& folder);
    // Grants what needs no panel, asks for the rest one panel at a time, adds the granted folders
    // to the watch list, re-checks, and reloads when anything was granted.
    void requestAccess(const std::vector<platform::URL>& folders);
    void requestAccessForExisting(const std::vector<platform::URL>& folders);
    void addToWatchList(const std::vector<platform::URL>& urls);
    void removeFromWatchList(const std::vector<platform::URL>& urls);
    // The watched folder that covers the URL, else the URL's parent folder.
    platform::URL watchedFolder(const platform::URL& containing) const;

    // ---- The grant panel.
    // The functions that run a panel or a modal alert take the URLs they read after it by value:
    // its loop may delete or rebind whatever a caller's reference points into (a tile, a cell).
    // The chosen folder when it covers the requested one, else none; a choice that does not is
    // refused with an alert that says so (a cancel says nothing).
    std::optional<platform::URL> runGrantPanel(platform::URL folder);
    // Runs the panel and stores the grant; whether the folder is readable afterwards (when it is
    // not, an alert says that it still cannot be read).
    bool grantViaPanel(platform::URL folder);
    bool isCoveredByBookmark(const platform::URL& url) const;

    // ---- Alerts.
    // The no-access sheet for the missing folders (the multi-folder one when two or more lie under
    // the home folder); nothing while one is up.
    void showNoAccessAlerts(const std::vector<platform::URL>& folders);
    void showMultiFolderAccessAlert(const std::vector<platform::URL>& folders);
    void showSingleFolderAccessAlert(const platform::URL& folder);
    // The modal alert for an item that cannot be opened; whether the user chose to grant.
    static bool showNoAccessAlert(platform::URL item);
    void askAccessForNewDrive(platform::URL volume);
    void askAccessForDriveOf(platform::URL item);
    bool noAccessAlertShowing() const { return *noAccessAlertShowing_; }

    // Whether folder A covers URL B (B's path is A's, or starts with A's path and "/").
    static bool covers(const std::string& folder, const std::string& path);
    // "/Volumes/X" of an item on an external volume, else the item itself.
    static platform::URL volumeRoot(const platform::URL& item);

private:
    void diskAccessChanged(bool access);
    // The alert after a panel choice that gives no access to `folder`: why (the choice does not
    // contain it, or it still cannot be read).
    void tellGrantDidNotWork(const platform::URL& folder, const platform::URL& chosen);
    void grantedThenRefresh();
    void writeWatchList(const std::vector<platform::URL>& list);
    bool isNeverCounted(const platform::URL& folder) const;
    bool isEntitlementFolder(const platform::URL& folder) const;
    std::vector<platform::URL> countedWatchedFolders() const;

    GrantActions actions_;
    Services services_;
    std::shared_ptr<divodizara::TimerCall> timerCall_;
    std::optional<std::vector<platform::URL>> pickerRows_;
    std::optional<std::vector<platform::URL>> pickerEntitlementRow_;
    std::shared_ptr<bool> noAccessAlertShowing_ = std::make_shared<bool>(false);
    platform::AnyCancellable subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
