#pragma once

// Moves files and folders to the user's trash (the freedesktop trash, never a permanent delete),
// for the grid's delete command and the path bar's menu. It asks first unless the user ticked
// "don't ask again", trashes on a background queue, and on the main queue logs, plays the trash
// sound and sends LBSignal::Recents::Deleted with the paths that went (as they were given), then
// calls the completion. When some items cannot go, those that went are still announced and the
// error banner names the rest; the completion runs only when every item went. A permission failure
// in a folder the application cannot read shows an alert naming the watched folder that holds it;
// Grant opens the grant panel and tries once more, Cancel ends silently (a grant cannot make a
// folder writable, so nothing is offered for that).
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
#include <optional>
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
    // The alert that names an unreadable folder and offers its grant; true when the user chose
    // Grant (default: the alert).
    std::function<bool(const platform::URL& folder)> askAccess;
    // The grant itself (the folder-access panel), run after Grant was chosen; none: nothing.
    std::function<void(const platform::URL& folder)> grantAccess;
    // The watched folder holding a URL (else its parent).
    std::function<platform::URL(const platform::URL&)> watchedFolder;
    // Send the signals (default: `signals`).
    std::function<void(const LBSignal::Recents::Deleted&)> sendDeleted;
    std::function<void(const LBSignal::ErrorPush&)> sendError;
    // Plays the trash sound (default: playTrashSound()).
    std::function<void()> playTrashSound;
    // The diagnostic log and the signals service; none: the process's own.
    DiagLog* log = nullptr;
    basalt::SignalsService* signals = nullptr;
};

void moveToBin(const std::vector<platform::URL>& urls, std::function<void()> completion = nullptr,
               MoveToBinServices services = {});

// The sound theme's "trash-empty" (XDG sound directories, the freedesktop theme), none when no
// theme has it; playTrashSound() plays it, or nothing.
std::optional<platform::URL> trashSoundFile();
void playTrashSound();

// Whether the error, or an error under it, is a permission refusal (EACCES, EPERM).
bool isPermissionError(const platform::Error& error);

}  // namespace lumbra
