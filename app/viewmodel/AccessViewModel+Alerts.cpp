// The folder-access alerts: the two no-access sheets on the main window, and the modal alerts for an
// item that cannot be opened and for a drive that cannot be read.

#include "app/viewmodel/AccessViewModel.h"

#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/ViewModelHost.h"

#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace lumbra {

namespace {

using Request = ViewModelHost::AlertRequest;
// Responses follow the order of the buttons in a request, starting at firstButton. With three
// buttons the cancel is the third response, which the sheets below leave unhandled; with two
// buttons the second response is already the cancel.
constexpr int grantButton = ViewModelHost::firstButton;
constexpr int secondButton = ViewModelHost::firstButton + 1;

// The two cloud folders are recognised by the end of their path, because their last components
// ("com~apple~CloudDocs", "CloudStorage") would tell the user little. Any other folder shows its
// last component, so "/home/u/Documents" gives "Documents".
std::string displayName(const platform::URL& folder) {
    const std::string path = folder.path();
    if (path.ends_with("/Mobile Documents/com~apple~CloudDocs")) return "iCloud Drive";
    if (path.ends_with("/Library/CloudStorage")) return "Cloud Storage (Dropbox, Drive…)";
    return folder.lastPathComponent();
}

}  // namespace

// Picks one sheet for the whole list. With two folders under home and one on a drive, the
// multi-folder sheet names only the two, since a grant of the home folder would not cover the
// third. With one under home and one on a drive, the single-folder sheet takes the first of the
// full list, whichever that is.
void AccessViewModel::showNoAccessAlerts(const std::vector<platform::URL>& folders) {
    if (*noAccessAlertShowing_ || folders.empty()) return;
    // The trailing slash keeps "/home/user2/x" from matching the home "/home/user". It also leaves
    // the home folder itself out of the count.
    const std::string homePrefix = platform::PlatformPaths::home() + "/";
    std::vector<platform::URL> underHome;
    for (const auto& folder : folders)
        if (folder.path().starts_with(homePrefix)) underHome.push_back(folder);
    if (underHome.size() < 2)
        showSingleFolderAccessAlert(folders.front());
    else
        showMultiFolderAccessAlert(underHome);
}

void AccessViewModel::showMultiFolderAccessAlert(const std::vector<platform::URL>& folders) {
    *noAccessAlertShowing_ = true;
    auto& host = ViewModelHost::current();
    std::string lines;
    for (const auto& folder : folders) {
        // The separator goes before every entry but the first, so the list has no blank line at
        // its end.
        if (!lines.empty()) lines += "\n";
        lines += "\u2022 " + displayName(folder);
    }
    lines += "\n\nGrant access to your user folder once to cover all of them.";
    Request request{ViewModelHost::AlertStyle::warning, host.localized("accessView_no_access"), lines,
                    {host.localized("accessView_grant_access"), host.localized("accessView_choose_individually"),
                     host.localized("other_cancel")},
                    std::nullopt};
    // The answer may come after the model is gone. The weak pointer tells whether `this` can still
    // be used, while the flag is held by a shared pointer so that it can be cleared either way.
    std::weak_ptr<bool> alive = alive_;
    auto showing = noAccessAlertShowing_;
    host.beginSheet(request, [this, alive, showing, folders](int response) {
        *showing = false;
        if (!alive.lock()) return;
        // The first button asks once for the home folder, which covers every folder listed here.
        // The second goes through them one at a time and skips those that have since disappeared.
        if (response == grantButton)
            grantAccess(platform::URL::fileURLWithPath(platform::PlatformPaths::home(), true));
        else if (response == secondButton)
            requestAccessForExisting(folders);
    });
}

void AccessViewModel::showSingleFolderAccessAlert(const platform::URL& folder) {
    *noAccessAlertShowing_ = true;
    auto& host = ViewModelHost::current();
    std::string text = folder.path();
    // Only a bookmark for exactly this folder adds the warning; a bookmark on an ancestor does not
    // count here.
    const auto bookmarks = host.allBookmarks();
    if (std::find(bookmarks.begin(), bookmarks.end(), folder) != bookmarks.end())
        text += "\n\n" + host.localized("accessView_sysFolder_warn");
    const std::string home = platform::PlatformPaths::home();
    const bool homeGranted =
        std::any_of(bookmarks.begin(), bookmarks.end(), [&](const platform::URL& url) { return url.path() == home; });
    // The tip is left out when the home folder already has a bookmark, as picking it again would
    // add nothing.
    if (!homeGranted) text += "\n\nTip: pick your user folder in the dialog to cover all current and future folders at once.";
    Request request{ViewModelHost::AlertStyle::warning, host.localized("accessView_no_access"), text,
                    {host.localized("accessView_grant_access"), host.localized("main_window_context_remove_from_watch_list"),
                     host.localized("other_cancel")},
                    std::nullopt};
    std::weak_ptr<bool> alive = alive_;
    auto showing = noAccessAlertShowing_;
    host.beginSheet(request, [this, alive, showing, folder](int response) {
        *showing = false;
        if (!alive.lock()) return;
        if (response == secondButton) {
            // The tile menu's action, on the next main-queue turn; the re-check waits for it: run at
            // once, it would still see the folder watched and keep listing it as missing.
            std::weak_ptr<bool> stillAlive = alive_;
            platform::DispatchQueue::main()->async([this, stillAlive, folder] {
                // Checked a second time because the model may be freed between the sheet's answer
                // and this queue turn.
                if (!stillAlive.lock()) return;
                if (services_.removeFromWatchList) services_.removeFromWatchList(folder);
                checkDiskAccess();
                // Needed besides the probe: when another folder is still unreadable, diskAccess
                // stays false, its handler does not run, and the dropped folder would remain in
                // the lists.
                updateNoAccessFolders();
            });
        } else if (response == grantButton) {
            if (!grantViaPanel(folder)) return;
            // If two folders were missing and one is granted, diskAccess is false before and
            // after, so the reload must be started here. If it turns true, the handler starts the
            // reload after its delay.
            const bool before = diskAccess.get();
            checkDiskAccess();
            if (diskAccess.get() == before) grantedThenRefresh();
        }
    });
}

// Static, so it works on the shared model. The result reports the button only: it is true even
// when the user then cancels the panel.
bool AccessViewModel::showNoAccessAlert(platform::URL item) {
    auto& host = ViewModelHost::current();
    auto& model = shared();
    // Access is asked for the watched folder around the item, or its parent folder when none
    // covers it, so one grant serves the neighbouring items too.
    const platform::URL folder = model.watchedFolder(item);
    Request request{ViewModelHost::AlertStyle::warning, host.localized("accessView_no_access"), folder.path(),
                    {host.localized("accessView_grant_access"), host.localized("other_cancel")}, std::nullopt};
    const int response = host.runModal(request);
    if (response != grantButton) return false;
    model.grantAccess(folder);
    // grantAccess() returns nothing, so the item itself is tested before it is opened.
    if (host.isReadable(item)) host.openWithAssociatedApp(item);
    return true;
}

// Says nothing for a volume that is readable already. The volume is not added to the watch list
// here.
void AccessViewModel::askAccessForNewDrive(platform::URL volume) {
    auto& host = ViewModelHost::current();
    if (host.isReadable(volume)) return;
    Request request{ViewModelHost::AlertStyle::informational,
                    host.localized("access_new_drive_title", {volume.lastPathComponent()}),
                    host.localized("access_new_drive_message"),
                    {host.localized("accessView_grant_access"), host.localized("other_cancel")},
                    std::nullopt};
    if (host.runModal(request) != grantButton) return;
    grantAccess(volume);
    // The grant may have been cancelled or may not have helped, so the count and the reload depend
    // on a fresh test.
    if (host.isReadable(volume)) {
        if (actions_.requestFolderCount) actions_.requestFolderCount(volume);
        if (actions_.refreshRecents) actions_.refreshRecents();
    }
}

platform::URL AccessViewModel::volumeRoot(const platform::URL& item) {
    const std::string path = item.path();
    for (const auto& root : platform::PlatformPaths::volumeRoots()) {
        // A root may come with or without its final slash; both forms end up with exactly one.
        const std::string prefix = root.ends_with('/') ? root : root + "/";
        // The root folder itself names no volume, so a path equal to the prefix is passed over.
        if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
        // Cuts after the component that follows the root. With the root "/media", "/media/usb/a/b"
        // has its next slash at index 10 and gives "/media/usb". For "/media/usb" no slash is
        // found, and substr() then keeps the whole path.
        const auto end = path.find('/', prefix.size());
        return platform::URL::fileURLWithPath(path.substr(0, end), true);
    }
    return item;
}

// Tests and counts the item but asks for its whole drive, so that one grant covers everything else
// on it. An item outside the volume roots is its own root and is asked for directly.
void AccessViewModel::askAccessForDriveOf(platform::URL item) {
    auto& host = ViewModelHost::current();
    if (host.isReadable(item)) return;
    const platform::URL root = volumeRoot(item);
    Request request{ViewModelHost::AlertStyle::warning, host.localized("access_new_drive_title", {root.lastPathComponent()}),
                    host.localized("access_new_drive_message"),
                    {host.localized("accessView_grant_access"), host.localized("other_cancel")},
                    std::nullopt};
    if (host.runModal(request) != grantButton) return;
    grantAccess(root);
    if (host.isReadable(item)) {
        if (actions_.requestFolderCount) actions_.requestFolderCount(item);
        if (actions_.refreshRecents) actions_.refreshRecents();
    }
}

}  // namespace lumbra
