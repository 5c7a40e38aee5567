// The main view model's commands on the grid's selection, and renaming in place.

#include "app/viewmodel/MainViewModel.h"

#include "app/model/LBCollectionCache.h"
#include "app/cache/RenameProgress.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/ICloudPlaceholders.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/RenameService.h"
#include "app/viewmodel/ViewModelAlerts.h"
#include "app/viewmodel/ViewModelHost.h"

#include "Divodizara/core/Logger.h"
#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/files/DisplayName.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <sys/stat.h>

namespace lumbra {

namespace {

void logDelete(const std::string& message) { divodizara::BasicLogger::log("DELETE", message); }

// Follows symbolic links, so a link to a folder counts as a folder; an item that can't be examined
// counts as none.
bool isDirectory(const platform::URL& url) {
    struct stat st {};
    return ::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name in the folder that nothing uses, for the first step of a two-step rename.
std::string temporarySibling(const platform::URL& item) {
    // For an item directly in "/" the folder part is left empty, so that the name begins with one
    // slash and not two.
    const std::string folder = item.deletingLastPathComponent().path();
    for (int attempt = 0;; ++attempt) {
        // The name joins the clock in milliseconds and the attempt: at 12.5 seconds the first try
        // ends in "12500-0" and, if that is taken within the same millisecond, the next in
        // "12500-1".
        std::string candidate = (folder == "/" ? "" : folder) + "/.lumbra-rename-" +
                                std::to_string(static_cast<long long>(platform::Clock::current().now().timeIntervalSinceReferenceDate() * 1000)) +
                                "-" + std::to_string(attempt);
        struct stat st {};
        // Examines the entry itself, not its target, so a dangling link also counts as a name in
        // use.
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

// Walks down the chain of underlying errors, as the POSIX code may sit below a wrapping one.
// ENOTEMPTY counts too, because a rename onto a folder with contents may report it in place of
// EEXIST.
bool isNameTakenError(const platform::Error& error) {
    for (const platform::Error* e = &error; e; e = e->underlying().get())
        if (e->is(platform::ErrorDomain::posix, EEXIST) || e->is(platform::ErrorDomain::posix, ENOTEMPTY)) return true;
    return false;
}

}  // namespace

// ---- Commands.

std::vector<platform::URL> MainViewModel::selectedDisplayedItems() const {
    // A selected item that is no longer displayed is left out, so the commands act only on what
    // the grid shows. The result follows the selection's own order, not the order of the displayed
    // list.
    const auto& displayed = services_.recents->recentsDisplayed();
    const std::unordered_set<platform::URL> shown(displayed.begin(), displayed.end());
    std::vector<platform::URL> items;
    for (const auto& url : services_.selection->selection.get())
        if (shown.contains(url)) items.push_back(url);
    return items;
}

void MainViewModel::deleteSelectedFiles() {
    const auto items = selectedDisplayedItems();
    logDelete("🗑️ deleteSelectedFiles called, count: " + std::to_string(items.size()));
    if (items.empty()) {
        logDelete("  ⚠️ No files selected - aborting");
        return;
    }
    // Positions are taken before the move to the bin, while the items still stand in the list. The
    // topmost one is where the selection goes on: items at 4, 2 and 7 give 2.
    const auto& displayed = services_.recents->recentsDisplayed();
    std::vector<long> positions;
    for (const auto& item : items) {
        auto found = std::find(displayed.begin(), displayed.end(), item);
        if (found != displayed.end()) positions.push_back(found - displayed.begin());
    }
    std::optional<long> neighbour;
    if (!positions.empty()) neighbour = *std::min_element(positions.begin(), positions.end());
    // The completion holds a bare pointer to this model and may run after the model is gone; the
    // token tells whether it can still be used.
    std::weak_ptr<const void> alive = releasePool().lifeToken();
    ViewModelHost::current().moveToBin(items, [this, alive, neighbour, items] {
        if (alive.lock()) scheduleNeighbourSelection(neighbour, items);
    });
}

// Waits for the displayed list to change before choosing a neighbour. The first value the
// publisher delivers is skipped and the next one ends the wait, so one deletion sets the selection
// at most once.
void MainViewModel::scheduleNeighbourSelection(std::optional<long> index, const std::vector<platform::URL>& deleted) {
    if (!index) return;
    // A later deletion replaces the wait of an earlier one, whose index was taken from an older
    // list.
    if (neighbourSubscription_) neighbourSubscription_->cancel();
    // The box is made before the subscription so that the callback can refer to it. The callback
    // holds it weakly: a strong hold would make the subscription keep itself alive.
    auto box = std::make_shared<platform::AnyCancellable>();
    neighbourSubscription_ = box;
    std::weak_ptr<platform::AnyCancellable> weakBox = box;
    const long at = *index;
    *box = services_.recents->recentsDisplayedPublished.publisher().dropFirst().first().sink(
        [this, weakBox, at, deleted](const std::vector<platform::URL>&) {
            // Keeps the subscription alive while its own callback runs, even if the member is
            // given another box meanwhile. Nothing is held once the wait was replaced, and the
            // callback then leaves the selection alone.
            auto held = weakBox.lock();
            if (!held) return;
            selectNeighbour(at, deleted);
            held->cancel();
        });
}

// Looks from the index downwards first, because the entries below move up into the gap: with B and
// C deleted from A, B, C, D the index is 1, and the new list A, D has D there. Deleted items are
// skipped in case the list still holds them. With C and D deleted the index is 2, nothing follows
// it in A, B, and the second loop takes A.
void MainViewModel::selectNeighbour(long index, const std::vector<platform::URL>& deleted) {
    logDelete("  📍 List updated, selecting neighbor at index: " + std::to_string(index));
    const auto list = services_.recents->recentsDisplayed();
    const std::unordered_set<platform::URL> gone(deleted.begin(), deleted.end());
    const long count = static_cast<long>(list.size());
    std::optional<platform::URL> neighbour;
    for (long i = index; i < count && !neighbour; ++i)
        if (!gone.contains(list[std::size_t(i)])) neighbour = list[std::size_t(i)];
    // Nothing after the index: the survivor nearest the top.
    for (long i = 0; !neighbour && index > 0 && i < std::min(index, count); ++i)
        if (!gone.contains(list[std::size_t(i)])) neighbour = list[std::size_t(i)];
    if (neighbour) {
        logDelete("  ✅ Setting selection to neighbor: " + neighbour->lastPathComponent());
        services_.selection->setSelectionSticky({*neighbour});
    } else {
        // Reached when the list is empty or holds only deleted items; the selection is emptied so
        // that it doesn't go on naming them.
        logDelete("  ⚠️ No neighbor found, clearing selection");
        services_.selection->setSelectionSticky({});
    }
}

void MainViewModel::copySelectedFiles() {
    const auto items = selectedDisplayedItems();
    if (!items.empty()) ViewModelHost::current().copyFilesToPasteboard(items);
}

// Opens one item only, the first in the selection's order, however many are selected.
void MainViewModel::openSelected() {
    if (services_.recents->recentsDisplayed().empty()) return;
    const auto items = selectedDisplayedItems();
    if (items.empty()) return;
    const platform::URL& item = items.front();
    // A true result ends the command here: the item is neither marked as seen nor opened.
    if (startICloudDownloadIfPlaceholder(item)) return;
    // The folder is marked before its readability is checked, so one that leads to the no-access
    // alert is marked as well.
    if (isDirectory(item)) folderSeen().markSeen({item}, platform::Clock::current().now());
    auto& host = ViewModelHost::current();
    if (host.isReadable(item))
        host.openWithAssociatedApp(item);
    else
        AccessViewModel::showNoAccessAlert(item);
}

void MainViewModel::showInfoForSelection() {
    auto items = selectedDisplayedItems();
    // At most ten windows open for one command: with 25 items selected, the first ten in the
    // selection's order get one.
    if (items.size() > 10) items.resize(10);
    for (const auto& item : items) ViewModelHost::current().openInfoWindow(item);
}

// ---- Renaming.

void MainViewModel::beginRenameOfSelection() {
    // Renaming starts only for a single selected item that is displayed and isn't an external
    // volume; otherwise the call does nothing. Setting the URL marks the item as being edited, and
    // commitRename() accepts a name for that URL alone.
    auto& holder = *services_.selection;
    const auto selection = holder.selection.get();
    if (selection.size() != 1) return;
    const platform::URL url = *selection.begin();
    const auto& displayed = services_.recents->recentsDisplayed();
    if (std::find(displayed.begin(), displayed.end(), url) == displayed.end()) return;
    if (services_.tileCache->meta(url).isExternalVolume) return;
    holder.renamingURL.set(url);
}

void MainViewModel::commitRename(platform::URL url, std::string newName) {
    auto& holder = *services_.selection;
    // Since the URL is cleared right below, a second commit of the same edit stops here and can't
    // queue the rename twice.
    if (holder.renamingURL.get() != url) return;
    holder.renamingURL.set(std::nullopt);
    // The edit ends here, at once; the rename runs on the next turn of the main queue. It may ask a
    // question, whose loop deletes the field that committed (and may rebind or delete its tile):
    // nothing of the field's or the tile's frames is below it then, and it works on its own copies.
    std::weak_ptr<const void> alive = releasePool().lifeToken();
    platform::DispatchQueue::main()->async([this, alive, url = std::move(url), newName = std::move(newName)] {
        if (!alive.lock()) return;
        // Without a rename, whether refused, unchanged or failed, the keyboard focus goes back to
        // the grid.
        if (!applyRename(url, newName)) focusCollectionView();
    });
}

// Returns true only when the item was moved. The verdict comes first and the questions after it,
// so a refusal at any point leaves the disk untouched.
bool MainViewModel::applyRename(platform::URL url, std::string newName) {
    using Kind = RenameService::Verdict::Kind;
    auto& host = ViewModelHost::current();
    const auto verdict = RenameService::verdict(url, newName);
    switch (verdict.kind) {
    case Kind::nameTaken:
        showAlert(host.localized("rename_error_taken_title", {platform::editableName(verdict.name)}),
                  host.localized("rename_error_taken_body"),
                  ViewModelHost::AlertStyle::warning);
        return false;
    case Kind::invalidName:
        showAlert(host.localized("rename_error_invalid_title"), host.localized("rename_error_invalid_body"),
                  ViewModelHost::AlertStyle::warning);
        return false;
    case Kind::noChange: return false;
    case Kind::rename:
        // Both questions can come up for one name, one after the other, and each must be accepted.
        if (verdict.dropsUnreadableBytes && !confirmDroppedBytes(verdict.destination.lastPathComponent())) return false;
        if (verdict.extensionChange &&
            !confirmExtensionChange(verdict.extensionChange->old, verdict.extensionChange->new_))
            return false;
        return performRenameMove(url, verdict.destination);
    }
    return false;
}

bool MainViewModel::confirmDroppedBytes(const std::string& newName) {
    auto& host = ViewModelHost::current();
    ViewModelHost::AlertRequest request;
    request.style = ViewModelHost::AlertStyle::warning;
    request.messageText = host.localized("rename_bytes_dropped_title", {platform::editableName(newName)});
    request.informativeText = host.localized("rename_bytes_dropped_body");
    request.buttons = {host.localized("rename_bytes_dropped_button"), host.localized("common_cancel")};
    // Counted from zero, so Escape stands for the second button, the cancelling one, and not for
    // the confirmation.
    request.escapeButton = 1;
    return host.runModal(request) == ViewModelHost::firstButton;
}

// Either extension may be empty, which picks the texts. From "txt" to none, the title and first
// button speak of removal and the second offers to keep "txt"; from none to "md", the first offers
// "md" and the second is a plain cancel, there being no old extension to keep.
bool MainViewModel::confirmExtensionChange(const std::string& oldExtension, const std::string& newExtension) {
    auto& host = ViewModelHost::current();
    ViewModelHost::AlertRequest request;
    request.style = ViewModelHost::AlertStyle::warning;
    request.messageText = newExtension.empty() ? host.localized("rename_ext_removed_title")
                                               : host.localized("rename_ext_changed_title", {newExtension});
    request.informativeText = oldExtension.empty() ? host.localized("rename_ext_added_body")
                                                   : host.localized("rename_ext_changed_body", {oldExtension});
    request.buttons = {newExtension.empty() ? host.localized("rename_ext_button_remove")
                                            : host.localized("rename_ext_button_use", {newExtension}),
                       oldExtension.empty() ? host.localized("common_cancel")
                                            : host.localized("rename_ext_button_keep", {oldExtension})};
    request.escapeButton = 1;
    return host.runModal(request) == ViewModelHost::firstButton;
}

// Marks the move and opens the progress record before touching the disk, then hands over to a
// RenameSession on success or takes both back on failure. The caller has already settled the name
// and the questions.
bool MainViewModel::performRenameMove(const platform::URL& from, const platform::URL& to) {
    auto& holder = *services_.selection;
    // While marked, the list's update reads the disappearance of `from` as this move.
    const std::vector<platform::URL> marks = {from, from.standardizedFileURL(),
                                              platform::URL::fileURLWithPath(from.path(), to.hasDirectoryPath())};
    // The item is marked under several forms of its URL, as given, standardized and with the
    // destination's directory flag, so that an update naming it in any of these is matched.
    holder.markInFlightMove(marks, 30.0);
    services_.renameProgress->begin(from, to);

    platform::Result<void> moved;
    struct stat st {};
    // An existing destination normally makes the move fail, but here it may be the item itself:
    // from "Photo.JPG" to "photo.jpg" on a volume that ignores case, the new name is found
    // although nothing else has it. A move that never replaces would refuse that, hence the
    // detour.
    if (::lstat(to.path().c_str(), &st) == 0 && RenameService::isSameItem(from, to)) {
        // The same item under another spelling (a case-only change on a FAT stick, a hard link):
        // through a fresh name in the folder, and back when the second step fails.
        const std::string temporary = temporarySibling(from);
        moved = platform::FileOps::moveNoReplace(from.path(), temporary);
        if (moved) {
            moved = platform::FileOps::moveNoReplace(temporary, to.path());
            // The result of the step back is dropped so that `moved` keeps the error of the second
            // step, the one the alert below reports.
            if (!moved) (void)platform::FileOps::moveNoReplace(temporary, from.path());
        }
    } else {
        // Never replaces: a name that appeared since the verdict fails here instead.
        moved = platform::FileOps::moveNoReplace(from.path(), to.path());
    }

    if (moved) {
        // The cached record follows the item to its new path before the session starts.
        services_.tileCache->rename(from.path(), to.path());
        RenameSession::begin(from, to, *this, *services_.recents, *services_.renameProgress, *services_.selection);
        return true;
    }

    // Only this rename's marks go: another move still under way keeps its own.
    for (const auto& url : marks) holder.inFlightMoveURLs.erase(url.standardizedFileURL());
    // The deadline is shared by all marks, so it is reset only when none is left; clearing it
    // earlier would end the marking of another move.
    if (holder.inFlightMoveURLs.empty()) holder.inFlightMoveUntil = platform::Date::distantPast();
    // Balances begin() above; on success the session is given the progress object instead.
    services_.renameProgress->finish(from, to);
    auto& host = ViewModelHost::current();
    const platform::Error& error = moved.error();
    // A taken name is checked first, since it has an answer the user can act on. Otherwise a
    // writable folder means the error's own text is shown, and one that isn't writable leads to
    // the no-access alert.
    if (isNameTakenError(error)) {
        showAlert(host.localized("rename_error_taken_title", {platform::editableName(to.lastPathComponent())}),
                  host.localized("rename_error_taken_body"),
                  ViewModelHost::AlertStyle::warning);
    } else if (host.isWritable(from.deletingLastPathComponent())) {
        showAlert(host.localized("rename_error_failed_title"), error.localizedDescription(), ViewModelHost::AlertStyle::warning);
    } else {
        AccessViewModel::showNoAccessAlert(from);
    }
    return false;
}

}  // namespace lumbra
