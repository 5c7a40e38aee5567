#include "app/grid/DropServices.h"

#include "app/cache/FolderCountCache.h"
#include "app/shell/AppCommands.h"
#include "app/tiles/DropProgressTracker.h"
#include "app/tiles/FileChunkedCopier.h"
#include "app/tiles/FileUndoManager.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/ViewModelHost.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Error.h"

#include <cerrno>

namespace lumbra {

namespace {

// The failures that mean "this process may not write or read there".
bool isPermissionError(const platform::Error& error) {
    if (error.domain() != platform::ErrorDomain::posix) return false;
    return error.code() == EACCES || error.code() == EPERM || error.code() == EROFS;
}

void showDropFailure(AccessViewModel* given, const DropRunResult& result, const platform::URL& folder, bool copy) {
    auto& host = ViewModelHost::current();
    if (result.permissionError) {
        auto& access = given ? *given : AccessViewModel::shared();
        const platform::URL watched = access.watchedFolder(folder);
        ViewModelHost::AlertRequest request;
        request.messageText = pavane::localized("accessView_no_access");
        request.informativeText = watched.path();
        request.buttons = {pavane::localized("accessView_grant_access"), pavane::localized("other_cancel")};
        request.escapeButton = ViewModelHost::firstButton + 1;
        if (host.runModal(request) == ViewModelHost::firstButton) access.grantAccess(watched);
        return;
    }
    ViewModelHost::AlertRequest request;
    request.messageText = pavane::localized("alert_error_title");
    request.informativeText = pavane::localized(copy ? "alert_copy_failed_body" : "alert_move_failed_body", std::nullopt,
                                                {result.error.value_or(std::string())});
    request.buttons = {"OK"};
    host.runModal(request);
}

}  // namespace

DropServices DropServices::standard() { return standard(Engines{}); }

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
        const auto run = copier.perform(sources, folder, move, total, sizes);
        DropRunResult result;
        result.operations = run.operations;
        result.cancelled = run.cancelled;
        if (run.error) {
            result.error = run.error->localizedDescription();
            result.permissionError = isPermissionError(*run.error);
        }
        return result;
    };
    services.cancel = [&copier] { copier.cancel(); };
    services.startTracking = [&tracker](std::function<void()> onCancel, std::function<void(double)> sink) {
        tracker.start(std::move(onCancel), std::move(sink));
    };
    services.finishTracking = [&tracker] { tracker.finish(); };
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
    services.busySound = [] { AppCommands::playNamedSound("Funk"); };
    return services;
}

}  // namespace lumbra
