/*
 * Works out whether the watched folders can be read, publishes the answer, and obtains access
 * through stored bookmarks or the folder panel. A probe of the existing watched folders sets
 * diskAccess; a change of that value reaches one handler, which rewrites the published lists and,
 * on true, starts the delayed reloads. An unchanged value triggers nothing, so code that alters
 * grants or the watch list also updates the lists or reloads by itself. The stored watch list
 * lives in the configuration, and watchedPaths mirrors its paths, so both are changed together.
 * Deferred callbacks hold a weak pointer to alive_ and do nothing once the model is gone.
 */
#include "app/viewmodel/AccessViewModel.h"

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/base/StartedInstance.h"
#include "app/viewmodel/ViewModelHost.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/core/Logger.h"
#include "Divodizara/core/Timers.h"
#include "platform/basalt/Basalt.h"
#include "platform/basalt/FSurl.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace lumbra {

namespace {

void logAccess(const std::string& message) { divodizara::BasicLogger::log("AccessViewModel", message); }

bool exists(const platform::URL& url) { return basalt::FSurl(url).exist(); }

platform::URL folderURL(const std::string& path) { return platform::URL::fileURLWithPath(path, true); }

std::string home() { return platform::PlatformPaths::home(); }

// The XDG folders the desktop opens to every application, as the sandbox's entitlements did.
std::vector<std::string> entitlementPaths() {
    return {platform::PlatformPaths::downloads(), platform::PlatformPaths::pictures(), platform::PlatformPaths::videos(),
            platform::PlatformPaths::music()};
}

}  // namespace

AccessViewModel& AccessViewModel::shared() { return StartedInstance<AccessViewModel>::instance("AccessViewModel"); }

AccessViewModel::AccessViewModel(GrantActions actions) : AccessViewModel(std::move(actions), Services{}) {}

// The defaults for config and signals are filled in first, because the probe below already reads
// the watch list through services_.config.
AccessViewModel::AccessViewModel(GrantActions actions, Services services)
    : actions_(std::move(actions)), services_(services) {
    services_.config = services.config ? services.config : &Config::shared();
    services_.signals = services.signals ? services.signals : &basalt::Basalt::signals();
    // The first probe runs before the subscription exists, so access that is present at start-up
    // is not treated as newly granted.
    diskAccess.set(fileSystemAccessLight(true));
    updateNoAccessFolders();
    // dropFirst() discards the value the publisher delivers on subscribing, and removeDuplicates()
    // keeps repeated probes with the same result from starting another reload. The handler
    // therefore runs on changes only.
    subscription_ = diskAccess.publisher().removeDuplicates().dropFirst().sink([this](const bool& access) { diskAccessChanged(access); });

    if (services_.loadBookmarksAtStart) {
        // The host is asked here, on the main thread: the worker holds only the loader, so a host
        // uninstalled and freed meanwhile (a test's) is never reached from it.
        auto load = ViewModelHost::current().bookmarksLoader();
        std::weak_ptr<bool> alive = alive_;
        platform::DispatchQueue::global(platform::QoS::userInitiated)->async([this, alive, load = std::move(load)] {
            // The worker reads nothing of the model beyond this check. The model's members are
            // touched only in the block sent back to the main queue, which checks again.
            if (!alive.lock()) return;
            if (load) load();
            platform::DispatchQueue::main()->async([this, alive] {
                if (!alive.lock()) return;
                // The loaded bookmarks may have made folders readable, so the probe is repeated.
                // The lists are rewritten even when the overall answer stays the same, since
                // single folders may have changed.
                const bool access = fileSystemAccessLight(true);
                if (access != diskAccess.get()) diskAccess.set(access);
                updateNoAccessFolders();
            });
        });
    }
}

AccessViewModel::~AccessViewModel() {
    *alive_ = false;
    // Dropping the pointer is what disarms the callbacks: they test whether the weak pointer still
    // locks, not the value of the bool.
    alive_.reset();
    subscription_.cancel();
    if (timerCall_) timerCall_->invalidate();
}

void AccessViewModel::setRecentsRefresher(std::function<void()> refresh) { actions_.refreshRecents = std::move(refresh); }

// ---- The probe and the lists.

bool AccessViewModel::isNeverCounted(const platform::URL& folder) const {
    // Compares whole paths, so a watched folder inside ~/Public is still counted.
    const std::string path = folder.path();
    return path == home() + "/Public" || path == home() + "/Recordings";
}

bool AccessViewModel::isEntitlementFolder(const platform::URL& folder) const {
    // Again an exact match: a subfolder of Downloads is not an entitlement folder.
    const auto paths = entitlementPaths();
    return std::find(paths.begin(), paths.end(), folder.path()) != paths.end();
}

// Folders that do not exist are left out, so a watched folder on an unplugged drive does not make
// access count as missing.
std::vector<platform::URL> AccessViewModel::countedWatchedFolders() const {
    std::vector<platform::URL> counted;
    for (const auto& folder : services_.config->watchList())
        if (exists(folder) && !isNeverCounted(folder)) counted.push_back(folder);
    return counted;
}

bool AccessViewModel::fileSystemAccessLight(bool logFolders) {
    logAccess("fileSystemAccessLight() checking access...");
    auto& host = ViewModelHost::current();
    // Starts as true, so an empty watch list, or one with nothing to count, means access is
    // present. The loop does not stop at the first unreadable folder, which lets the log show the
    // state of each one.
    bool all = true;
    for (const auto& folder : countedWatchedFolders()) {
        const bool readable = host.isReadable(folder);
        if (logFolders) logAccess("  " + folder.lastPathComponent() + ": " + (readable ? "OK" : "NO ACCESS"));
        all = all && readable;
    }
    logAccess(std::string("fileSystemAccessLight() result: ") + (all ? "true" : "false"));
    return all;
}

// The two lists differ in scope: watchedPaths takes every entry of the watch list, even absent or
// never-counted ones, while noAccessFolders starts from the counted folders only.
void AccessViewModel::updateNoAccessFolders() {
    std::set<std::string> paths;
    const auto watched = services_.config->watchList();
    for (const auto& folder : watched) paths.insert(folder.path());
    watchedPaths.set(std::move(paths));
    std::vector<platform::URL> missing;
    auto& host = ViewModelHost::current();
    for (const auto& folder : countedWatchedFolders())
        if (!host.isReadable(folder)) missing.push_back(folder);
    noAccessFolders.set(std::move(missing));
}

// Runs for each change of diskAccess. The lists are rewritten in both directions; only a change to
// true goes on to the reloads.
void AccessViewModel::diskAccessChanged(bool access) {
    logAccess(std::string("diskAccess value changed to: ") + (access ? "true" : "false"));
    updateNoAccessFolders();
    if (!access) return;
    Log::recents().notice("Access granted - triggering file list refresh");
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(grantDelaySeconds),
                                                [this, alive] {
                                                    // The model may have been freed during the delay.
                                                    // Access is not probed again here, so the reloads
                                                    // run even if it was lost meanwhile.
                                                    if (!alive.lock()) return;
                                                    if (actions_.startLiveWatcher) actions_.startLiveWatcher();
                                                    if (actions_.beginActionRefresh) actions_.beginActionRefresh();
                                                    if (actions_.refreshRecents) actions_.refreshRecents();
                                                });
}

// Assigning diskAccess runs its handler only when the value changes. A caller that needs current
// lists in any case must call updateNoAccessFolders() as well.
void AccessViewModel::checkDiskAccess() {
    diskAccess.set(fileSystemAccessLight(true));
    logAccess(std::string("diskAccess: ") + (diskAccess.get() ? "true" : "false"));
    if (diskAccess.get()) return;
    // A poll already running is not stopped: it ends by its own condition.
    auto counter = std::make_shared<int>(0);
    // The counter belongs to this one poll and is shared by its two closures, so overlapping polls
    // do not use up each other's probes.
    std::weak_ptr<bool> alive = alive_;
    timerCall_ = divodizara::TimerCall::make(
        divodizara::TimerCallType::stopCondition(1.0,
                                                 [this, alive, counter] {
                                                     // Ends the poll when the model is gone, when access
                                                     // has arrived by whatever route, or when the counter
                                                     // reaches 4. The order matters: diskAccess may be
                                                     // read only after the pointer has locked.
                                                     return !alive.lock() || diskAccess.get() || *counter >= pollProbes;
                                                 }),
        [this, alive, counter] {
            ++*counter;
            if (!alive.lock() || diskAccess.get()) return;
            const bool access = fileSystemAccessLight(true);
            if (access != diskAccess.get()) diskAccess.set(access);
        });
}

// The handler rewrites the lists when the value changes, so they are updated directly only when it
// does not. That catches one folder becoming readable while another is still blocked. No poll is
// started from here.
void AccessViewModel::recheckOnActivate() {
    const bool access = fileSystemAccessLight(false);
    if (access == diskAccess.get())
        updateNoAccessFolders();
    else
        diskAccess.set(access);
}

// ---- Grants and the watch list.

void AccessViewModel::grantedThenRefresh() {
    // Runs at once, unlike the handler's delayed reload, and does not start the live watcher.
    if (actions_.beginActionRefresh) actions_.beginActionRefresh();
    if (actions_.refreshRecents) actions_.refreshRecents();
}

void AccessViewModel::grantAccess(const platform::URL& folder) {
    if (!grantViaPanel(folder)) return;
    // Read before the probe, so that a change can be told from a repeat. If the value goes from
    // false to true the handler reloads, and a second reload here would be redundant.
    const bool before = diskAccess.get();
    checkDiskAccess();
    // A change of diskAccess refreshes through its handler.
    if (diskAccess.get() == before) grantedThenRefresh();
}

// Works in three stages: drop what is already settled, accept what can be read without asking,
// then show panels for the rest. Silent grants come first, so the user is asked only where it is
// needed.
void AccessViewModel::requestAccess(const std::vector<platform::URL>& folders) {
    auto& host = ViewModelHost::current();
    const auto watched = watchedPaths.get();
    std::vector<platform::URL> pending;
    for (const auto& folder : folders)
        if (!(watched.contains(folder.path()) && host.isReadable(folder))) pending.push_back(folder);
    if (pending.empty()) return;

    std::vector<platform::URL> granted, needsPanel;
    for (const auto& folder : pending) {
        // The tests run from cheapest to most lasting: an entitlement folder or one under an
        // existing bookmark needs no new bookmark, and only then is one stored. An unreadable
        // folder always goes to the panel.
        const bool readable = host.isReadable(folder);
        if (readable && isEntitlementFolder(folder))
            granted.push_back(folder);
        else if (readable && isCoveredByBookmark(folder))
            granted.push_back(folder);
        else if (readable && host.appendBookmark(folder))
            granted.push_back(folder);
        else
            needsPanel.push_back(folder);
    }
    for (const auto& folder : needsPanel) {
        auto chosen = runGrantPanel(folder);
        if (!chosen) {
            divodizara::BasicLogger::log(
                "Access", divodizara::WTF("Failed to grant access to the " + folder.absoluteString(), 0));
            // A cancelled or refused choice skips this folder only; the remaining ones are still
            // asked for.
            continue;
        }
        // The bookmark is stored for what the user picked, which may be an ancestor, but the
        // folder that was requested is what gets tested and added to the watch list.
        host.appendBookmark(*chosen);
        if (host.isReadable(folder))
            granted.push_back(folder);
        else if (exists(folder))
            tellGrantDidNotWork(folder, *chosen);
    }
    // The folders join the watch list before the probe, so that diskAccess and the lists already
    // take them into account.
    addToWatchList(granted);
    checkDiskAccess();
    updateNoAccessFolders();
    if (!granted.empty()) grantedThenRefresh();
}

// Filters out absent folders first, so no panel opens for a folder that has been deleted or whose
// drive is gone.
void AccessViewModel::requestAccessForExisting(const std::vector<platform::URL>& folders) {
    std::vector<platform::URL> existing;
    for (const auto& folder : folders)
        if (exists(folder)) existing.push_back(folder);
    requestAccess(existing);
}

void AccessViewModel::writeWatchList(const std::vector<platform::URL>& list) {
    // When the encoding yields no text, the stored list is left as it was rather than overwritten.
    if (auto text = Config::encodeURLs(list)) services_.config->watchListJSON.setValue(*text);
}

// New folders are appended, so the existing order is kept. With A watched, a call with A, B, B
// adds a single B and signals only B; a call that adds nothing writes and sends nothing.
void AccessViewModel::addToWatchList(const std::vector<platform::URL>& urls) {
    auto paths = watchedPaths.get();
    std::vector<platform::URL> added;
    for (const auto& url : urls)
        if (!paths.contains(url.path()) && std::find(added.begin(), added.end(), url) == added.end()) added.push_back(url);
    if (added.empty()) return;
    auto list = services_.config->watchList();
    list.insert(list.end(), added.begin(), added.end());
    writeWatchList(list);
    for (const auto& url : added) paths.insert(url.path());
    watchedPaths.set(std::move(paths));
    services_.signals->send(LBSignal::Spotlight::WatchList{SAct::add, added});
}

// Ignores folders that are not watched and repeated paths, and does nothing at all if none is
// left.
void AccessViewModel::removeFromWatchList(const std::vector<platform::URL>& urls) {
    auto paths = watchedPaths.get();
    std::vector<platform::URL> removed;
    std::set<std::string> removedPaths;
    for (const auto& url : urls)
        if (paths.contains(url.path()) && removedPaths.insert(url.path()).second) removed.push_back(url);
    if (removed.empty()) return;
    std::vector<platform::URL> list;
    for (const auto& folder : services_.config->watchList())
        if (!removedPaths.contains(folder.path())) list.push_back(folder);
    writeWatchList(list);
    for (const auto& path : removedPaths) paths.erase(path);
    watchedPaths.set(std::move(paths));
    // The bookmarks go too, so a folder that is added again later needs a new grant unless another
    // bookmark covers it.
    for (const auto& url : removed) ViewModelHost::current().removeBookmark(url);
    services_.signals->send(LBSignal::Spotlight::WatchList{SAct::remove, removed});
    // Dropping the last unreadable folder can turn diskAccess true, which starts the delayed
    // reload through the handler. The lists are then rewritten in case the value did not change.
    checkDiskAccess();
    updateNoAccessFolders();
}

// The first match in watch-list order wins, not the deepest one: with "/home/u" listed before
// "/home/u/Documents", an item in Documents gives "/home/u".
platform::URL AccessViewModel::watchedFolder(const platform::URL& containing) const {
    for (const auto& folder : services_.config->watchList())
        if (covers(folder.path(), containing.path())) return folder;
    return containing.deletingLastPathComponent();
}

bool AccessViewModel::covers(const std::string& folder, const std::string& path) {
    if (path == folder) return true;
    // The added slash stops "/home/u/Doc" from covering "/home/u/Documents". A folder that already
    // ends in one, such as "/", is used as it is, since "//" would match nothing.
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    return path.starts_with(prefix);
}

// Built once and then kept, so a folder created later does not appear. The reference stays valid
// as long as the model does.
const std::vector<platform::URL>& AccessViewModel::pickerEntitlementRow() {
    if (!pickerEntitlementRow_) {
        pickerEntitlementRow_.emplace();
        for (const auto& path : entitlementPaths())
            if (exists(folderURL(path))) pickerEntitlementRow_->push_back(folderURL(path));
    }
    return *pickerEntitlementRow_;
}

const std::vector<platform::URL>& AccessViewModel::pickerRows() {
    if (!pickerRows_) {
        pickerRows_.emplace();
        std::set<std::string> listed;
        auto add = [&](const platform::URL& folder) {
            // The set lets the first appearance win: a Desktop that is also watched stays at the
            // top and is not listed again.
            if (listed.insert(folder.path()).second) pickerRows_->push_back(folder);
        };
        std::vector<std::string> first = {platform::PlatformPaths::desktop(), platform::PlatformPaths::documents()};
        for (const auto& root : platform::PlatformPaths::cloudRoots()) first.push_back(root);
        for (const auto& path : first)
            if (exists(folderURL(path))) add(folderURL(path));
        for (const auto& folder : services_.config->watchList())
            if (exists(folder) && !isEntitlementFolder(folder) && !isNeverCounted(folder)) add(folder);
    }
    return *pickerRows_;
}

// ---- The grant panel.

std::optional<platform::URL> AccessViewModel::runGrantPanel(platform::URL folder) {
    auto& host = ViewModelHost::current();
    auto chosen = host.runFolderPanel(folder, host.localized("prelude_access_dialog_wnd_title", {folder.path()}),
                                      host.localized("prelude_access_dialog_wnd_button"));
    // A cancel and an empty choice are treated alike and raise no alert.
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    // An ancestor is accepted: for "/home/u/Documents" the choice "/home/u" passes, while
    // "/home/u/Music" is refused with the alert. Callers can therefore rely on a returned URL
    // covering the folder.
    if (!covers(chosen->path(), folder.path())) {
        tellGrantDidNotWork(folder, *chosen);
        return std::nullopt;
    }
    return chosen;
}

bool AccessViewModel::grantViaPanel(platform::URL folder) {
    auto chosen = runGrantPanel(folder);
    if (!chosen) {
        divodizara::BasicLogger::log("Access", divodizara::WTF("Failed to grant access to the " + folder.absoluteString(), 0));
        return false;
    }
    auto& host = ViewModelHost::current();
    // The bookmark is stored before the test, so that the result reflects the new grant. It is
    // kept even if the folder turns out to be unreadable.
    host.appendBookmark(*chosen);
    if (host.isReadable(folder)) return true;
    // A folder gone meanwhile (its drive unplugged while the panel was up) has no permissions to tell of.
    if (exists(folder)) tellGrantDidNotWork(folder, *chosen);
    return false;
}

void AccessViewModel::tellGrantDidNotWork(const platform::URL& folder, const platform::URL& chosen) {
    // Without this the panel closes and the folder's row silently stays "Give access": the person
    // cannot tell a wrong choice from a folder the system will not let them read.
    auto& host = ViewModelHost::current();
    // Worked out again from the two paths, so one function serves both callers: the refusal in
    // runGrantPanel() and the case where a covering choice still gives no access.
    const bool covering = covers(chosen.path(), folder.path());
    ViewModelHost::AlertRequest request;
    request.style = ViewModelHost::AlertStyle::warning;
    request.messageText = host.localized("prelude_access_failed_title", {folder.path()});
    request.informativeText = covering ? host.localized("prelude_access_failed_unreadable", {folder.path()})
                                       : host.localized("prelude_access_failed_other_folder", {chosen.path(), folder.path()});
    request.buttons = {host.localized("common_ok")};
    request.escapeButton = 0;
    divodizara::BasicLogger::log("Access", covering ? "Granted " + chosen.path() + " but " + folder.path() + " is still not readable"
                                                    : "Chosen " + chosen.path() + " does not contain " + folder.path());
    host.runModal(request);
}

// A bookmark on an ancestor counts, so a grant of the home folder covers every folder below it.
bool AccessViewModel::isCoveredByBookmark(const platform::URL& url) const {
    for (const auto& bookmark : ViewModelHost::current().allBookmarks())
        if (covers(bookmark.path(), url.path())) return true;
    return false;
}

}  // namespace lumbra
