/*
 * Binds the steps of a drop to the engines that carry them out, as a set of callbacks. The perform
 * callback runs the copier and turns its detailed outcome into a DropRunResult: reasons go to the
 * log, while names and a few flags go into the result. That result then feeds either notice(),
 * which builds one banner text from its lists, or the failed callback, which shows a modal alert.
 * The callbacks hold the engines by reference or pointer, so the engines must outlive the
 * DropServices made from them.
 */
#include "app/grid/DropServices.h"

#include "app/cache/FolderCountCache.h"
#include "app/uicommon/NamedSound.h"
#include "app/fileops/DropProgressTracker.h"
#include "app/fileops/FileChunkedCopier.h"
#include "app/tiles/FileUndoManager.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/ViewModelHost.h"

#include "app/base/LBSignal.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/core/Error.h"

#include <cerrno>

namespace lumbra {

namespace {

// The failures that mean "this process may not write or read there".
bool isPermissionError(const platform::Error& error) {
    // Error codes are compared with errno values only in the posix domain; the same number in
    // another domain means something else.
    if (error.domain() != platform::ErrorDomain::posix) return false;
    return error.code() == EACCES || error.code() == EPERM;
}

// The separator goes in only once there is text before it: {"a.txt", "b.txt"} gives "a.txt,
// b.txt", and an empty list gives an empty string.
std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A permission error gets its own alert, with a button that leads to granting access, and returns
// before the general one. Every other failure ends in an alert with a single OK button.
void showDropFailure(AccessViewModel* given, const DropRunResult& result, const platform::URL& folder, bool copy) {
    auto& host = ViewModelHost::current();
    if (result.permissionError) {
        auto& access = given ? *given : AccessViewModel::shared();
        // The alert names, and access is asked for, the folder that watchedFolder() returns for
        // the drop's target, so both always speak of the same place.
        const platform::URL watched = access.watchedFolder(folder);
        ViewModelHost::AlertRequest request;
        request.messageText = pavane::localized("accessView_no_access");
        request.informativeText = watched.path();
        request.buttons = {pavane::localized("accessView_grant_access"), pavane::localized("other_cancel")};
        // Buttons are numbered from firstButton in the order listed, so this is Cancel: Escape
        // grants nothing.
        request.escapeButton = ViewModelHost::firstButton + 1;
        if (host.runModal(request) == ViewModelHost::firstButton) access.grantAccess(watched);
        return;
    }
    ViewModelHost::AlertRequest request;
    request.messageText = pavane::localized("alert_error_title");
    // A read-only volume is explained by the folder's name in place of the error's own
    // description. With neither, the reason is an empty string and the body is still shown.
    const std::string why = result.readOnly
                                ? pavane::localized("drop_error_read_only", std::nullopt, {folder.lastPathComponent()})
                                : result.error.value_or(std::string());
    request.informativeText =
        pavane::localized(copy ? "alert_copy_failed_body" : "alert_move_failed_body", std::nullopt, {why});
    request.buttons = {"OK"};
    host.runModal(request);
}

}  // namespace

// Gives nullopt when no list has an entry, so a caller can tell "nothing to say" from a text. One
// drop can fill several lists: kept items and skipped items give two sentences with a space
// between them.
std::optional<std::string> DropRunResult::notice() const {
    // Each sentence is whole in its table (full stop included); they are only put side by side.
    std::string text;
    const auto add = [&text](const std::string& sentence) { text += (text.empty() ? "" : " ") + sentence; };
    if (!kept.empty()) add(pavane::localized("drop_notice_kept", std::nullopt, {joinedNames(kept)}));
    // One sentence for each item rather than a joined list, since each has its own pair of places
    // to name.
    for (const auto& part : partlyMoved)
        add(pavane::localized("drop_notice_partly_moved", std::nullopt, {part.name, part.copyAt, part.leftIn}));
    // The order of the pairs is the order of the sentences. Each pair points at its list, so no
    // names are copied, and an empty list adds no sentence.
    for (const auto& [names, key] : {std::pair(&gone, "drop_notice_gone"), std::pair(&changed, "drop_notice_changed"),
                                     std::pair(&incomplete, "drop_notice_incomplete"), std::pair(&vanished, "drop_notice_vanished"),
                                     std::pair(&skipped, "drop_notice_skipped"), std::pair(&attributesLost, "drop_notice_attributes_lost")})
        if (!names->empty()) add(pavane::localized(key, std::nullopt, {joinedNames(*names)}));
    if (!recovered.empty()) add(pavane::localized("drop_notice_recovered", std::nullopt, {joinedNames(recovered)}));
    if (text.empty()) return std::nullopt;
    return text;
}

DropServices DropServices::standard() { return standard(Engines{}); }

// An engine that is given is used, else the process's shared one, chosen once here and not at each
// call. The access model is the exception: its pointer is kept as it is, and showDropFailure()
// turns to the shared one only when a permission error needs it.
DropServices DropServices::standard(const Engines& engines) {
    auto& copier = engines.copier ? *engines.copier : FileChunkedCopier::shared();
    auto& tracker = engines.tracker ? *engines.tracker : DropProgressTracker::shared();
    auto& undo = engines.undo ? *engines.undo : FileUndoManager::shared();
    auto& folderCounts = engines.folderCounts ? *engines.folderCounts : FolderCountCache::shared();
    AccessViewModel* access = engines.access;
    DropServices services;
    services.size = &FileChunkedCopier::size;
    services.perform = [&copier](const std::vector<platform::URL>& sources, const platform::URL& folder, bool move,
                          std::int64_t total, const std::vector<std::int64_t>& sizes) {
        // Operations and the cancelled flag are taken over before the error is looked at, so a run
        // that failed or was stopped part-way still reports what it had done.
        const auto run = copier.perform(sources, folder, move, total, sizes);
        DropRunResult result;
        result.operations = run.operations;
        result.cancelled = run.cancelled;
        if (run.error) {
            result.error = run.error->localizedDescription();
            // A source this user cannot read is no matter of access to the target folder.
            result.permissionError = isPermissionError(*run.error) && !run.unreadable;
            // EROFS is not among the codes isPermissionError() accepts, so readOnly and
            // permissionError are never both set.
            result.readOnly = run.error->domain() == platform::ErrorDomain::posix && run.error->code() == EROFS;
        }
        // The reasons stay in the log; the banner names the items.
        for (const auto& [url, error] : run.notRemoved) {
            divodizara::BasicLogger::log("DROP", "⚠️ kept " + url.path() + ": " + error.localizedDescription(), false);
            result.kept.push_back(url.lastPathComponent());
        }
        for (const auto& [url, error] : run.partlyMoved) {
            divodizara::BasicLogger::log("DROP", "⚠️ moved in part " + url.path() + ": " + error.localizedDescription(), false);
            // The copy's place is not known from the entry itself, so it starts empty and is
            // looked up among the run's operations by source URL. It stays empty when no operation
            // has that source. The third value is the folder that held the item.
            DropRunResult::PartlyMoved part{url.lastPathComponent(), {}, url.deletingLastPathComponent().path()};
            for (const auto& op : run.operations)
                if (op.sourceURL == url) part.copyAt = op.destinationURL.path();
            result.partlyMoved.push_back(std::move(part));
        }
        for (const auto& url : run.originalGone) {
            divodizara::BasicLogger::log("DROP", "⚠️ the original of " + url.path() +
                                                     " was removed or moved away by another program during the move; its copy stays", false);
            result.gone.push_back(url.lastPathComponent());
        }
        for (const auto& [url, why] : run.changed) {
            divodizara::BasicLogger::log("DROP", "⚠️ left in place " + url.path() + ": " + why, false);
            result.changed.push_back(url.lastPathComponent());
        }
        for (const auto& url : run.incomplete) {
            divodizara::BasicLogger::log("DROP", "⚠️ the copy of " + url.path() + " may be incomplete: it changed while it was copied", false);
            result.incomplete.push_back(url.lastPathComponent());
        }
        for (const auto& [url, why] : run.skipped) {
            divodizara::BasicLogger::log("DROP", "⚠️ left out " + url.path() + ": " + why, false);
            result.skipped.push_back(url.lastPathComponent());
        }
        for (const auto& url : run.vanished) {
            divodizara::BasicLogger::log("DROP", "⚠️ " + url.path() + " was removed or moved away by another program before it was copied", false);
            result.vanished.push_back(url.lastPathComponent());
        }
        // These are only logged: nothing from this list enters the result, so notice() does not
        // mention them.
        for (const auto& [item, keptAt] : run.keptCopies)
            divodizara::BasicLogger::log("DROP", "⚠️ the original of " + item.path() +
                                                     " is no longer the item that was copied; its copy was kept at " + keptAt.path(), false);
        for (const auto& recovered : run.recovered) {
            divodizara::BasicLogger::log("DROP", "⚠️ a copy of " + recovered.original + " that an earlier step left was kept at " +
                                                     recovered.keptAt + ": its original is no longer where it was", false);
            // The whole path, not just the last name as in the other lists: the copy was left by
            // an earlier step, and its name can differ from the original's, such as big-1.bin for
            // big.bin.
            result.recovered.push_back(recovered.keptAt);
        }
        for (const auto& [url, names] : run.attributesLost) {
            divodizara::BasicLogger::log("DROP", "⚠️ the copy of " + url.path() + " could not keep the attributes " + names, false);
            result.attributesLost.push_back(url.lastPathComponent());
        }
        return result;
    };
    services.cancel = [&copier] { copier.cancel(); };
    services.startTracking = [&tracker](std::function<void()> onCancel, std::function<void(double)> sink) {
        tracker.start(std::move(onCancel), std::move(sink));
    };
    services.finishTracking = [&tracker] { tracker.finish(); };
    // A copy and a move are registered for undo by different calls, so the flag must match what
    // perform was told. The count is then requested for the target folder only, not for the
    // folders the items came from.
    services.finished = [&undo, &folderCounts](const platform::URL& folder, const std::vector<FileOperation>& operations,
                                               bool copied) {
        if (copied)
            undo.registerCopy(operations);
        else
            undo.registerMove(operations);
        folderCounts.request(folder);
    };
    services.failed = [access](const DropRunResult& result, const platform::URL& folder, bool copy) {
        showDropFailure(access, result, folder, copy);
    };
    // A pointer, captured by value below: capturing this local by reference would leave the
    // callback with a dangling reference once standard() returns.
    auto* signals = engines.signals ? engines.signals : &basalt::Basalt::signals();
    services.notice = [signals](const std::string& text, const platform::URL& folder) {
        // The notice is wrapped in an Error because that is what the signal carries; it does not
        // mean that the run itself failed.
        signals->send(LBSignal::ErrorPush{platform::Error("Drop", 1, text), std::string("Drop"), folder.path()});
    };
    services.busySound = [] { playNamedSound("Funk"); };
    return services;
}

}  // namespace lumbra
