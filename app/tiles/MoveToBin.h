#pragma once

// Moves files and folders to the user's trash (the freedesktop trash, never a permanent delete),
// for the grid's delete command and the path bar's menu. It asks first unless the user ticked
// "don't ask again", trashes on a background queue, and on the main queue logs, plays the trash
// sound and sends LBSignal::Recents::Deleted with the paths that went (as they were given), then
// calls the completion. When some items cannot go, those that went are still announced and the
// error banner names the rest; the completion runs only when every item went. A permission failure
// in a folder the application cannot read offers the grant of that folder and tries once more
// (a grant cannot make a folder writable, so nothing is offered for that).
//
//   moveToBin(urls, [] { reselect(); }, services);
//
// Services: the collaborators come in MoveToBinServices; the diagnostic log and the signals service
// the sends default to are, when none, the process's own, and must outlive the call's work.
//
// Threads: main thread; returns at once. Lifetime: each call runs to its end on its own.

#include "app/base/LBSignal.h"
#include "platform/core/URL.h"
#include "platform/files/Trash.h"

#include <functional>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class Config;
class DiagLog;

struct MoveToBinServices {
    // The settings store (skipDeleteConfirm); none: always ask.
    Config* config = nullptr;
    // The confirmation; returns whether to go on and whether "don't ask again" was ticked.
    std::function<std::pair<bool, bool>(const std::vector<platform::URL>&)> confirm;
    // Trashes the paths (on a background queue).
    std::function<platform::Trash::BatchResult(const std::vector<std::string>&)> trash;
    // Offers the grant of an unreadable folder; true when the user granted it.
    std::function<bool(const platform::URL& folder)> askAccess;
    // The watched folder holding a URL (else its parent).
    std::function<platform::URL(const platform::URL&)> watchedFolder;
    // Send the signals (default: `signals`).
    std::function<void(const LBSignal::Recents::Deleted&)> sendDeleted;
    std::function<void(const LBSignal::ErrorPush&)> sendError;
    // Plays the trash sound.
    std::function<void()> playTrashSound;
    // The diagnostic log and the signals service; none: the process's own.
    DiagLog* log = nullptr;
    basalt::SignalsService* signals = nullptr;
};

void moveToBin(const std::vector<platform::URL>& urls, std::function<void()> completion = nullptr,
               MoveToBinServices services = {});

// Whether the error, or an error under it, is a permission refusal (EACCES, EPERM).
bool isPermissionError(const platform::Error& error);

}  // namespace lumbra
